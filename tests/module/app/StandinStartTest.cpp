// The module's start against the real stand-in: bundles over loopback HTTPS, "showApp", and
// the first screen rendered offscreen to a PNG (build/shots/lumo-<lang>[-old].png) to look at.
#include "StandinProcess.h"
#include "events/Event.h"
#include "module/app/Lumo.h"
#include "module/core/ModuleState.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/StringStore.h"
#include "module/screens/nav/ScreenHistory.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/menu/PopUper.h"

#include <QDir>
#include <QImage>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace lumo;

using namespace Qt::StringLiterals;

namespace {

// One start of the module. The name also becomes the picture's file name; rtl and oldClient are
// the expected outcomes, not inputs.
struct StartCase {
    const char* name;
    const char* lang;
    const char* minGeneration; // "" keeps the fixture's "47"
    bool rtl;
    bool oldClient;
};
void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}

class StandinStart : public ::testing::TestWithParam<StartCase> {
protected:
    // The module's own teardown resets it again as the window takes it down.
    void TearDown() override
    {
        // Runs while the window still exists; the window then takes the module's items down with
        // it.
        lumo::resetModuleState();
        window.reset();
    }
    // Destroyed with the fixture, after TearDown has taken the module down, so commands sent
    // during the teardown can still be reported as faults.
    StandinProcess standin;
    std::unique_ptr<QQuickWindow> window;
};

TEST_P(StandinStart, BringsUpTheFirstScreen)
{
    const StartCase& c = GetParam();
    // An empty minGeneration makes start() use the fixtures as they are; "48" makes it prepare a
    // private copy.
    ASSERT_TRUE(standin.start(QStringLiteral(ZB_STANDIN), QStringLiteral(ZB_STANDIN_FIXTURES),
                              QString::fromLatin1(c.minGeneration)))
        << standin.error().toStdString();

    window = std::make_unique<QQuickWindow>();
    window->setColor(Qt::black);
    window->resize(1280, 720);
    QQuickItem* container = window->contentItem();
    // A counter and not a flag, so that the later check for exactly 1 also catches a repeated
    // event.
    int shown = 0;
    // The listener is attached before the module starts, so an event sent during the start isn't
    // missed.
    zb::events::addListener(container, u"showApp"_s, container,
                            [&shown](zb::events::Event&) { ++shown; });
    QQuickItem* root = lumo::startModule(
        {{u"lang"_s, QString::fromLatin1(c.lang)}, {u"mode"_s, u"gp"_s}}, container);
    ASSERT_NE(root, nullptr);
    window->show();
    // Lets the event loop run for up to 15 seconds, because the bundles come over a real loopback
    // connection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown > 0; }, 15000)) << "no showApp";

    lumo::Lumo* app = lumo::Lumo::app();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(app->parentItem(), root);
    EXPECT_EQ(lumo::ScreenHistory::screenHistory(), QStringList{u"posters"_s});
    EXPECT_EQ(lumo::LumoPreloader::DFLT_LANG(), QString::fromLatin1(c.lang));
    EXPECT_EQ(app->rightToLeft(), c.rtl);
    EXPECT_EQ(lumo::Lumo::instId(), u"nolt"_s) << "from the stand-in's English bundle";

    // The stack may be empty, which is the expected state for a current client, so the popup is
    // checked before its item is cast.
    IPopUp* top = PopUper::currentScreen();
    auto* alert = top ? qobject_cast<PopupNewAlert*>(top->popupItem()) : nullptr;
    if (c.oldClient) {
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->currentState(), u"oldClient"_s);
        EXPECT_EQ(alert->title(), lumo::Lumo::getString(u"old_client_head"_s));
        EXPECT_NE(alert->title(), u"old_client_head"_s) << "the bundle text, not the key";
    } else {
        EXPECT_EQ(alert, nullptr);
    }

    // Thirty ticks with 10 ms of event loop after each give the first screen and the alert about
    // 300 ms to settle before the picture is taken.
    for (int i = 0; i < 30; ++i) {
        FrameTicker::instance().tick();
        QTest::qWait(10);
    }
    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    // The app's white background fills the stage; a dialog dims it.
    const QColor corner = shot.pixelColor(2, 2);
    // Lightness runs from 0 to 255 and plain white is 255, so a value under 230 shows that
    // something darkens the corner.
    if (c.oldClient)
        EXPECT_LT(corner.lightness(), 230) << "dimmed behind the alert";
    else
        EXPECT_EQ(corner, QColor(Qt::white));
    const QString dir = QStringLiteral(ZB_BINARY_DIR) + u"/shots"_s;
    QDir().mkpath(dir);
    const QString file = dir + u"/lumo-"_s + QString::fromLatin1(c.name) + u".png"_s;
    EXPECT_TRUE(shot.save(file)) << file.toStdString();
}

