// The action bar per state: which parts it makes and shows, what each control calls, on
// pointer down or on click, driven by real mouse events on an offscreen window.
#include "module/screens/bar/ActionBar.h"

#include "QmlFixture.h"
#include "module/lang/StringStore.h"
#include "module/screens/bar/IOSTab.h"
#include "module/screens/catalogue/SwipeMenuFilters.h"
#include "module/screens/interim/Placeholders.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/ui/buttons/IconButtons.h"

#include <functional>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtQml/qqmlextensionplugin.h>

using namespace lumo;

// Static QML plugins have to be referenced from the program, or the linker may drop them and the
// import of Lumo.Screens in the tests' QML would fail.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)

namespace {

// A bar in the app's window under the two overlay layers; what its controls lead to is
// recorded: the tabs' routes, the owner's functions, the drawer and the filter sheet.
class BarFixture : public QmlFixture {
protected:
    // The base goes first. The navigation's state is static, so it is reset to give each test the
    // same starting place, and the routes are replaced by recorders that only note their name: a
    // pressed tab then leaves the location alone.
    void SetUp() override
    {
        QmlFixture::SetUp();
        NavigationLogic::reset();
        ActionBar::setRoutes({[this] { calls << QStringLiteral("posters"); },
                              [this] { calls << QStringLiteral("mainChat"); }});
    }
    // The recorders hold this fixture's pointer in a static setting, so they are taken out before
    // the fixture is destroyed.
    void TearDown() override
    {
        ActionBar::setRoutes({});
        QmlFixture::TearDown();
    }
    // Builds the bar, gives it an owner that records its calls, and waits for the layout. Returns
    // null when the layers or the bar could not be made, so callers assert on the result before
    // touching any part.
    ActionBar* makeBar(const QString& state, bool mobile, int width = 360)
    {
        // The sizes are set before the layers and the bar are created, so that both are built
        // against the width under test.
        Settings::W = width;
        Settings::H = 640;
        makeLayers();
        if (!root)
            return nullptr;
        bar = create<ActionBar>(QByteArrayLiteral("import QtQuick\nimport Lumo.Screens\n"
                                                  "ActionBar {}\n"));
        if (!bar)
            return nullptr;
        bar->setParentItem(root);
        bar->stackBefore(popup); // the overlays lie above the bar
        bar->setWidth(width);
        bar->setMobile(mobile);
        bar->setCurrentState(state);
        bar->setCloseAction([this] { calls << QStringLiteral("close"); });
        // One function serves both tabs of the follow list; the flag tells them apart, true for
        // the first tab and false for the second.
        bar->setAction([this](bool first) {
            calls << (first ? QStringLiteral("action:true") : QStringLiteral("action:false"));
        });
        settle();
        return bar;
    }
    // Has to run after a change of state and before a real click, because a click aims at the
    // centre of the part as it is laid out at that moment. The bar must exist; the waits give up
    // after 2 seconds without failing the test.
    void settle()
    {
        waitFor([this] { return bar->skinItem() && bar->skinItem()->height() > 0; }, 2000);
        window->update();
        QCoreApplication::processEvents();
        // The row lays out at the window's next polish.
        QQuickItem* tabs = part("tabGroup");
        // A missing or hidden tab group passes at once, since it may have no width to wait for.
        waitFor([tabs] { return !tabs || !tabs->isVisible() || tabs->width() > 0; }, 2000);
    }
    // Null both when there is no bar and when the present state does not make the part.
    QQuickItem* part(const char* name) const
    {
        return bar ? bar->rowPart(QLatin1String(name)) : nullptr;
    }
    // The mouse events need window coordinates, so the middle of the item is mapped to the scene
    // and rounded to whole points.
    static QPoint centre(QQuickItem* item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    void press(QQuickItem* item)
    {
        QTest::mousePress(window.get(), Qt::LeftButton, {}, centre(item));
    }
    // Takes a point and not an item, so that a test can let go away from the part it pressed.
    void release(QPoint at) { QTest::mouseRelease(window.get(), Qt::LeftButton, {}, at); }
    // The release point is worked out after the press, so the item has to outlive whatever its
    // press sets off.
    void click(QQuickItem* item)
    {
        press(item);
        release(centre(item));
    }
    // Shown parts get a real press and release; hidden and absent ones are asked what they
    // would do.
    void act(const char* name, bool shown, void (ActionBar::*handler)())
    {
        // A press on a hidden part would land on whatever lies there, so for those the bar's
        // handler is called directly.
        QQuickItem* item = part(name);
        if (item && shown)
            click(item);
        else
            std::invoke(handler, bar);
    }
    // What the controls did since the last look: routes and owner's functions in order, then
    // a drawer slide and a filter sheet put on the stack.
    QString happened()
    {
        // Each look empties the record, so a second look with nothing in between gives an empty
        // string. This is what lets the tests tie a call to the one control just used.
        QStringList out = std::exchange(calls, {});
        // One entry for each slide since the last look, so a control that slid the drawer twice
        // would show as "drawer,drawer".
        for (int i = seenSlides; i < host.drawerSlides; ++i)
            out << QStringLiteral("drawer");
        seenSlides = host.drawerSlides;
        host.slided = false;
        const QList<IPopUp*>& stack = PopUper::popups();
        // The filter sheet counts only if the stack grew since the last look and the sheet is on
        // top. The size comparison comes first and also guards last(): a stack larger than a count
        // of zero or more cannot be empty.
        if (stack.size() > seenStack && qobject_cast<SwipeMenuFilters*>(stack.last()->popupItem()))
            out << QStringLiteral("filters");
        // Stored on each look, also when the stack shrank, so a sheet opened after another was
        // closed is still noticed.
        seenStack = int(stack.size());
        return out.join(QLatin1Char(','));
    }

    // Set by makeBar, or by the tests that write their own QML; a test that deletes the bar has to
    // null it, as part() and act() rely on the check.
    ActionBar* bar = nullptr;
    QStringList calls;
    // How much of the host's slide count and of the popup stack happened() has already reported.
    int seenSlides = 0;
    int seenStack = 0;
};

// One state of the bar with all that is expected of it. Made and shown are separate because a part
// can exist and be hidden: the posters bar on a phone has a title item that is not visible.
struct StateRow {
    const char* name;
    const char* state;
    bool mobile;
    // parts made / shown
    bool drawer, drawerShown, fillers, tabsShown, tabsFullWidth, title, titleShown, button,
        buttonShown, transparent;
    // what each control calls ("" nothing)
    const char* onDrawer;
    const char* onFirstTab;
    const char* onSecondTab;
    const char* onButton;
};
// Lets gtest name the row in a failure; it must stay in the namespace of StateRow to be found.
void PrintTo(const StateRow& r, std::ostream* os)
{
    *os << r.name;
}

class BarStates : public BarFixture, public ::testing::WithParamInterface<StateRow> {};

// Checks the parts first and the calls after, because using the controls may open a sheet or slide
// the drawer over the bar.
TEST_P(BarStates, PartsAndWhatTheyCall)
{
    const StateRow& r = GetParam();
    ASSERT_NE(makeBar(QLatin1String(r.state), r.mobile), nullptr);
    ASSERT_EQ(bar->currentState(), QLatin1String(r.state));

    // The fillers use one flag for both columns, as they are visible whenever they are made; the
    // tab group is made in each state of the table.
    struct Part {
        const char* name;
        bool made, shown;
    };
    for (const Part& p :
         {Part{"drawerButton", r.drawer, r.drawerShown}, Part{"filler1", r.fillers, r.fillers},
          Part{"filler2", r.fillers, r.fillers}, Part{"tabGroup", true, r.tabsShown},
          Part{"geadLabel", r.title, r.titleShown}, Part{"button", r.button, r.buttonShown}}) {
        QQuickItem* item = part(p.name);
        // A wrong absence is reported here, and the visibility is looked at only for an item that
        // exists.
        EXPECT_EQ(item != nullptr, p.made) << p.name;
        if (item) {
            EXPECT_EQ(item->isVisible(), p.shown) << p.name;
        }
    }
    // The bar's own getters must give the same items as the lookup by name, and null for parts
    // that were not made.
    EXPECT_EQ(bar->geadLabel(), part("geadLabel"));
    EXPECT_EQ(bar->button(), qobject_cast<FontelloButton*>(part("button")));
    EXPECT_EQ(bar->background().alpha() == 0, r.transparent);
    // On a bar 360 wide each tab must be over 162, where an exact half would be 180; the
    // difference leaves room for the margins.
    if (r.tabsFullWidth && r.tabsShown) {
        // Half the bar each, less the group's margins.
        EXPECT_GT(part("firstTab")->width(), bar->width() * 0.45);
        EXPECT_EQ(part("firstTab")->width(), part("secondTab")->width());
    }

    // The record is read after each control, so a call made by one cannot be counted for the next.
    act("drawerButton", r.drawerShown, &ActionBar::drawerButtonDown);
    EXPECT_EQ(happened(), QLatin1String(r.onDrawer)) << "drawer button";
    act("firstTab", r.tabsShown, &ActionBar::firstTabDown);
    EXPECT_EQ(happened(), QLatin1String(r.onFirstTab)) << "first tab";
    act("secondTab", r.tabsShown, &ActionBar::secondTabDown);
    EXPECT_EQ(happened(), QLatin1String(r.onSecondTab)) << "second tab";
    // In the phone's subscription state the button is made but hidden, so buttonClicked runs
    // directly and must still record "close"; in chatMain there is no button at all, and the same
    // call must do nothing.
    act("button", r.buttonShown, &ActionBar::buttonClicked);
    EXPECT_EQ(happened(), QLatin1String(r.onButton)) << "right-hand button";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Table, BarStates,
    ::testing::Values(
        //        name                 state          mobile drawer shown  fill   tabs   full   title  shown  button shown  transp  drawer    first          second          button
        StateRow{"PostersPhone",      "posters",      true,  true,  true,  true,  true,  false, true,  false, true,  true,  false, "drawer", "posters",     "mainChat",     "filters"},
        StateRow{"PostersWide",       "posters",      false, true,  true,  true,  false, false, true,  true,  true,  true,  false, "drawer", "posters",     "mainChat",     "filters"},
        StateRow{"ChatMain",          "chatMain",     true,  false, false, false, true,  true,  false, false, false, false, true,  "",       "posters",     "mainChat",     ""},
        StateRow{"Talk",              "talk",         true,  true,  true,  true,  true,  false, true,  false, true,  true,  false, "drawer", "",            "mainChat",     "filters"},
        StateRow{"MyRoom",            "myRoom",       true,  true,  true,  true,  true,  false, true,  false, true,  true,  false, "drawer", "",            "mainChat",     "filters"},
        StateRow{"SubscriptionPhone", "subscription", true,  true,  true,  true,  true,  false, false, false, true,  false, false, "close",  "action:true", "action:false", "close"},
        StateRow{"SubscriptionWide",  "subscription", false, true,  false, true,  true,  false, false, false, true,  true,  false, "close",  "action:true", "action:false", "close"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

struct DrawerRow {
    // The width goes to both the bar and the app's width setting, through makeBar.
    const char* name;
    int w;
    int alwaysDrawer; // 0: the setting's own
    bool slides;
};
void PrintTo(const DrawerRow& r, std::ostream* os)
{
    *os << r.name;
}

// Checks the width limit above which the drawer button of the posters bar no longer slides the
// drawer.
class DrawerPress : public BarFixture, public ::testing::WithParamInterface<DrawerRow> {};

TEST_P(DrawerPress, WiderThanAlwaysDrawerDoesNothing)
{
    const DrawerRow& r = GetParam();
    // Zero leaves the setting as it is, so the first row runs against the default limit.
    if (r.alwaysDrawer)
        Settings::alwaysDrawer = r.alwaysDrawer;
    ASSERT_NE(makeBar(QStringLiteral("posters"), true, r.w), nullptr);
    press(part("drawerButton"));
    release(centre(part("drawerButton")));
    // happened() gives an empty string when the host saw no slide.
    EXPECT_EQ(happened(), r.slides ? QStringLiteral("drawer") : QString());
}

// The limit itself still slides: with a setting of 1000, a bar of 1280 does nothing and a bar of
// exactly 1000 opens the drawer.
INSTANTIATE_TEST_SUITE_P(Table, DrawerPress,
                         ::testing::Values(DrawerRow{"AnyRealScreen", 1280, 0, true},
                                           DrawerRow{"WiderThanTheSetting", 1280, 1000, false},
                                           DrawerRow{"AsWideAsTheSetting", 1000, 1000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two expectations are read separately, one between press and release and one at the end,
// which shows on which of the two events the part acted.
struct PointerRow {
    const char* name;
    const char* state;
    const char* part;
    bool release;       // release at all
    // Has no effect unless the row releases at all.
    bool releaseInside; // on the part, or far off it
    const char* onPress;
    const char* onRelease;
};
void PrintTo(const PointerRow& r, std::ostream* os)
{
    *os << r.name;
}

class PointerTiming : public BarFixture, public ::testing::WithParamInterface<PointerRow> {};

// The drawer button and the tabs act the moment the finger lands; the right-hand button only
// for a press and release on it.
TEST_P(PointerTiming, DownOrClick)
{
    const PointerRow& r = GetParam();
    ASSERT_NE(makeBar(QLatin1String(r.state), true), nullptr);
    QQuickItem* item = part(r.part);
    ASSERT_NE(item, nullptr);
    // A hidden part could not receive the events, and the rows that expect nothing would then pass
    // for the wrong reason.
    ASSERT_TRUE(item->isVisible());
    press(item);
    EXPECT_EQ(happened(), QLatin1String(r.onPress)) << "after the press";
    // The far point is near the left edge and 600 down, well away from a bar 48 high.
    if (r.release)
        release(r.releaseInside ? centre(item) : QPoint(2, 600));
    // Also checked for rows without a release, where it shows that the press was not acted on
    // twice.
    EXPECT_EQ(happened(), QLatin1String(r.onRelease)) << "after the release";
}

// The two button rows make the difference plain: both record nothing on the press, then the
// release on the button gives "filters" and the release off it gives nothing. The chatMain row is
// the opposite case, where the tab has already called when the pointer leaves it.
INSTANTIATE_TEST_SUITE_P(
    Table, PointerTiming,
    ::testing::Values(
        PointerRow{"DrawerButtonOnPress", "posters", "drawerButton", false, false, "drawer", ""},
        PointerRow{"FirstTabOnPress", "posters", "firstTab", false, false, "posters", ""},
        PointerRow{"SecondTabOnPress", "talk", "secondTab", false, false, "mainChat", ""},
        PointerRow{"TabReleasedOffItStillActed", "chatMain", "secondTab", true, false, "mainChat",
                   ""},
        PointerRow{"ButtonWaitsForTheRelease", "posters", "button", true, true, "", "filters"},
        PointerRow{"ButtonReleasedOffItDoesNothing", "posters", "button", true, false, "", ""},
        PointerRow{"SubscriptionBackOnPress", "subscription", "drawerButton", false, false, "close",
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

using Bar = BarFixture;

// The active tab is not disabled: a press on it has to reach its route even though the app is
// already at that place.
TEST_F(Bar, TheTabOfThePlaceShownStillCalls)
{
    ASSERT_NE(makeBar(QStringLiteral("posters"), true), nullptr);
    // The location comes from the reset in SetUp; the test means something only if the first tab
    // really is the active one.
    ASSERT_EQ(NavigationLogic::location(), NavigationLogic::POSTERS);
    ASSERT_TRUE(part("firstTab")->property("active").toBool());
    press(part("firstTab"));
    EXPECT_EQ(happened(), QStringLiteral("posters"));
}

// With the navigation's own routes: the tabs move the app, and the active tab follows where
// it went.
TEST_F(Bar, TabsMoveTheNavigationAndTheActiveTabFollows)
{
    // Empty routes take out the recorders that SetUp installed, so the tabs go through the
    // navigation itself.
    ActionBar::setRoutes({});
    ASSERT_NE(makeBar(QStringLiteral("posters"), true), nullptr);
    // Looks the tab up anew on each call, so it does not hold on to an item that a change of state
    // may have replaced.
    auto active = [this](const char* tab) { return part(tab)->property("active").toBool(); };
    click(part("secondTab"));
    EXPECT_EQ(NavigationLogic::location(), NavigationLogic::MAIN_CHAT);
    EXPECT_TRUE(active("secondTab"));
    EXPECT_FALSE(active("firstTab"));
    click(part("firstTab"));
    EXPECT_EQ(NavigationLogic::location(), NavigationLogic::POSTERS);
    EXPECT_TRUE(active("firstTab"));
    EXPECT_FALSE(active("secondTab"));
    // Already there, the catalogue's opener still runs: it clears the main chat's unread count.
    Settings::unreadMessagesMainChat = 3;
    // The location does not change with this click, so the count going from 3 to 0 can only come
    // from the opener having run.
    click(part("firstTab"));
    EXPECT_EQ(Settings::unreadMessagesMainChat.get(), 0);
}

// Goes from posters to chatMain, which has neither button nor title, and back, to see that the
// parts are removed and then made again with their default handlers.
TEST_F(Bar, StateChangesRemakeTheParts)
{
    ASSERT_NE(makeBar(QStringLiteral("posters"), true), nullptr);
    QObject* before = bar->button();
    ASSERT_NE(before, nullptr);
    int partsChanged = 0;
    // The bar is the context object, so the connection ends with it.
    QObject::connect(bar, &ActionBar::partsChanged, bar, [&partsChanged] { ++partsChanged; });
    bar->setCurrentState(QStringLiteral("chatMain"));
    EXPECT_EQ(bar->button(), nullptr);
    EXPECT_EQ(bar->geadLabel(), nullptr);
    // Only some notice is asked for; how many signals one change of state sends is left open.
    EXPECT_GT(partsChanged, 0);
    bar->setCurrentState(QStringLiteral("posters"));
    ASSERT_NE(bar->button(), nullptr);
    EXPECT_EQ(bar->button()->text(), ActionBar::FILTERS_GLYPH);
    // The new button has no settled place until the layout has run, and the click needs its
    // centre.
    settle();
    click(bar->button());
    EXPECT_EQ(happened(), QStringLiteral("filters")) << "the default handler is back";
}

// A window of 1 point or of 4000: every state lays out without a negative size, the bar
// keeps its height and the parts stay inside it.
TEST_F(Bar, ExtremeWidthsLayOut)
{
    // Each width gets a new bar, which then goes through the five states in turn, so changes of
    // state at that width are covered too.
    for (int width : {1, 4000}) {
        ASSERT_NE(makeBar(QStringLiteral("posters"), true, width), nullptr);
        for (const QString& state : {ActionBar::POSTERS, ActionBar::CHAT_MAIN, ActionBar::TALK,
                                     ActionBar::MY_ROOM, ActionBar::SUBSCRIPTION}) {
            bar->setCurrentState(state);
            settle();
            EXPECT_EQ(bar->skinItem()->width(), width) << state.toStdString();
            EXPECT_EQ(bar->skinItem()->height(), 48) << state.toStdString();
            for (const char* name :
                 {"drawerButton", "tabGroup", "firstTab", "geadLabel", "button"}) {
                QQuickItem* item = part(name);
                // Which parts a state makes or hides is the concern of the state table; here only
                // visible ones are measured.
                if (!item || !item->isVisible())
                    continue;
                EXPECT_GE(item->width(), 0) << state.toStdString() << " " << name;
                // At 1 point the parts cannot fit, so the right edge is checked only on the wide
                // bar. The half point allows for fractional positions.
                if (width > 1000) {
                    EXPECT_LE(item->mapToItem(bar, QPointF(item->width(), 0)).x(), width + 0.5)
                        << state.toStdString() << " " << name;
                }
            }
        }
        // The next round makes its own layers and bar; clearing the pointer keeps part() from
        // reading the deleted one in between.
        delete bar;
        bar = nullptr;
    }
}

// The bar must report the state it fell back to and not the name it was given, and keep the drawer
// button that belongs to posters.
TEST_F(Bar, AnUnknownStateFallsBackToPosters)
{
    ASSERT_NE(makeBar(QStringLiteral("posters"), true), nullptr);
    bar->setCurrentState(QStringLiteral("nowhere"));
    EXPECT_EQ(bar->currentState(), ActionBar::POSTERS);
    EXPECT_TRUE(bar->hasDrawerButton());
}

// The state, the active flag and the location go in; which tabs are active and the title's key
// come out.
struct LookRow {
    const char* name;
    const char* state;
    bool active;
    const char* location;
    bool firstActive, secondActive;
    const char* title; // bundle key of the title, "" none
};
void PrintTo(const LookRow& r, std::ostream* os)
{
    *os << r.name;
}

// Needs no window or bar: lookFor is static and gets what it decides on as arguments, so the rows
// run without the QML fixture.
class BarLook : public ::testing::TestWithParam<LookRow> {};

// In the catalogue's and the main chat's bars the tab of the place shown is the active one;
// the follow list's owner tells its bar which list is shown through `active`.
TEST_P(BarLook, ActiveTabFollowsThePlace)
{
    const LookRow& r = GetParam();
    // The second argument is the same in each row, so the rows differ only in state, active flag
    // and location.
    const ActionBar::Look l =
        ActionBar::lookFor(QLatin1String(r.state), true, r.active, QLatin1String(r.location));
    EXPECT_EQ(l.firstTabActive, r.firstActive);
    EXPECT_EQ(l.secondTabActive, r.secondActive);
    EXPECT_EQ(l.titleKey, QLatin1String(r.title));
}

// The location decides for posters and chatMain, and a room makes neither tab active. Talk has
// both active although its flag is false. For subscription the location stays at posters and the
// flag alone picks the tab.
INSTANTIATE_TEST_SUITE_P(
    Table, BarLook,
    ::testing::Values(
        LookRow{"PostersOnTheCatalogue", "posters", true, "posters", true, false,
                "action_bar_live"},
        LookRow{"PostersInTheMainChat", "posters", true, "main_chat", false, true,
                "action_bar_chat"},
        LookRow{"PostersInARoom", "posters", true, "room", false, false, "action_bar_live"},
        LookRow{"ChatMainOnTheCatalogue", "chatMain", true, "posters", true, false, ""},
        LookRow{"ChatMainInTheMainChat", "chatMain", true, "main_chat", false, true, ""},
        LookRow{"TalkBothActive", "talk", false, "room", true, true, "action_bar_chat"},
        LookRow{"SubscriptionFirstList", "subscription", true, "posters", true, false, ""},
        LookRow{"SubscriptionSecondList", "subscription", false, "posters", false, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The owner's functions as the follow list's layout gives them: script functions.
TEST_F(Bar, ScriptFunctionsOfTheOwner)
{
    // The bar is not made through makeBar, which would set C++ functions and so replace the script
    // ones under test.
    Settings::W = 360;
    makeLayers();
    bar = create<ActionBar>(
        QByteArrayLiteral("import QtQuick\nimport Lumo.Screens\n"
                          "ActionBar { property int closes: 0; property var lists: []\n"
                          "  currentState: 'subscription'\n"
                          "  closeAction: function() { closes++ }\n"
                          "  action: function(first) { lists = lists.concat([first]) } }\n"));
    ASSERT_NE(bar, nullptr);
    bar->setParentItem(root);
    bar->stackBefore(popup);
    bar->setWidth(360);
    settle();
    // A press is enough for the tabs, so no release follows; the function must get true for the
    // first tab and then false for the second.
    press(part("firstTab"));
    press(part("secondTab"));
    press(part("drawerButton"));
    release(centre(part("drawerButton")));
    bar->buttonClicked();
    // One close comes from the drawer button and one from buttonClicked.
    EXPECT_EQ(bar->property("closes").toInt(), 2);
    EXPECT_EQ(bar->property("lists").toList(), (QVariantList{true, false}));
    EXPECT_TRUE(bar->closeActionScript().isCallable());

    // A C++ function replaces the script's.
    int cpp = 0;
    // From here on the script function must no longer run: the next click raises cpp to 1 while
    // closes stays at 2, and the script getter has nothing callable left.
    bar->setCloseAction([&cpp] { ++cpp; });
    bar->buttonClicked();
    EXPECT_EQ(cpp, 1);
    EXPECT_EQ(bar->property("closes").toInt(), 2);
    EXPECT_FALSE(bar->closeActionScript().isCallable());
}

// The expression is pasted into the QML source as it stands, so it must parse as QML; what is
// wrong with it shows only when the value is set or called.
struct BadScriptRow {
    const char* name;
    const char* closeAction; // QML expression
};
void PrintTo(const BadScriptRow& r, std::ostream* os)
{
    *os << r.name;
}

class BadOwnerFunction : public BarFixture, public ::testing::WithParamInterface<BadScriptRow> {};

// What an owner's layout gets wrong is reported and changes nothing else: the bar keeps
// working.
TEST_P(BadOwnerFunction, IsReportedAndTheBarGoesOn)
{
    // The handlers are called directly, so this test needs neither a settled layout nor the
    // pointer.
    Settings::W = 360;
    makeLayers();
    // The explicit QByteArray is needed for the joining, as two plain character pointers cannot be
    // added. The action throws in each row, whatever the row's closeAction is.
    bar = create<ActionBar>("import QtQuick\nimport Lumo.Screens\n"
                            "ActionBar { currentState: 'subscription'\n  closeAction: " +
                            QByteArray(GetParam().closeAction) +
                            "\n  action: function(first) { throw new Error('broken') } }\n");
    ASSERT_NE(bar, nullptr);
    bar->setParentItem(root);
    bar->setWidth(360);
    // The drawer button and the right-hand button both go to closeAction, the first tab to action,
    // so each broken function is met at least once.
    bar->drawerButtonDown();
    bar->firstTabDown();
    bar->buttonClicked();
    EXPECT_EQ(PopUper::popups().size(), 0) << "neither close opens anything";
    EXPECT_EQ(host.drawerSlides, 0);
    int closes = 0;
    // A valid function set afterwards must work, and exactly once: the calls that failed before
    // are not made up for.
    bar->setCloseAction([&closes] { ++closes; });
    bar->drawerButtonDown();
    EXPECT_EQ(closes, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadOwnerFunction,
    ::testing::Values(BadScriptRow{"NotAFunction", "5"}, BadScriptRow{"Null", "null"},
                      BadScriptRow{"Throws", "function() { throw new Error('broken') }"}),
    [](const auto& info) { return std::string(info.param.name); });

// The captions come from the bundles the app ships, in each of its first languages.
class BarTexts : public BarFixture, public ::testing::WithParamInterface<const char*> {
protected:
    // The store is shared by the whole process, so it is emptied first and then holds only this
    // language's bundle. If the file does not open, the fatal failure here makes gtest skip the
    // test body; TearDown still runs.
    void SetUp() override
    {
        BarFixture::SetUp();
        auto& store = StringStore::instance();
        store.reset();
        QFile file(QStringLiteral(ZB_LOCALE_DIR "/%1.json").arg(QLatin1String(GetParam())));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        bundle = QJsonDocument::fromJson(file.readAll()).object();
        store.addBundle(QLatin1String(GetParam()), StringStore::BASE, bundle);
        store.setLocaleChain({QLatin1String(GetParam())});
    }
    // Empties the store again, so that the next test does not see these texts.
    void TearDown() override
    {
        StringStore::instance().reset();
        BarFixture::TearDown();
    }
    // Gives the text the tab's label really shows, or an empty string if the tab or its label is
    // missing; the caller expects a text that is not empty, so a missing label fails there.
    QString shown(const char* tab) const
    {
        QQuickItem* t = part(tab);
        auto* tabItem = qobject_cast<IOSTab*>(t);
        QQuickItem* label = tabItem ? tabItem->part(QStringLiteral("label")) : nullptr;
        return label ? label->property("text").toString() : QString();
    }
    // Kept after loading as the source of the expected texts, so the test holds no translations of
    // its own.
    QJsonObject bundle;
};

// Takes one bar through three states and compares its captions with the bundle, then changes a
// text under the running bar.
TEST_P(BarTexts, TabsAndTitleShowTheBundleTexts)
{
    struct Row {
        const char* state;
        bool mobile;
        const char* first;
        const char* second;
        // Null where no title is to be compared.
        const char* title;
    };
    ASSERT_NE(makeBar(QStringLiteral("posters"), false), nullptr);
    for (const Row& r :
         {Row{"posters", false, "action_bar_live", "action_bar_chat", "action_bar_live"},
          Row{"talk", false, "action_bar_live", "action_bar_chat", "action_bar_chat"},
          Row{"subscription", true, "action_bar_subscriptions", "action_bar_fans", nullptr}}) {
        // The subscription row switches the same bar to the phone layout, so these captions are
        // also checked after a change of layout.
        bar->setMobile(r.mobile);
        bar->setCurrentState(QLatin1String(r.state));
        for (const auto& [tab, key] :
             {std::pair{"firstTab", r.first}, std::pair{"secondTab", r.second}}) {
            const QString text = bundle.value(QLatin1String(key)).toString();
            // A key missing from the bundle reads as an empty string, which an empty label would
            // match; this check reports it by name instead.
            EXPECT_FALSE(text.isEmpty()) << key << " missing in " << GetParam();
            EXPECT_EQ(shown(tab), text) << r.state << " " << tab;
        }
        if (r.title) {
            ASSERT_NE(bar->geadLabel(), nullptr);
            EXPECT_EQ(bar->geadLabel()->property("text").toString(),
                      bundle.value(QLatin1String(r.title)).toString());
        }
    }
    // A change of the bundles reaches the captions at once.
    StringStore::instance().merge(
        QLatin1String(GetParam()), StringStore::BASE,
        QJsonObject{{QStringLiteral("action_bar_fans"), QStringLiteral("Fans")}});
    // The loop ended in the subscription state, whose second tab shows action_bar_fans. There is
    // no settle() before the check, so the new text has to arrive while merge() runs.
    EXPECT_EQ(shown("secondTab"), QStringLiteral("Fans"));
}

// Each value is at once the language, the name of the bundle file and the gtest name, so it may
// hold only characters that gtest accepts.
INSTANTIATE_TEST_SUITE_P(Bundles, BarTexts, ::testing::Values("en", "ru", "ar"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
