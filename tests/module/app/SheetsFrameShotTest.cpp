// The four sheets over the real application frame, in English, Russian and Arabic at each window
// size, kept in the build's shots folder.
#include "FrameFixture.h"
#include "module/lang/StringStore.h"
#include "module/screens/settings/SwipeChangeLanguage.h"
#include "module/screens/settings/SwipeLogIn.h"
#include "module/screens/settings/SwipeMenuNotification.h"
#include "module/screens/settings/SwipeMenuSettings.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/menu/SlideAnimation.h"
#include "module/ui/menu/SwipeMenuContainer.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>

using lumo::Lumo;
using namespace Qt::StringLiterals;

namespace {

// An unreadable or malformed bundle gives an empty object instead of failing here, so a missing
// locale file shows up only later, as absent text in the shot.
QJsonObject bundle(const QString& lang)
{
    QFile file(QStringLiteral(ZB_LOCALE_DIR "/%1.json").arg(lang));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// One picture to take: which sheet, in which language, in a window of w by h logical pixels.
struct ShotCase {
    const char* sheet;
    const char* lang;
    int w, h;
};

class SheetsInTheFrame : public FrameFixture, public ::testing::WithParamInterface<ShotCase> {};

TEST_P(SheetsInTheFrame, SlideInOverTheFrame)
{
    const ShotCase& c = GetParam();
    const QString lang = QString::fromLatin1(c.lang);
    const QString name = QString::fromLatin1(c.sheet);
    auto& store = lumo::StringStore::instance();
    startFrame(c.w, c.h);
    // The language is set on the started application before the bundles go in. English is skipped
    // because the frame is left as startFrame made it.
    if (lang != u"en"_s)
        app->setLangModule(lang);
    store.addBundle(u"en"_s, lumo::StringStore::BASE, bundle(u"en"_s));
    if (lang != u"en"_s)
        store.addBundle(lang, lumo::StringStore::BASE, bundle(lang));
    // The order is the lookup preference: for "ar" the chain is ar, en, while English stands alone
    // instead of being listed twice.
    store.setLocaleChain(lang == u"en"_s ? QStringList{lang} : QStringList{lang, u"en"_s});

    lumo::SwipeSkinContainer* sheet = nullptr;
    if (name == u"settings"_s)
        sheet = new lumo::SwipeMenuSettings;
    else if (name == u"notifications"_s)
        sheet = new lumo::SwipeMenuNotification;
    else if (name == u"language"_s)
        sheet = new lumo::SwipeChangeLanguage;
    else
        sheet = new lumo::SwipeLogIn;
    lumo::PopUper::show(sheet);
    // The slide is driven by the test clock, 16 ms a tick, so it doesn't depend on the machine's
    // speed. The six ticks beyond kFrames carry it past its last frame, which the isSliding check
    // below relies on.
    for (int i = 0; i < lumo::SlideAnimation::kFrames + 6; ++i) {
        clock.advance(16);
        lumo::FrameTicker::instance().tick();
    }
    QTest::qWait(50);
    ASSERT_TRUE(app->menu()->showed());
    EXPECT_FALSE(sheet->isSliding());

    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    const QString dir = QStringLiteral(ZB_SHOTS_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(
        shot.save(dir + u"/frame_sheet_%1_%2_%3x%4.png"_s.arg(name, lang).arg(c.w).arg(c.h)));
    // The sheet's card is on screen and white where it meets the bottom edge.
    QQuickItem* card = sheet->findChild<QQuickItem*>(u"cardBackground"_s);
    ASSERT_NE(card, nullptr);
    const QPointF mid = card->mapToScene(QPointF(card->width() / 2, 0));
    // The grabbed image is in device pixels and the card's position in logical ones, so both
    // coordinates are scaled. With a height of 568 and a ratio of 2, the sampled row is 1132 of
    // 1136, just above the bottom edge.
    const double dpr = shot.devicePixelRatio();
    EXPECT_EQ(shot.pixelColor(int(mid.x() * dpr), int((c.h - 2) * dpr)), QColor(Qt::white));
}

// Builds the full product of 4 sheets, 3 languages and 4 window sizes, 48 shots. "signin" has no
// branch of its own in the test and lands in the final else.
std::vector<ShotCase> cases()
{
    std::vector<ShotCase> out;
    for (const char* sheet : {"settings", "notifications", "language", "signin"})
        for (const char* lang : {"en", "ru", "ar"})
            for (auto [w, h] : {std::pair{320, 568}, {360, 640}, {760, 650}, {1280, 720}})
                out.push_back({sheet, lang, w, h});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Sheets, SheetsInTheFrame, ::testing::ValuesIn(cases()),
                         [](const auto& info) {
                             // Gives names such as settings_en_320x568; GoogleTest accepts
                             // letters, digits and underscores here.
                             return std::string(info.param.sheet) + "_" + info.param.lang + "_" +
                                    std::to_string(info.param.w) + "x" +
                                    std::to_string(info.param.h);
                         });

} // namespace