// A rejected main connection: the alert that cannot be closed, with the bundle's text.
TEST_F(StandinStart, RejectedConnectionShowsTheRejectionAlert)
{
    ASSERT_TRUE(standin.start(QStringLiteral(ZB_STANDIN), QStringLiteral(ZB_STANDIN_FIXTURES)))
        << standin.error().toStdString();
    // The rejection has to be in place before the module starts, since it is meant for the first
    // main connection. The count of 1 limits it to a single attempt.
    ASSERT_TRUE(standin.script(
        QJsonObject{{u"rtmp"_s, QJsonObject{{u"op"_s, u"reject"_s}, {u"count"_s, 1}}}}));

    window = std::make_unique<QQuickWindow>();
    window->resize(1280, 720);
    QQuickItem* root =
        lumo::startModule({{u"lang"_s, u"en"_s}, {u"mode"_s, u"gp"_s}}, window->contentItem());
    ASSERT_NE(root, nullptr);
    window->show();
    // Filled in by the polling lambda below and used after it, so it holds the alert that ended
    // the wait.
    PopupNewAlert* alert = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Looks at the top popup afresh on each poll, as the alert appears only after the
            // connection attempt has been answered.
            IPopUp* top = PopUper::currentScreen();
            alert = top ? qobject_cast<PopupNewAlert*>(top->popupItem()) : nullptr;
            return alert != nullptr;
        },
        15000))
        << "no rejection alert";
    // Both sides come through the bundle, so equality alone would also hold if the text were
    // missing; the next line rules that out by comparing with the key.
    EXPECT_EQ(alert->title(), lumo::Lumo::getString(u"connection_faild"_s));
    EXPECT_NE(alert->title(), u"connection_faild"_s) << "the bundle text, not the key";
    EXPECT_EQ(alert->mainText(), alert->title());
    EXPECT_TRUE(alert->cantBeClosed());

    // The same settling time as in the first test, so the dimming is drawn before the corner is
    // sampled.
    for (int i = 0; i < 30; ++i) {
        FrameTicker::instance().tick();
        QTest::qWait(10);
    }
    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    EXPECT_LT(shot.pixelColor(2, 2).lightness(), 230) << "dimmed behind the alert";
    const QString dir = QStringLiteral(ZB_BINARY_DIR) + u"/shots"_s;
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + u"/lumo-rejected.png"_s));
}

// The "old" cases raise the minimum generation to 48, one above the fixture's 47, and keep the
// language's direction: only the two Arabic cases expect a right-to-left layout.
INSTANTIATE_TEST_SUITE_P(Cases, StandinStart,
                         ::testing::Values(StartCase{"en", "en", "", false, false},
                                           StartCase{"ru", "ru", "", false, false},
                                           StartCase{"ar", "ar", "", true, false},
                                           StartCase{"en-old", "en", "48", false, true},
                                           StartCase{"ru-old", "ru", "48", false, true},
                                           StartCase{"ar-old", "ar", "48", true, true}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             // GoogleTest names can't contain a hyphen, so "en-old" runs as en_old
                             // while the picture keeps the original name, lumo-en-old.png.
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

} // namespace
