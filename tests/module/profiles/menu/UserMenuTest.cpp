/*
 * Checks the user sheet from its pure rules up to its behaviour on the overlay stack. The first
 * tables call static functions with plain values: which state and items a set of facts gives,
 * where the card and its background sit, and which game address is built. The later tests open
 * real sheets through a fixture whose hooks write each action into a shared log, so a test clicks
 * an item, lets the slide-out run and compares the log and the stack. Login, subscriptions, pooled
 * users and broadcasts are module-wide state, which the fixture resets before and after each test.
 */
#include "OverlayFixture.h"
#include "module/core/ModuleState.h"
#include "module/profiles/menu/SwipeMenuUser.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"

#include <cmath>

#include <QSignalSpy>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Pads the tag with zeros to the full id length, so "me" becomes "mex" followed by zeros. The x
// marks where the tag ends and the padding begins.
QString uid(const QString& tag)
{
    return QString(tag + u'x').leftJustified(User::ID_LENGTH, u'0');
}

const QString kMe = uid(u"me"_s);
const QString kX = uid(u"xx"_s);
const QString kY = uid(u"yy"_s);

// ---- the opening rules ----

struct RuleCase {
    const char* name;
    // Input of the decision; the state and the flags below are what it must give.
    SwipeMenuUser::Facts facts;
    QString state;
    // The table's rows give these five flags in this order, after the state.
    bool disableCam, call, callPrivate, toRoom, loadHost;
};
void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.name;
}

// Builds the facts as seen by kMe. A non-empty userRoom also makes the broadcast visible in that
// same room; an empty one means the user broadcasts nowhere. Use hidden() for a broadcast that
// exists but is not visible.
SwipeMenuUser::Facts facts(const QString& user, const QString& userRoom = {},
                           const QString& myRoom = {}, bool tile = false,
                           const QString& screenRoom = {})
{
    SwipeMenuUser::Facts f;
    f.uid = user;
    f.myId = kMe;
    f.userRoom = userRoom;
    f.visible = !userRoom.isEmpty();
    f.visibleRoom = userRoom;
    f.myRoom = myRoom;
    f.tile = tile;
    f.screenRoom = screenRoom;
    return f;
}

// Turns the facts into a guest's by replacing kMe with the short id g1. Rooms that should belong
// to the guest must be passed in with that id, as in g1_1.
SwipeMenuUser::Facts guest(SwipeMenuUser::Facts f)
{
    f.guest = true;
    f.myId = u"g1"_s;
    return f;
}

// Keeps userRoom, so the user still broadcasts there, and takes away just the visibility.
SwipeMenuUser::Facts hidden(SwipeMenuUser::Facts f)
{
    f.visible = false;
    f.visibleRoom.clear();
    return f;
}

class OpeningRules : public ::testing::TestWithParam<RuleCase> {};

// decide() works on the facts alone, so no sheet, pool or session is needed here. Each flag
// carries its name in the message, because one row can fail on several of them.
TEST_P(OpeningRules, StateAndItems)
{
    const RuleCase& c = GetParam();
    const SwipeMenuUser::Decision d = SwipeMenuUser::decide(c.facts);
    EXPECT_EQ(d.state, c.state);
    EXPECT_EQ(d.disableCam, c.disableCam) << "disableCam";
    EXPECT_EQ(d.call, c.call) << "call";
    EXPECT_EQ(d.callPrivate, c.callPrivate) << "callPrivate";
    EXPECT_EQ(d.toRoom, c.toRoom) << "toRoom";
    EXPECT_EQ(d.loadHost, c.loadHost) << "loadHost";
}

// A room id starts with its owner's id. The public form adds _1; the private form adds _0_abc_ and
// the id of the other user, so kXPrivate is X's room with me and kMyPrivate is mine with Y.
const QString kXPrivate = kX + u"_0_abc_"_s + kMe;
const QString kXPublic = kX + u"_1"_s;
const QString kMyPublic = kMe + u"_1"_s;
const QString kMyPrivate = kMe + u"_0_abc_"_s + kY;

