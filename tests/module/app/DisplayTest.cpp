// Display sizing, the density table, the process-long timers and the layout direction.
#include "AppFixture.h"

#include <QGuiApplication>
#include <QHoverEvent>
#include <QQmlContext>
#include <QQmlProperty>
#include <QScreen>
#include <QTest>

using lumo::Lumo;
using namespace Qt::StringLiterals;

namespace {

// Checks how a pixel density and a stage size become layout settings, and how the app's timers,
// deferred calls, mirroring and hover handling respond. The table-driven tests start the app with
// one row and read the result from the static Settings. The timing tests move the fixture's clock
// by hand and then compare its log, where calls appear by name in order. Deferred calls need a
// FunctionUtils::update() or a rendered frame after the clock moves, while the interval timers
// fire from the clock advance alone.
struct DensityCase {
    const char* name;
    int density;
    double scale;
    const char* resolution;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in
// failures instead of its raw bytes.
void PrintTo(const DensityCase& c, std::ostream* os)
{
    *os << c.name;
}

class DensityTable : public AppFixture, public ::testing::WithParamInterface<DensityCase> {};

TEST_P(DensityTable, SetsScaleAndResolution)
{
    english({});
    startApp(GetParam().density);
    // Exact comparison works here because 1, 1.5, 2, 3 and 4 are all exactly representable as
    // doubles.
    EXPECT_EQ(Settings::SCALE_N.get(), GetParam().scale);
    EXPECT_EQ(Settings::bitmapScale, GetParam().scale);
    EXPECT_EQ(Settings::RESOLUTION.get(), QString::fromLatin1(GetParam().resolution));
}

// From 160 up the scale is density / 160, so 240 gives 1.5. 120 stays at 1 rather than 0.75, and
// 213, which has no entry, falls back to scale 1 and "s".
INSTANTIATE_TEST_SUITE_P(
    Cases, DensityTable,
    ::testing::Values(DensityCase{"D120", 120, 1, "s"}, DensityCase{"D160", 160, 1, "s"},
                      DensityCase{"D240", 240, 1.5, "m"}, DensityCase{"D320", 320, 2, "l"},
                      DensityCase{"D480", 480, 3, "l"}, DensityCase{"D640", 640, 4, "l"},
                      DensityCase{"D213NotInTable", 213, 1, "s"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DensityClass, ScreenDotsPerInchFallIntoTheNearestClass)
{
    // Rows sit on both sides of each boundary, which is the midpoint of two neighbouring classes
    // and belongs to the upper one: (120 + 160) / 2 = 140, so 139 gives 120 and 140 gives 160.
    const std::pair<double, int> rows[] = {
        {72, 120},  {96, 120},  {139, 120}, {140, 160}, {199, 160}, {200, 240}, {279, 240},
        {280, 320}, {399, 320}, {400, 480}, {559, 480}, {560, 640}, {900, 640}};
    for (const auto& [dpi, cls] : rows)
        EXPECT_EQ(Lumo::densityClass(dpi), cls) << dpi << " dpi";
}

TEST(DensityClass, DeploymentSettingOverridesTheScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    // The deployment is shared by the whole process, so it is emptied before the screen is read
    // and again at the end, to keep the 480 out of later tests.
    zb::config::setDeployment({});
    EXPECT_EQ(Lumo::screenDensity(screen), Lumo::densityClass(screen->physicalDotsPerInch()));
    zb::config::setDeployment(QJsonObject{{u"display"_s, QJsonObject{{u"density"_s, 480}}}});
    EXPECT_EQ(Lumo::screenDensity(screen), 480);
    zb::config::setDeployment({});
}

struct StageCase {
    const char* name;
    int density, w, h;
    // Expected layout size: the stage pixels divided by the scale, with the fraction dropped. 1100
    // x 700 at density 240 gives 733 x 466.
    int W, H;
    bool landscape;
    const char* state;
};
void PrintTo(const StageCase& c, std::ostream* os)
{
    *os << c.name;
}

class ResizeDisplay : public AppFixture, public ::testing::WithParamInterface<StageCase> {};

TEST_P(ResizeDisplay, LayoutSizeAndState)
{
    const StageCase& c = GetParam();
    english({});
    startApp(c.density, c.w, c.h);
    EXPECT_EQ(Settings::W.get(), c.W);
    EXPECT_EQ(Settings::H.get(), c.H);
    EXPECT_EQ(Settings::landscape.get(), c.landscape);
    EXPECT_EQ(Settings::currentState.get(), QString::fromLatin1(c.state));
    // The app's size is rebuilt from the truncated layout size, so it can be smaller than the
    // stage: 1280 / 3 gives 426, and 426 * 3 is 1278.
    EXPECT_DOUBLE_EQ(app->width(), c.W * Settings::SCALE_N.get());
    EXPECT_DOUBLE_EQ(app->height(), c.H * Settings::SCALE_N.get());
    EXPECT_FALSE(app->slided());
}

// Orientation alone does not pick the state: 640 x 360 and 360 x 640 are both "pad", while 426 x
// 240 is "mobile".
INSTANTIATE_TEST_SUITE_P(
    Cases, ResizeDisplay,
    ::testing::Values(StageCase{"Phone320", 320, 1280, 720, 640, 360, true, "pad"},
                      StageCase{"Phone480", 480, 1280, 720, 426, 240, true, "mobile"},
                      StageCase{"Portrait480", 480, 1080, 1920, 360, 640, false, "pad"},
                      StageCase{"Tablet240", 240, 1100, 700, 733, 466, true, "pad"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppFixture, StageResizeResizesAndScrollsTheChat100msLater)
{
    english({});
    startApp(320, 1280, 720);
    log.clear();
    // Changes width and height together, which makes two size notices but must leave a single
    // scroll request.
    stage->setSize(QSizeF(1080, 1920));
    EXPECT_EQ(Settings::W.get(), 540);
    EXPECT_EQ(Settings::H.get(), 960);
    EXPECT_FALSE(Settings::landscape.get());
    // The delay has to be exceeded, not just reached: at exactly 100 ms the call is still pending,
    // and it runs at 101.
    clock.advance(100);
    FunctionUtils::update();
    EXPECT_TRUE(log.isEmpty()) << "not before 100 ms have passed";
    clock.advance(1);
    FunctionUtils::update();
    EXPECT_EQ(log, QStringList{u"chatGoDown"_s}) << "both size changes ask once";
}

TEST_F(AppFixture, IntervalTimersRunTheBandwidthCheckAndTheCleaner)
{
    clock.advance(199999);
    EXPECT_TRUE(log.isEmpty());
    clock.advance(1);
    EXPECT_EQ(log, QStringList{u"bandwidthCheck"_s});
    clock.advance(100000);
    EXPECT_EQ(log, (QStringList{u"bandwidthCheck"_s, u"cleanFollowCache"_s, u"cleanGiftCache"_s}));
    log.clear();
    // Counting from the cleared log at 300000, the bandwidth check falls due at 400000 and 600000,
    // and the cleaner only at 600000.
    clock.advance(300000); // 600000 ms in all
    EXPECT_EQ(log.count(u"bandwidthCheck"_s), 2);
    EXPECT_EQ(log.count(u"cleanFollowCache"_s), 1);
}

TEST_F(AppFixture, ClassInitialisationRunsOnce)
{
    // A repeated call must not add a second set of timers, which would log "bandwidthCheck" twice
    // at 200000 ms.
    lumo::Lumo::initClass();
    clock.advance(200000);
    EXPECT_EQ(log, QStringList{u"bandwidthCheck"_s});
}

TEST_F(AppFixture, ArabicMirrorsTheLayoutAndRefitsTheChatInputOnce)
{
    english({});
    startApp();
    ASSERT_NE(app->look(), nullptr);
    EXPECT_FALSE(app->rightToLeft());
    log.clear();

    app->setLangModule(u"ar"_s);
    EXPECT_EQ(lumo::LumoPreloader::DFLT_LANG(), u"ar"_s);
    EXPECT_EQ(lumo::LumoPreloader::direction(), u"rtl"_s);
    EXPECT_TRUE(app->rightToLeft());
    EXPECT_TRUE(app->look()->property("rightToLeft").toBool());
    // LayoutMirroring is an attached property, so its name resolves only through the item's QML
    // context; a plain property() call would not find it.
    EXPECT_TRUE(QQmlProperty(app->look(), u"LayoutMirroring.enabled"_s, qmlContext(app->look()))
                    .read()
                    .toBool());
    clock.advance(101);
    FunctionUtils::update();
    EXPECT_EQ(log, QStringList{u"fitChatInput"_s});
    EXPECT_EQ(lumo::My::langGroup(), u"ar"_s);

    // The region is dropped, so "pt-br" becomes "pt", whose language group is "en". This also
    // shows that mirroring is undone when leaving Arabic.
    app->setLangModule(u"pt-br"_s);
    EXPECT_EQ(lumo::LumoPreloader::DFLT_LANG(), u"pt"_s);
    EXPECT_FALSE(app->rightToLeft());
    EXPECT_EQ(lumo::My::langGroup(), u"en"_s);
    EXPECT_EQ(Settings::backButtonLabel.get(), QString(QChar(0xE848)));
}

TEST_F(AppFixture, EveryFrameRunsTheDueDeferredCalls)
{
    english({});
    startApp();
    bool ran = false;
    FunctionUtils::callLater(FunctionUtils::Key::named(u"due"_s), [&ran] { ran = true; });
    // Makes the call due, but update() is deliberately not called: the rendered frame has to run
    // it.
    clock.advance(1);
    window->show();
    window->update();
    EXPECT_TRUE(QTest::qWaitFor([&ran] { return ran; }, 5000));
}

// An item that counts the hover notices it gets.
class HoverCounter : public QQuickItem {
public:
    // Hover events are off by default in QQuickItem, so without this neither counter would be a
    // fair probe.
    explicit HoverCounter(QQuickItem* parent) : QQuickItem(parent) { setAcceptHoverEvents(true); }
    int hovers = 0;

protected:
    void hoverEnterEvent(QHoverEvent*) override { ++hovers; }
    void hoverMoveEvent(QHoverEvent*) override { ++hovers; }
};

TEST_F(AppFixture, HoverNoticesNeverReachComponentsOfTheApp)
{
    english({});
    startApp();
    auto* inside = new HoverCounter(app);
    auto* outside = new HoverCounter(stage);
    for (QQuickItem* item : {static_cast<QQuickItem*>(inside), static_cast<QQuickItem*>(outside)}) {
        QHoverEvent enter(QEvent::HoverEnter, QPointF(1, 1), QPointF(1, 1), QPointF(0, 0));
        // Sent straight to the item, bypassing the window's hit testing, so position and size play
        // no part and only the parent differs between the two counters.
        QCoreApplication::sendEvent(item, &enter);
    }
    EXPECT_EQ(inside->hovers, 0);
    EXPECT_EQ(outside->hovers, 1) << "only the module's own items lose hover";
}

} // namespace
