/*
 * Draws a rule tip as a chat line and saves the picture. Tipser hands its post service a text with
 * placeholders and a map of link values; the test catches both, feeds them to a system line and
 * paints that line on white. The services are static, so the module state is reset before and
 * after.
 */
#include "module/chat/text/MessageRender.h"
#include "module/chat/tips/Tipser.h"
#include "module/core/ModuleState.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

using namespace lumo;
using namespace Qt::StringLiterals;

namespace {

// A rule tip as the chat shows it: its link values become pressable links in the line.
TEST(TipShot, ARuleTipWithItsLink)
{
    resetModuleState();
    QString posted;
    QVariantMap values;
    TipsServices s;
    s.text = [](const QString& key) {
        return key == u"presents" ? u"gifts"_s
                                  : u"Say thanks with %send_precent% — they light up the room"_s;
    };
    s.setting = [](const QString&) -> std::optional<QString> { return uR"({"r_viewers": 1})"_s; };
    s.post = [&](const QString& text, const QVariantMap& v, const std::function<void()>&) {
        posted = text;
        values = v;
    };
    Tipser::installServices(std::move(s));
    // Comes after installServices because the rules are read through the setting service. The
    // count of 1 gives showRule a single text to post.
    Tipser::setRules(nullptr);
    Tipser::showRule();
    ASSERT_FALSE(posted.isEmpty());

    auto line = MessageRender::getSystem();
    line->addSmartText(posted, values);
    const int width = 320;
    // The 16 leaves a margin of 8 on each side, matching the (8, 8) offset of the drawing.
    const int h = line->render(width - 16);
    QPointF origin;
    const QImage pic = line->toImage(1, &origin);
    QImage out(width, h + 16, QImage::Format_ARGB32);
    out.fill(Qt::white);
    {
        // The painter has its own block so that it has let go of the image before the saving.
        QPainter p(&out);
        p.drawImage(origin + QPointF(8, 8), pic);
    }
    EXPECT_GT(h, 0);
    EXPECT_FALSE(line->regions().isEmpty()) << "the gifts link is pressable";
    EXPECT_FALSE(line->rawText().contains(u"%send_precent%"_s)) << "the value took its place";
    const QString dir = QStringLiteral(ZB_SHOTS_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(out.save(dir + u"/tip_rule_320.png"_s));
    resetModuleState();
}

} // namespace