// Rows come in near pairs that differ in one fact. With me in X's private room X's sheet offers
// call but not callPrivate; in X's public room it is the other way round, and for the third user Y
// both stay. Likewise Y broadcasting in X's room gives user_broadcaster and loads the host from
// the catalogue, but user_viewer without a host when his tile is in the room on screen.
INSTANTIATE_TEST_SUITE_P(
    UserMenu, OpeningRules,
    ::testing::Values(
        RuleCase{"OwnWithoutBroadcast", facts(kMe), u"me_viewer"_s, false, false, false, false,
                 false},
        RuleCase{"OwnBroadcastInOwnRoomFromCatalogue", facts(kMe, kMyPublic, kMyPublic),
                 u"me_broadcaster"_s, true, false, false, false, false},
        RuleCase{"OwnBroadcastWithItsTile", facts(kMe, kMyPublic, kMyPublic, true, kMyPublic),
                 u"me_viewer"_s, true, false, false, false, false},
        RuleCase{"OwnCompanionBroadcastInXRoom", facts(kMe, kXPublic, kXPublic),
                 u"me_broadcaster"_s, false, false, false, false, true},
        RuleCase{"UserWithTileInRoom", facts(kY, kXPublic, {}, true, kXPublic), u"user_viewer"_s,
                 false, true, true, true, false},
        RuleCase{"UserFromCatalogue", facts(kX, kXPublic), u"user_broadcaster"_s, false, true, true,
                 true, false},
        RuleCase{"UserInAnotherUsersRoomLoadsHost", facts(kY, kXPublic), u"user_broadcaster"_s,
                 false, true, true, true, true},
        RuleCase{"HiddenBroadcastIsNoBroadcasterState", hidden(facts(kY, kMyPublic)),
                 u"user_viewer"_s, true, false, true, true, false},
        RuleCase{"XWhileICompanionInXPrivate", facts(kX, {}, kXPrivate), u"user_viewer"_s, false,
                 true, false, true, false},
        RuleCase{"XWhileICompanionInXPublic", facts(kX, {}, kXPublic), u"user_viewer"_s, false,
                 false, true, true, false},
        RuleCase{"ThirdUserWhileICompanionInX", facts(kY, {}, kXPrivate), u"user_viewer"_s, false,
                 true, true, true, false},
        RuleCase{"CompanionInMyPublicRoom", facts(kY, kMyPublic, kMyPublic, true, kMyPublic),
                 u"user_viewer"_s, true, false, true, true, false},
        RuleCase{"CompanionInMyPrivateRoom", facts(kY, kMyPrivate, kMyPrivate, true, kMyPrivate),
                 u"user_viewer"_s, true, true, false, true, false},
        RuleCase{"GuestSeesBothCallsNeverEndBroadcast",
                 guest(facts(kY, u"g1_1"_s, u"g1_1"_s, true, u"g1_1"_s)), u"user_viewer"_s, false,
                 true, true, true, false},
        RuleCase{"InsideXOwnRoomNoToRoom", facts(kX, {}, {}, false, kX), u"user_viewer"_s, false,
                 true, true, false, false},
        RuleCase{"InsideMyRoomXHasToRoom", facts(kX, {}, {}, false, kMe), u"user_viewer"_s, false,
                 true, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- placement ----

struct PlaceCase {
    const char* name;
    // Heights of the screen and of the card; a card height of 0 stands for one not measured yet.
    double screenH, cardH;
    double top; // NaN: the sheet's own rule
};
void PrintTo(const PlaceCase& c, std::ostream* os)
{
    *os << c.name;
}
class Placement : public ::testing::TestWithParam<PlaceCase> {};

// NaN never equals itself, so the case that expects it needs its own check; EXPECT_DOUBLE_EQ would
// fail even on the right answer.
TEST_P(Placement, CardTop)
{
    const PlaceCase& c = GetParam();
    const double top = SwipeMenuUser::topOffset(c.screenH, c.cardH);
    if (std::isnan(c.top))
        EXPECT_TRUE(std::isnan(top)) << top;
    else
        EXPECT_DOUBLE_EQ(top, c.top);
}

// The card sits at screen height minus card height, but no higher than 60: 650 - 400 = 250 stays,
// 650 - 620 = 30 becomes 60, and 568 - 900 = -332 becomes 60 too. With no card height there is no
// position to give, hence NaN.
INSTANTIATE_TEST_SUITE_P(UserMenu, Placement,
                         ::testing::Values(PlaceCase{"ShortCardSitsAtTheBottom", 650, 400, 250},
                                           PlaceCase{"TallCardStopsSixtyBelowTheTop", 650, 620, 60},
                                           PlaceCase{"CardTallerThanTheScreen", 568, 900, 60},
                                           PlaceCase{"UnmeasuredCard", 650, 0,
                                                     std::numeric_limits<double>::quiet_NaN()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UserMenuBackground, FollowsTheCardOrTheScrollRoundedUp)
{
    // Bottom: the larger of the card top + 5 and the scroll; side: the scroll alone.
    EXPECT_EQ(SwipeMenuUser::backgroundOffset(false, 250, 0), 255);
    // The scroll wins: 250 + 5 = 255 is less than 300.2, which rounds up to 301.
    EXPECT_EQ(SwipeMenuUser::backgroundOffset(false, 250, 300.2), 301);
    // The card wins and rounding comes after the addition: 250.4 + 5 = 255.4 gives 256.
    EXPECT_EQ(SwipeMenuUser::backgroundOffset(false, 250.4, 10), 256);
    // The card top of 250 plays no part here: 12.1 rounds up to 13.
    EXPECT_EQ(SwipeMenuUser::backgroundOffset(true, 250, 12.1), 13);
}

// ---- the game page ----

struct GameCase {
    const char* name;
    // An empty url means that the address is refused.
    QString uid, instance, url;
};
void PrintTo(const GameCase& c, std::ostream* os)
{
    *os << c.name;
}
class GamePage : public ::testing::TestWithParam<GameCase> {};

// The address must match as a whole, so the server part and the user part are both pinned down.
TEST_P(GamePage, Url)
{
    const GameCase& c = GetParam();
    EXPECT_EQ(SwipeMenuUser::gameUrl(c.uid, c.instance), c.url);
}

// An empty instance falls back to w1. An instance holding a slash or a question mark gives no
// address at all, and neither does an id that is empty, too short or contains an ampersand, even
// when the instance is good.
INSTANTIATE_TEST_SUITE_P(
    UserMenu, GamePage,
    ::testing::Values(GameCase{"WithGameRecord", kX, u"s7"_s,
                               u"https://tarnwick.lumo.test/game/#servers/s7/&user="_s + kX},
                      GameCase{"WithoutGameRecordDefaultInstance",
                               kX,
                               {},
                               u"https://tarnwick.lumo.test/game/#servers/w1/&user="_s + kX},
                      GameCase{"InstanceWithSlashRefused", kX, u"s7/../admin"_s, {}},
                      GameCase{"InstanceWithQueryRefused", kX, u"s7?x=1"_s, {}},
                      GameCase{"IdWithAmpersandRefused", u"abc&user=evil"_s, u"s7"_s, {}},
                      GameCase{"NobodyRefused", u"n"_s, u"s7"_s, {}},
                      GameCase{"EmptyIdRefused", {}, u"s7"_s, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the sheet on the overlay stack ----

class UserSheet : public OverlayFixture {
protected:
    // Module state is reset before the base fixture sets up, so nothing from an earlier test is
    // carried in. X is pooled with a name, while Y and others are not unless a test adds them. The
    // hooks replace the real actions with log entries of the form action:id.
    void SetUp() override
    {
        resetModuleState();
        OverlayFixture::SetUp();
        host.logged = true;
        My::setInfo(User::make(kMe));
        x = User::make(kX);
        x->setName(u"Xena"_s);
        PoolUsers::addUser(x);
        // The returned lambda holds its own copy of the text, because it runs long after the
        // argument is gone.
        auto note = [this](const QString& what) { return [this, what] { log << what; }; };
        SwipeMenuUser::setHooks({
            .giftShop = [this](const UserPtr& u) { log << u"gifts:"_s + u->iid(); },
            .writeInChat = [this](const UserPtr& u) { log << u"write:"_s + u->iid(); },
            .privateDialog = [this](const UserPtr& u) { log << u"dialog:"_s + u->iid(); },
            .cardsPicker = [this](const QString& id) { log << u"cards:"_s + id; },
            .openUrl = [this](const QString& url) { log << u"url:"_s + url; },
            .signInForGuest =
                [this] {
                    // False tells the sheet to go on with the item; true means that the sign-in
                    // was opened instead and the item stops there.
                    if (host.logged)
                        return false;
                    log << u"signIn"_s;
                    return true;
                },
            .finishBroadcast = [this](const QString& id) { log << u"finish:"_s + id; },
            .call =
                [this](const UserPtr& u, bool priv) {
                    log << (priv ? u"callPrivate:"_s : u"call:"_s) + u->iid();
                },
            .goInRoom = [this](const QString& id) { log << u"room:"_s + id; },
            .goToUserTranslation = [this](const QString& id) { log << u"watch:"_s + id; },
            .openProfile = [this](const QString& id) { log << u"profile:"_s + id; },
            .activityLog = [this](const UserPtr& u) { log << u"log:"_s + u->iid(); },
            .cardShop = note(u"cardShop"_s),
            .report =
                [this](const UserPtr& u, CroppedVideo* v) {
                    // The suffix shows whether a video came along, so a plain report entry also
                    // proves that none did.
                    log << u"report:"_s + u->iid() + (v ? u"+video"_s : u""_s);
                },
            .toggleFriend =
                [this](const QString& id) {
                    log << u"toggle:"_s + id;
                    // The refusal comes after the log entry, so a refused attempt is still
                    // recorded while the subscriptions stay as they were.
                    if (refuseFriend)
                        return false;
                    QVariantMap friends = My::friends();
                    // remove() returns the number of entries taken out, so 0 means that the id was
                    // absent and has to be added. This makes a second call undo the first.
                    if (!friends.remove(id))
                        friends.insert(id, true);
                    // The changed map is a local one and has to be written back, or the star would
                    // have no new subscriptions to follow.
                    My::setFriends(friends);
                    return true;
                },
            .presents = {},
        });
    }
    // Runs in the reverse order of SetUp: the overlay goes first, then the module state that its
    // sheets use.
    void TearDown() override
    {
        OverlayFixture::TearDown();
        resetModuleState();
    }
    // The user is set before the sheet is shown, because the state is decided at opening. A test
    // that needs a broadcast must start it before calling this.
    SwipeMenuUser* open(const QString& id)
    {
        auto* s = new SwipeMenuUser;
        s->setUserId(id);
        showSheet(s);
        return s;
    }
    // Compares addresses and never reads through s, so it may be asked about a sheet that has
    // already been closed.
    bool onStack(SwipeMenuUser* s) const
    {
        for (IPopUp* p : PopUper::popups())
            if (p->popupItem() == s)
                return true;
        return false;
    }
    // Runs four frames more than the slide itself takes, which leaves room for the work that
    // follows its end.
    void slide() { frames(SlideAnimation::kFrames + 4); }

    UserPtr x;
    QStringList log;
    // When set, the toggleFriend hook refuses, as at the subscription limit.
    bool refuseFriend = false;
};

// How each item leaves: over the sheet at once, after the slide-out, or after closing all.
struct ClosingCase {
    const char* name;
    QString item;
    // The log entry expected from the hook; empty for the ban, which is announced by a signal
    // instead.
    QString action;
    bool atOnce;     // the action runs before any frame
    bool sheetStays; // the sheet is still on the stack after the slide
    bool othersStay; // a dialog shown before the sheet is still there
};
void PrintTo(const ClosingCase& c, std::ostream* os)
{
    *os << c.name;
}
class ItemClosing : public UserSheet, public ::testing::WithParamInterface<ClosingCase> {};

// Checks twice, right after the click and again after the slide, so that an action which runs too
// early fails as well as one which never runs. The dialog shown below the sheet tells closing the
// sheet alone from closing everything.
TEST_P(ItemClosing, LeavesThenActs)
{
    const ClosingCase& c = GetParam();
    auto* below = dialog();
    PopUper::show(below);
    SwipeMenuUser* s = open(kX);
    // The spy has to listen before the click, or a signal sent at once would be missed.
    QSignalSpy bans(SwipeMenuUser::actions(), &UserSheetActions::banRequested);
    s->itemClicked(c.item);
    // The whole log is compared with a single entry, so an action that runs twice or brings
    // another along also fails.
    const auto acted = [&] {
        return c.item == u"banBtn"_s ? bans.count() == 1 : log == QStringList{c.action};
    };
    EXPECT_EQ(acted(), c.atOnce) << log.join(u',').toStdString();
    slide();
    EXPECT_TRUE(acted()) << log.join(u',').toStdString();
    EXPECT_EQ(onStack(s), c.sheetStays);
    // The dialog counts as still there when it is either on the stack or the current screen, since
    // it may take that place once the sheet has left.
    EXPECT_EQ(PopUper::popups().contains(below) || PopUper::currentScreen() == below, c.othersStay);
}

// Three patterns occur. All flags true: the action runs at once and the sheet stays, as with
// gifts. Only the last true: the sheet slides out, then the action runs and the dialog remains, as
// with the ban and the log. All false: everything is closed first, as with the calls.
INSTANTIATE_TEST_SUITE_P(
    UserMenu, ItemClosing,
    ::testing::Values(
        ClosingCase{"GiftsOverTheSheet", u"presentsBtn"_s, u"gifts:"_s + kX, true, true, true},
        ClosingCase{"BanAfterSlideOut", u"banBtn"_s, {}, false, false, true},
        ClosingCase{"CallAfterCloseAll", u"call"_s, u"call:"_s + kX, false, false, false},
        ClosingCase{"PrivateCallAfterCloseAll", u"callPrivate"_s, u"callPrivate:"_s + kX, false,
                    false, false},
        ClosingCase{"WriteAfterCloseAll", u"writeBtn"_s, u"write:"_s + kX, false, false, false},
        ClosingCase{"DialogOverTheSheet", u"dialogBtn"_s, u"dialog:"_s + kX, true, true, true},
        ClosingCase{"CardAfterCloseAll", u"cardBtn"_s, u"cards:"_s + kX, false, false, false},
        ClosingCase{"ToRoomAfterCloseAll", u"toRoom"_s, u"room:"_s + kX, false, false, false},
        ClosingCase{"LogAfterSlideOut", u"logBtn"_s, u"log:"_s + kX, false, false, true},
        ClosingCase{"GameStaysOpen", u"gameBtn"_s,
                    u"url:https://tarnwick.lumo.test/game/#servers/w1/&user="_s + kX, true, true,
                    true},
        ClosingCase{"ReportOverTheSheetWithoutVideo", u"reportBtn"_s, u"report:"_s + kX, true, true,
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

// My own sheet ignores the items of other users' sheets, other users' sheets ignore mine, and an
// unknown item name is ignored too.
TEST_F(UserSheet, ItemsOfTheOtherGroupDoNothing)
{
    SwipeMenuUser* mine = open(kMe);
    EXPECT_EQ(mine->currentState(), u"me_viewer"_s);
    for (const QString& item : {u"banBtn"_s, u"call"_s, u"writeBtn"_s, u"reportBtn"_s, u"toRoom"_s,
                                u"disableCam"_s, u"nothing"_s})
        mine->itemClicked(item);
    // Some actions run after the slide-out, so an empty log proves something only once those
    // frames have passed.
    slide();
    EXPECT_TRUE(log.isEmpty()) << log.join(u',').toStdString();
    mine->itemClicked(u"cardShopBtn"_s);
    EXPECT_EQ(log, QStringList{u"cardShop"_s});

    log.clear();
    SwipeMenuUser* theirs = open(kX);
    theirs->itemClicked(u"cardShopBtn"_s);
    theirs->itemClicked(u"disableCam"_s); // X broadcasts nowhere
    slide();
    EXPECT_TRUE(log.isEmpty()) << log.join(u',').toStdString();
}

// The session ends while the sheet is open, so the items must look at the login when clicked and
// not when the sheet was built. Two sign-ins and no other entry show that neither action went on.
TEST_F(UserSheet, SignedOutDialogAndReportOpenTheSignIn)
{
    SwipeMenuUser* s = open(kX);
    host.logged = false;
    s->itemClicked(u"dialogBtn"_s);
    s->itemClicked(u"reportBtn"_s);
    EXPECT_EQ(log, (QStringList{u"signIn"_s, u"signIn"_s}));
}

// Gifts and reports hand a user object to their hooks and so wait for the profile. Opening the
// profile needs just the id and works without it.
TEST_F(UserSheet, ProfileNotYetLoadedItemsThatNeedItDoNothing)
{
    const QString stranger = uid(u"zz"_s); // not pooled: waits for the loader's batch
    SwipeMenuUser* s = open(stranger);
    EXPECT_EQ(s->user(), nullptr);
    s->itemClicked(u"presentsBtn"_s);
    s->itemClicked(u"reportBtn"_s);
    EXPECT_TRUE(log.isEmpty()) << log.join(u',').toStdString();
    s->userGroupClicked();
    EXPECT_EQ(log, QStringList{u"profile:"_s + stranger});
}

// The toggle hook changes my subscriptions, and the star is read back from them: off, on after one
// click, off after the second.
TEST_F(UserSheet, StarTogglesAndFollowsMySubscriptions)
{
    SwipeMenuUser* s = open(kX);
    EXPECT_EQ(s->starGlyph(), SwipeMenuUser::STAR_OFF);
    s->starClicked();
    EXPECT_EQ(s->starGlyph(), SwipeMenuUser::STAR_ON);
    EXPECT_EQ(s->starColour(), u"#ffa400"_s);
    s->starClicked();
    EXPECT_EQ(s->starGlyph(), SwipeMenuUser::STAR_OFF);
    EXPECT_EQ(log, (QStringList{u"toggle:"_s + kX, u"toggle:"_s + kX}));

    // At the subscription limit the add is refused and the star stays off.
    refuseFriend = true;
    s->starClicked();
    EXPECT_EQ(s->starGlyph(), SwipeMenuUser::STAR_OFF);
    EXPECT_EQ(s->starColour(), u"#212121"_s);

    // Signed out: the sign-in, no toggle.
    log.clear();
    host.logged = false;
    s->starClicked();
    EXPECT_EQ(log, QStringList{u"signIn"_s});
}

// The star on my own sheet has a glyph of its own, and the click reaches neither the toggle nor
// the sign-in.
TEST_F(UserSheet, OwnStarIsFixedAndDoesNothing)
{
    SwipeMenuUser* s = open(kMe);
    s->starClicked();
    EXPECT_EQ(s->starGlyph(), SwipeMenuUser::STAR_MINE);
    EXPECT_TRUE(log.isEmpty());
}

// Opens X, Y and X again through the container. The count stays at 2 after the third call because
// the first sheet for X is dropped while the new one goes on top of Y's.
TEST_F(UserSheet, OneSheetPerUserOnTheStack)
{
    SwipeMenuUser::install();
    menu->buildReserve();
    PopUper::showUserMenu(kX);
    frames(SlideAnimation::kFrames + 2);
    // Each sheet shown uses up the reserve, so the delay has to pass before the next one is asked
    // for.
    clock.advance(SwipeMenuContainer::kReserveDelayMs);
    PopUper::showUserMenu(kY);
    frames(SlideAnimation::kFrames + 2);
    clock.advance(SwipeMenuContainer::kReserveDelayMs);
    ASSERT_EQ(stack().size(), 2) << "another user's sheet stacks";
    PopUper::showUserMenu(kX);
    frames(SlideAnimation::kFrames + 2);
    ASSERT_EQ(stack().size(), 2) << "the same user's older sheet is dropped";
    auto* top = qobject_cast<SwipeMenuUser*>(stack().last()->popupItem());
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->userId(), kX);
    EXPECT_EQ(top->user(), x) << "a pooled profile arrives at once";
}

// Setting a new id must clear what belonged to the old one at once, even though the new profile
// has not arrived. Otherwise X's name and presents would show under another id.
TEST_F(UserSheet, ReopeningForAnotherUserDropsTheOlderProfile)
{
    auto* s = new SwipeMenuUser;
    // This sheet is never shown, so it gets the fixture's object as parent, which deletes it.
    s->setParent(&owner);
    s->setUserId(kX);
    ASSERT_EQ(s->user(), x);
    s->setUserId(uid(u"zz"_s));
    EXPECT_EQ(s->user(), nullptr);
    EXPECT_TRUE(s->presentsAr().isEmpty());
    EXPECT_EQ(s->presentsNum(), 0);
}

TEST_F(UserSheet, ABroadcastInAnotherUsersRoomGivesTheVideoStateAndLoadsTheHost)
{
    const UserPtr y = User::make(kY);
    PoolUsers::addUser(y);
    // Y broadcasts under his own id in a room whose id begins with X's. That difference makes X
    // the host to load, and X is already in the pool.
    PostersScreen::broadcastStart(
        QVariantMap{{u"uid"_s, kY}, {u"roomId"_s, QString(kX + u"_1"_s)}, {u"bid"_s, u"b1"_s}});
    ASSERT_NE(PostersScreen::getBroadcast(kY), nullptr);
    SwipeMenuUser* s = open(kY);
    EXPECT_EQ(s->currentState(), SwipeMenuUser::USER_BROADCASTER);
    EXPECT_EQ(s->hostUser(), x);
    EXPECT_EQ(s->getHostUserName(), u"Xena"_s);
    EXPECT_EQ(s->getRoomIcon(), u"\ue869"_s) << "the room is not his own";
    EXPECT_TRUE(s->itemShown(u"call"_s));
    EXPECT_TRUE(s->itemShown(u"callPrivate"_s));
    EXPECT_FALSE(s->itemShown(u"disableCam"_s));

    // The state is decided at opening: the end of the broadcast leaves it.
    PostersScreen::broadcastFinished(kY, {});
    EXPECT_EQ(s->currentState(), SwipeMenuUser::USER_BROADCASTER);
    // The video still leads to Y's broadcast after its end, since the sheet kept its state. This
    // too closes everything before it acts.
    s->videoClicked();
    slide();
    EXPECT_EQ(log, QStringList{u"watch:"_s + kY});
    EXPECT_TRUE(PopUper::popups().isEmpty());
}

} // namespace
