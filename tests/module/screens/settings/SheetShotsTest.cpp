/*
 * Draws four settings sheets in three languages at four window sizes, saves a picture per case and
 * checks the drawn layout. The string bundle, window and signed-in user come first, then a local
 * server and a push client are put in place before the sheet opens, because the notification sheet
 * reaches its normal state from the server's answer. Once movement has settled, the visible rows
 * are checked for untranslated keys and for direction. The grabbed frame is then written to disk
 * and sampled for the card's fill.
 */
#include "LocalHttpServer.h"
#include "SheetsFixture.h"
#include "module/screens/settings/SettingButton.h"
#include "module/screens/settings/SwipeChangeLanguage.h"
#include "module/screens/settings/SwipeLogIn.h"
#include "module/screens/settings/SwipeMenuNotification.h"
#include "module/screens/settings/SwipeMenuSettings.h"
#include "module/session/FMSRequest.h"
#include "platform/config/Deployment.h"
#include "platform/push/Push.h"

#include <QDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)

using namespace sheets_test;

namespace {

class EnabledPush final : public zb::push::PushClient {
public:
    bool notificationsEnabled() const override { return true; }
    QString pushId() const override { return {}; }
    void sendTag(const QString&, const QString&) override {}
    void registerForNotifications() override {}
};

struct ShotCase {
    const char* sheet;
    const char* lang;
    int w, h;
};

class SheetShots : public SheetsFixture, public ::testing::WithParamInterface<ShotCase> {
protected:
    void TearDown() override
    {
        // The client set by the test lives in its body, so the global pointer is cleared before
        // the rest is torn down.
        zb::push::setClient(nullptr);
        SheetsFixture::TearDown();
    }
};

// Each sheet over the page in the language's direction: the card is white, every row's text
// comes from the bundle, and a row reads from the leading edge with its trailing part at the
// far edge.
TEST_P(SheetShots, DrawnInTheLanguagesDirection)
{
    const ShotCase& c = GetParam();
    const QString lang = QString::fromLatin1(c.lang);
    const QString name = QString::fromLatin1(c.sheet);
    const bool rtl = lang == u"ar";
    loadBundle(lang);
    build(c.w, c.h, rtl);
    signIn();

    zb::test::LocalHttpServer server;
    EnabledPush push;
    zb::push::setClient(&push);
    zb::config::setDeployment({});
    Settings::protocol = QStringLiteral("http");
    Settings::INFO_URL =
        QStringLiteral("://127.0.0.1:") + QString::number(server.port()) + QStringLiteral("/lumo/");
    FMSRequest::setSession(QStringLiteral("shot-session"));
    server.reply("/push/settings", R"({"goLive":true,"privateMsg":false,"friendBan":true})");

    SwipeSkinContainer* sheet = nullptr;
    if (name == u"settings")
        sheet = new SwipeMenuSettings;
    else if (name == u"notifications")
        sheet = new SwipeMenuNotification;
    else if (name == u"language")
        sheet = new SwipeChangeLanguage;
    else
        sheet = new SwipeLogIn;
    open(sheet);
    // The cast gives null for the other three sheets, so this wait applies to the notification
    // sheet alone; the inner push hides the client of the same name.
    if (auto* push = qobject_cast<SwipeMenuNotification*>(sheet)) {
        ASSERT_TRUE(
            waitFor([push] { return push->currentState() == SwipeMenuNotification::NORMAL; }));
    }
    settle();
    frames(40); // the switches' moves
    QTest::qWait(50);

    const auto rows = sheet->findChildren<SettingButton*>();
    for (SettingButton* row : rows) {
        if (!row->isVisible())
            continue;
        EXPECT_FALSE(row->text().startsWith(QLatin1String("settings_")) ||
                     row->text().startsWith(QLatin1String("push_settings_")))
            << row->text().toStdString();
        QQuickItem* trailing = row->arrowShown() ? row->arrow() : row->element();
        if (!trailing)
            continue;
        // Mirroring moves anchored items but does not flip their own coordinates, so the local
        // origin is the left edge in both directions. In English the label's x must be the smaller
        // one, in Arabic it must not.
        const double labelX = row->label()->mapToScene({0, 0}).x();
        const double trailingX = trailing->mapToScene({0, 0}).x();
        EXPECT_EQ(labelX < trailingX, !rtl) << row->objectName().toStdString();
    }

    window->update();
    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    const QString dir = QStringLiteral(ZB_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(shot.save(
        dir + QStringLiteral("/sheet_%1_%2_%3x%4.png").arg(name, lang).arg(c.w).arg(c.h)));
    // The card's fill at its middle, just above the screen's bottom edge.
    QQuickItem* card = part(sheet, QStringLiteral("cardBackground"));
    ASSERT_NE(card, nullptr);
    const QPointF mid = card->mapToScene(QPointF(card->width() / 2, 0));
    // The grab is in device pixels while c.h is in window units: at a ratio of 2 and a height of
    // 640, row 638 is read at 1276 of 1280.
    const double dpr = shot.devicePixelRatio();
    EXPECT_EQ(shot.pixelColor(int(mid.x() * dpr), int((c.h - 2) * dpr)), QColor(Qt::white));
}

std::vector<ShotCase> cases()
{
    // 4 sheets by 3 languages by 4 sizes give 48 cases. The first size names std::pair so that the
    // braced ones after it can take their type from it.
    std::vector<ShotCase> out;
    for (const char* sheet : {"settings", "notifications", "language", "signin"})
        for (const char* lang : {"en", "ru", "ar"})
            for (auto [w, h] : {std::pair{320, 568}, {360, 640}, {760, 650}, {1280, 720}})
                out.push_back({sheet, lang, w, h});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Sheets, SheetShots, ::testing::ValuesIn(cases()), [](const auto& info) {
    return std::string(info.param.sheet) + "_" + info.param.lang + "_" +
           std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
});

} // namespace
