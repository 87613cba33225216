/*
 * Checks the list of visited screens and the keys that act on it. Opening a screen adds its type
 * string to a static list in ScreenHistory; pressKey sends a made-up key event to
 * specialKeyAction, whose result says whether the key was consumed or is left to the platform. A
 * back press goes through a fixed order of rules, and steps back through the list only when none
 * of the earlier ones holds. The tests therefore set up the history first, press a key, then
 * compare the list, the location and the open dialog. Where a sheet slides, frames have to run
 * before the stack is checked.
 */
#include "NavFixture.h"
#include "module/economy/shop/PopupBuyVIP.h"
#include "module/economy/shop/PopupShortStore.h"
#include "module/screens/room/RoomsManager.h"

#include <QKeyEvent>

// The shops that PopUper opens are the economy's.
[[maybe_unused]] static const bool kShops = (lumo::PopupShortStore::installMakers(), true);

using namespace lumo;

namespace {

// The type field is "1", a public room, so the time limit of private rooms doesn't come into play.
const QString R = QStringLiteral("c00000000000000000000000000000c1_1_k2j3");
const QString POSTERS = NavigationLogic::POSTERS;
const QString MAIN = NavigationLogic::MAIN_CHAT;

using History = NavFixture;

// Hands the event to specialKeyAction directly, without Qt's event delivery, so the result is the
// handler's own answer: true when the key was consumed.
bool pressKey(int key, Qt::KeyboardModifiers mods = Qt::NoModifier,
              QEvent::Type type = QEvent::KeyPress)
{
    QKeyEvent event(type, key, mods);
    return ScreenHistory::specialKeyAction(&event);
}
bool back()
{
    return pressKey(Qt::Key_Back);
}

// ---- adding ----

struct AddCase {
    const char* name;
    QStringList adds;
    QStringList expected;
};
void PrintTo(const AddCase& c, std::ostream* os)
{
    *os << c.name;
}
class Adding : public History, public ::testing::WithParamInterface<AddCase> {};

// The limit drops entries from the front, so the newest 21 stay. A new entry is compared with
// lastHistoryType, which is kept apart from the list; a skipped repeat leaves it as it was.
TEST_P(Adding, KeepsAtMost21AndSkipsARepeatOfTheLastType)
{
    for (const QString& t : GetParam().adds)
        ScreenHistory::addToScreenHistory(t);
    EXPECT_EQ(ScreenHistory::screenHistory(), GetParam().expected);
    EXPECT_EQ(ScreenHistory::lastHistoryType(), GetParam().adds.last());
}

// No two neighbours are equal, so the rule against repeats drops nothing and only the length limit
// shows.
QStringList alternating(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << (i % 2 ? MAIN : POSTERS);
    return out;
}

// 25 entries lose their first 4 and 22 lose their first, leaving 21 in both; exactly 21 lose none.
// RepeatAfterOther shows that only the last type counts, not whether a type is somewhere in the
// list.
INSTANTIATE_TEST_SUITE_P(
    Rules, Adding,
    ::testing::Values(AddCase{"SameTwice", {POSTERS, POSTERS}, {POSTERS}},
                      AddCase{
                          "RepeatAfterOther", {POSTERS, MAIN, POSTERS}, {POSTERS, MAIN, POSTERS}},
                      AddCase{"TwentyFiveAlternating", alternating(25), alternating(25).mid(4)},
                      AddCase{"TwentyOneExactly", alternating(21), alternating(21)},
                      AddCase{"TwentyTwo", alternating(22), alternating(22).mid(1)}),
    [](const auto& info) { return std::string(info.param.name); });

// After the clear the list is empty but the last type is still POSTERS, so the next POSTERS is
// taken for a repeat and dropped. MAIN differs and goes in.
TEST_F(History, ClearingKeepsTheLastTypeSoItsRepeatIsIgnored)
{
    ScreenHistory::addToScreenHistory(POSTERS);
    ScreenHistory::clearHistory();
    ScreenHistory::addToScreenHistory(POSTERS);
    EXPECT_TRUE(ScreenHistory::screenHistory().isEmpty());
    ScreenHistory::addToScreenHistory(MAIN);
    EXPECT_EQ(ScreenHistory::screenHistory(), QStringList{MAIN});
}

// ---- back steps ----

TEST_F(History, RoomThenBackThreeTimes)
{
    ScreenHistory::addToScreenHistory(POSTERS);
    RoomsManager::goInRoom(R);
    ASSERT_EQ(ScreenHistory::screenHistory(), (QStringList{POSTERS, R}));

    // The step drops R and goes to the POSTERS before it. That entry is put back, and showing the
    // posters screen adds another because the last type was R, which is why the list holds POSTERS
    // twice.
    EXPECT_TRUE(back());
    EXPECT_TRUE(RoomScreen::roomId().isEmpty()) << "the back key leaves the room";
    EXPECT_EQ(NavigationLogic::location(), POSTERS);
    EXPECT_EQ(ScreenHistory::screenHistory(), (QStringList{POSTERS, POSTERS}));

    // This time the last type is already POSTERS, so showing the screen again adds nothing; both
    // entries are gone and the list ends up empty.
    EXPECT_TRUE(back());
    EXPECT_EQ(NavigationLogic::location(), POSTERS);
    EXPECT_TRUE(ScreenHistory::screenHistory().isEmpty());

    EXPECT_FALSE(back()) << "an empty history leaves the key to the platform";
}

TEST_F(History, BackFromMainChatToTheRoomBeforeIt)
{
    ScreenHistory::addToScreenHistory(POSTERS);
    RoomsManager::goInRoom(R);
    NavigationLogic::openMainChat();
    EXPECT_TRUE(RoomScreen::roomId() == R) << "the main chat does not leave the room";
    EXPECT_TRUE(back());
    EXPECT_EQ(NavigationLogic::location(), NavigationLogic::ROOM);
    // The main chat's entry is dropped; the room's is put back before the room's new one.
    EXPECT_EQ(ScreenHistory::screenHistory(), (QStringList{POSTERS, R, R}));
}

struct DialogBackCase {
    const char* name;
    QString type;
    void (*open)();
};
void PrintTo(const DialogBackCase& c, std::ostream* os)
{
    *os << c.name;
}
class DialogBack : public History, public ::testing::WithParamInterface<DialogBackCase> {};

// With the dialog closed some other way (a tap outside), a back step opens it again and its
// entry does not stay: the next back key closes it and the history is as before.
TEST_P(DialogBack, ReopensTheDialogWithoutKeepingItsEntry)
{
    nav.logged = true;
    ScreenHistory::addToScreenHistory(POSTERS);
    NavigationLogic::openMainChat();
    GetParam().open();
    ASSERT_EQ(shownName(), GetParam().type);
    // Closing through PopUper leaves the history alone, unlike the back key, which also takes off
    // a matching last entry. The leftover entry is what the next back press finds.
    PopUper::close();
    ASSERT_EQ(ScreenHistory::screenHistory(), (QStringList{POSTERS, MAIN, GetParam().type}));

    // The history's last type is the dialog's: the reopening adds nothing, and nothing
    // else is taken off in its place.
    EXPECT_TRUE(back());
    EXPECT_EQ(shownName(), GetParam().type);
    EXPECT_EQ(ScreenHistory::screenHistory(), (QStringList{POSTERS, MAIN}));

    // The dialog is open, but the last entry is MAIN and not its name, so the key closes it and
    // takes nothing off the list.
    EXPECT_TRUE(back());
    EXPECT_EQ(PopUper::currentScreen(), nullptr);
    EXPECT_EQ(ScreenHistory::screenHistory(), (QStringList{POSTERS, MAIN}));
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogBack,
    ::testing::Values(DialogBackCase{"Coins", ScreenHistory::COINS, &NavigationLogic::openShop},
                      DialogBackCase{"FindUser", ScreenHistory::FIND_USER,
                                     &NavigationLogic::openFindPopup},
                      DialogBackCase{"MySubscription", ScreenHistory::MY_SUBSCRIPTION,
                                     &NavigationLogic::openMySubscription}),
    [](const auto& info) { return std::string(info.param.name); });

// A dialog reopened by a back step after another screen came in between: the held entry goes
// back and the dialog's new one is taken off again.
TEST_F(History, DialogReopenedAfterAnotherScreen)
{
    ScreenHistory::addToScreenHistory(POSTERS);
    NavigationLogic::openShop();
    PopUper::close();
    NavigationLogic::openMainChat();
    ASSERT_EQ(ScreenHistory::screenHistory(), (QStringList{POSTERS, ScreenHistory::COINS, MAIN}));

    EXPECT_TRUE(back()); // main chat is the last type: both entries go, the shop opens
    EXPECT_EQ(shownName(), ScreenHistory::COINS);
    EXPECT_EQ(ScreenHistory::screenHistory(), (QStringList{POSTERS, ScreenHistory::COINS}));
    EXPECT_EQ(ScreenHistory::lastoneBack(), std::nullopt);
}

// With the shop open and its entry last, one press removes both. After PopUper::close, as in the
// test above, the entry stays.
TEST_F(History, CoinShopClosedByBackLeavesTheEntryBefore)
{
    ScreenHistory::addToScreenHistory(POSTERS);
    NavigationLogic::openShop();
    ASSERT_EQ(ScreenHistory::screenHistory(), (QStringList{POSTERS, ScreenHistory::COINS}));
    EXPECT_TRUE(back());
    EXPECT_EQ(PopUper::currentScreen(), nullptr);
    EXPECT_EQ(ScreenHistory::screenHistory(), QStringList{POSTERS});
}

// Calls the step itself, past the key handling and its rules. An empty list must leave no entry
// held.
TEST_F(History, BackStepOnAnEmptyListDoesNothing)
{
    ScreenHistory::backButtonClick();
    EXPECT_TRUE(ScreenHistory::screenHistory().isEmpty());
    EXPECT_EQ(ScreenHistory::lastoneBack(), std::nullopt);
}

// ---- the back key's order ----

enum class Rule { Keyboard, Penalty, DrawBox, FullScreen, Sheet, Drawer, Dialog, HistoryStep };
struct BackRuleCase {
    const char* name;
    Rule rule;
    bool consumed;
};
void PrintTo(const BackRuleCase& c, std::ostream* os)
{
    *os << c.name;
}
class BackOrder : public History, public ::testing::WithParamInterface<BackRuleCase> {};

// The rule under test holds, and so does every rule after it: only the first one acts.
TEST_P(BackOrder, FirstRuleThatHoldsActsAlone)
{
    const Rule rule = GetParam().rule;
    // Rule's enumerators stand in the order in which the back key tries them, and this comparison
    // relies on it. With Rule::Sheet under test, the sheet, drawer, dialog and history rules hold
    // while keyboard, penalty, draw box and full screen don't. A new enumerator has to go in at
    // its place in that order.
    auto holds = [rule](Rule r) { return r >= rule; };
    ScreenHistory::addToScreenHistory(POSTERS);
    NavigationLogic::openMainChat();
    auto* shop = dialog(ScreenHistory::COINS);
    auto* menuSheet = sheet();
    // The shop's entry goes in last so that the dialog rule has a matching one to take off. For
    // HistoryStep there is no dialog and the list stays {POSTERS, MAIN}.
    if (holds(Rule::Dialog)) {
        ScreenHistory::addToScreenHistory(ScreenHistory::COINS);
        PopUper::show(shop);
    }
    if (holds(Rule::Sheet))
        showSheet(menuSheet);
    nav.slided = holds(Rule::Drawer);
    RoomScreen::setFullScreen(holds(Rule::FullScreen));
    RoomScreen::setDrawBox(holds(Rule::DrawBox));
    nav.penaltyPage = holds(Rule::Penalty);
    nav.keyboardUp = holds(Rule::Keyboard);
    const QStringList before = ScreenHistory::screenHistory();

    EXPECT_EQ(back(), GetParam().consumed);
    // A sheet slides out over several frames, so enough of them are run for the whole slide before
    // the stack is checked.
    frames(SlideAnimation::kFrames + 2);

    EXPECT_EQ(keyboard.hides, rule == Rule::Keyboard ? 1 : 0);
    EXPECT_EQ(RoomScreen::drawBox(), rule < Rule::DrawBox);
    // The bound is DrawBox and not FullScreen because closing the draw box ends full screen as
    // well. The flag therefore survives only the keyboard and penalty rules; in the other rows the
    // press ends it or it was not set at all.
    EXPECT_EQ(RoomScreen::fullScreen(), rule < Rule::DrawBox);
    EXPECT_EQ(PopUper::onStack(menuSheet), holds(Rule::Sheet) && rule != Rule::Sheet);
    EXPECT_EQ(nav.slided, rule < Rule::Drawer);
    // currentScreen means the dialog, also while a sheet lies over it: with the keyboard rule both
    // are up and this still expects the shop.
    EXPECT_EQ(PopUper::currentScreen() == shop, rule < Rule::Dialog);
    QStringList expected = before;
    if (rule == Rule::Dialog)
        expected.removeLast(); // the shop's entry
    if (rule == Rule::HistoryStep)
        expected = QStringList{POSTERS, POSTERS}; // the held entry goes back first
    EXPECT_EQ(ScreenHistory::screenHistory(), expected);
    EXPECT_EQ(NavigationLogic::location(), rule == Rule::HistoryStep ? POSTERS : MAIN);
}

// The penalty row is the only one where the press is not consumed: the key is left to the
// platform, yet the later rules, which all hold, must not act either.
INSTANTIATE_TEST_SUITE_P(
    Rules, BackOrder,
    ::testing::Values(BackRuleCase{"KeyboardOnlyHides", Rule::Keyboard, true},
                      BackRuleCase{"PenaltyPageKeepsTheKey", Rule::Penalty, false},
                      BackRuleCase{"DrawBoxClosesWithFullScreen", Rule::DrawBox, true},
                      BackRuleCase{"FullScreenEnds", Rule::FullScreen, true},
                      BackRuleCase{"SheetSteppedBack", Rule::Sheet, true},
                      BackRuleCase{"DrawerCloses", Rule::Drawer, true},
                      BackRuleCase{"DialogClosesWithItsEntry", Rule::Dialog, true},
                      BackRuleCase{"HistoryStep", Rule::HistoryStep, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(History, SheetOverDialogGoesFirstThenTheDialog)
{
    ScreenHistory::addToScreenHistory(POSTERS);
    // Shown through PopUper directly, so the history has no entry for it and closing it leaves
    // {POSTERS} as it is.
    auto* d = dialog(QStringLiteral("someDialog"));
    PopUper::show(d);
    auto* s = sheet();
    showSheet(s);
    EXPECT_TRUE(back());
    frames(SlideAnimation::kFrames + 2);
    EXPECT_FALSE(PopUper::onStack(s));
    EXPECT_EQ(PopUper::currentScreen(), d);
    EXPECT_TRUE(back());
    EXPECT_EQ(PopUper::currentScreen(), nullptr);
    EXPECT_EQ(ScreenHistory::screenHistory(), QStringList{POSTERS});
}

struct DialogCloseCase {
    const char* name;
    QString screenName;
    bool refuses;
    QStringList history;
    QStringList expected;
};
void PrintTo(const DialogCloseCase& c, std::ostream* os)
{
    *os << c.name;
}
class DialogClose : public History, public ::testing::WithParamInterface<DialogCloseCase> {};

TEST_P(DialogClose, EntryGoesOnlyWhenItNamesTheDialog)
{
    const DialogCloseCase& c = GetParam();
    for (const QString& t : c.history)
        ScreenHistory::addToScreenHistory(t);
    auto* d = dialog(c.screenName);
    d->setCantBeClosed(c.refuses);
    PopUper::show(d);
    EXPECT_TRUE(back()) << "consumed, also when the dialog stays";
    EXPECT_EQ(PopUper::currentScreen() == d, c.refuses);
    EXPECT_EQ(ScreenHistory::screenHistory(), c.expected);
}

// The last entry is compared with the dialog's name, and a dialog without one counts as
// "someName": it takes off that entry but leaves "x". The comparison doesn't depend on whether the
// dialog closes, so RefusesButNamed loses its COINS entry while the dialog stays up.
// RefusesAndUnnamed keeps its list because MAIN isn't "localBan".
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogClose,
    ::testing::Values(
        DialogCloseCase{
            "Named", ScreenHistory::COINS, false, {POSTERS, ScreenHistory::COINS}, {POSTERS}},
        DialogCloseCase{"OtherName",
                        QStringLiteral("terms"),
                        false,
                        {POSTERS, ScreenHistory::COINS},
                        {POSTERS, ScreenHistory::COINS}},
        DialogCloseCase{"NamelessIsSomeName",
                        QString(),
                        false,
                        {POSTERS, QStringLiteral("x")},
                        {POSTERS, QStringLiteral("x")}},
        DialogCloseCase{"NamelessMatchesSomeName",
                        QString(),
                        false,
                        {POSTERS, QStringLiteral("someName")},
                        {POSTERS}},
        DialogCloseCase{"EmptyHistory", ScreenHistory::COINS, false, {}, {}},
        DialogCloseCase{"RefusesAndUnnamed",
                        QStringLiteral("localBan"),
                        true,
                        {POSTERS, MAIN},
                        {POSTERS, MAIN}},
        DialogCloseCase{"RefusesButNamed",
                        ScreenHistory::COINS,
                        true,
                        {POSTERS, ScreenHistory::COINS},
                        {POSTERS}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the other keys ----

struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers mods;
    QEvent::Type type;
    bool consumed;
    bool steppedBack;
};
void PrintTo(const KeyCase& c, std::ostream* os)
{
    *os << c.name;
}
class Keys : public History, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(Keys, OnlyTheBackKeysStepBack)
{
    const KeyCase& c = GetParam();
    ScreenHistory::addToScreenHistory(POSTERS);
    NavigationLogic::openMainChat();
    EXPECT_EQ(pressKey(c.key, c.mods, c.type), c.consumed);
    EXPECT_EQ(NavigationLogic::location(), c.steppedBack ? POSTERS : MAIN);
}

// Alt must be the only modifier besides the keypad one, which Qt sets for arrow keys on macOS;
// with Ctrl added the key is ignored. Only the press counts, so a press and its release make one
// step, not two.
INSTANTIATE_TEST_SUITE_P(
    Map, Keys,
    ::testing::Values(
        KeyCase{"Back", Qt::Key_Back, Qt::NoModifier, QEvent::KeyPress, true, true},
        KeyCase{"AltLeft", Qt::Key_Left, Qt::AltModifier, QEvent::KeyPress, true, true},
        KeyCase{"AltLeftKeypad", Qt::Key_Left, Qt::AltModifier | Qt::KeypadModifier,
                QEvent::KeyPress, true, true},
        KeyCase{"PlainLeft", Qt::Key_Left, Qt::NoModifier, QEvent::KeyPress, false, false},
        KeyCase{"CtrlAltLeft", Qt::Key_Left, Qt::AltModifier | Qt::ControlModifier,
                QEvent::KeyPress, false, false},
        KeyCase{"BackRelease", Qt::Key_Back, Qt::NoModifier, QEvent::KeyRelease, false, false},
        KeyCase{"Escape", Qt::Key_Escape, Qt::NoModifier, QEvent::KeyPress, false, false},
        KeyCase{"Letter", Qt::Key_A, Qt::NoModifier, QEvent::KeyPress, false, false},
        KeyCase{"Backspace", Qt::Key_Backspace, Qt::NoModifier, QEvent::KeyPress, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(History, BackPressedIsTheBackKey)
{
    ScreenHistory::addToScreenHistory(POSTERS);
    NavigationLogic::openMainChat();
    EXPECT_TRUE(ScreenHistory::backPressed());
    EXPECT_EQ(NavigationLogic::location(), POSTERS);
    // A null event is accepted and counts as not consumed.
    EXPECT_EQ(ScreenHistory::specialKeyAction(nullptr), false);
}

struct MenuCase {
    const char* name;
    QString selected; // empty: nobody
    bool sheet;
};
void PrintTo(const MenuCase& c, std::ostream* os)
{
    *os << c.name;
}
class MenuKey : public History, public ::testing::WithParamInterface<MenuCase> {};

// The key is consumed even when no sheet comes up, as for a guest or "n". The sheet itself isn't
// looked for; the focus count, expected to be 1 when it opens and 0 otherwise, stands in for it.
TEST_P(MenuKey, ConsumedAndShowsOnlyARegisteredBroadcaster)
{
    if (!GetParam().selected.isEmpty())
        RoomScreen::setSelectedUser(User::make(GetParam().selected));
    EXPECT_TRUE(pressKey(Qt::Key_Menu));
    EXPECT_EQ(nav.appFocus, GetParam().sheet ? 1 : 0)
        << "the user sheet gives the focus back to the app";
}

INSTANTIATE_TEST_SUITE_P(Cases, MenuKey,
                         ::testing::Values(MenuCase{"Nobody", {}, false},
                                           MenuCase{"Guest", kGuest, false},
                                           MenuCase{"Nobodys", QStringLiteral("n"), false},
                                           MenuCase{"Registered", kOther, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(History, SearchKeyOpensTheUserSearch)
{
    EXPECT_TRUE(pressKey(Qt::Key_Search));
    EXPECT_EQ(shownName(), ScreenHistory::FIND_USER);
    EXPECT_EQ(ScreenHistory::screenHistory(), QStringList{ScreenHistory::FIND_USER});
}

struct EscapeCase {
    const char* name;
    bool dialog;
    bool drawBox;
    bool dialogAfter;
    bool drawBoxAfter;
};
void PrintTo(const EscapeCase& c, std::ostream* os)
{
    *os << c.name;
}
class EscapeKey : public History, public ::testing::WithParamInterface<EscapeCase> {};

// Escape acts and is still reported as not consumed. It tries the dialog before the draw box, the
// reverse of the back key's order, and handles one of them per press: in DialogFirst the dialog
// closes and the draw box stays open.
TEST_P(EscapeKey, ClosesTheDialogElseTheDrawBoxAndIsNeverConsumed)
{
    const EscapeCase& c = GetParam();
    auto* d = dialog(QStringLiteral("someDialog"));
    if (c.dialog)
        PopUper::show(d);
    RoomScreen::setDrawBox(c.drawBox);
    EXPECT_FALSE(pressKey(Qt::Key_Escape));
    EXPECT_EQ(PopUper::currentScreen() == d, c.dialogAfter);
    EXPECT_EQ(RoomScreen::drawBox(), c.drawBoxAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, EscapeKey,
                         ::testing::Values(EscapeCase{"Nothing", false, false, false, false},
                                           EscapeCase{"Dialog", true, false, false, false},
                                           EscapeCase{"DrawBox", false, true, false, false},
                                           EscapeCase{"DialogFirst", true, true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// Back presses between the frames of a sheet's slide in and out, over a dialog: each press
// acts on what is there, nothing is left half shown, and the dialog goes last.
TEST_F(History, BackPressesDuringSlidesLeaveOneConsistentStack)
{
    ScreenHistory::addToScreenHistory(POSTERS);
    NavigationLogic::openMainChat();
    auto* d = dialog(QStringLiteral("someDialog"));
    PopUper::show(d);
    auto* s = sheet();
    PopUper::show(s); // sliding in from here
    bool lastConsumed = true;
    // One press per frame hits the sheet at different points of its slides. Three slide lengths
    // leave presses over for the rest: the dialog goes, then the list steps from {POSTERS, MAIN}
    // to {POSTERS, POSTERS} and to empty, after which back() returns false.
    for (int i = 0; i < 3 * SlideAnimation::kFrames; ++i) {
        lastConsumed = back();
        frame();
    }
    frames(SlideAnimation::kFrames + 2);
    EXPECT_FALSE(lastConsumed) << "with everything closed the key goes to the platform";
    EXPECT_FALSE(PopUper::onStack(s));
    EXPECT_EQ(PopUper::currentScreen(), nullptr);
    EXPECT_TRUE(PopUper::popups().isEmpty());
    EXPECT_FALSE(menu->showed());
    EXPECT_EQ(NavigationLogic::location(), POSTERS);
    EXPECT_TRUE(ScreenHistory::screenHistory().isEmpty());
}

} // namespace
