#include "NavFixture.h"
#include "RtmpStandin.h"
#include "TempDir.h"
#include "Wait.h"
#include "module/chat/stickers/PopUpStickers.h"
#include "module/core/Settings.h"
#include "module/economy/shop/PopupBuyVIP.h"
#include "module/economy/shop/PopupShortStore.h"
#include "module/screens/follows/PopupSubscription.h"
#include "module/screens/interim/Placeholders.h"
#include "module/screens/room/RoomsManager.h"
#include "module/session/FMSRequest.h"

#include <functional>

// The shops that PopUper opens are the economy's.
[[maybe_unused]] static const bool kShops = (lumo::PopupShortStore::installMakers(), true);

using namespace lumo;
using zb::standin::RtmpStandin;

namespace {

// Both owners are in kPooled. The two ids differ, so going from R to R2 counts as a change of
// room, while R after R does not.
const QString R = QStringLiteral("c00000000000000000000000000000c1_1_k2j3");
const QString R2 = QStringLiteral("d00000000000000000000000000000d1");
const QString POSTERS = NavigationLogic::POSTERS;
const QString MAIN = NavigationLogic::MAIN_CHAT;
const QString ROOM = NavigationLogic::ROOM;

// The rooms the chats are announced for, null for the catalogue.
using Announced = QList<QVariant>;

// The navigation with the main connection up to the in-process stand-in (or left down).
class Navigation : public NavFixture {
protected:
    void SetUp() override
    {
        NavFixture::SetUp();
        ASSERT_TRUE(standin.listen());
        Settings::FMS_URL = standin.mainUrl();
        Settings::FMS_URL_LIVE = standin.liveUrl();
        FMSRequest::start();
        // This is why the histories expected from this fixture begin with POSTERS.
        ScreenHistory::addToScreenHistory(POSTERS); // the start-up's entry
    }
    bool connectMain()
    {
        // The connection comes up after this call returns, so the result is polled. False means
        // the wait ran out, and callers assert on it.
        FMSRequest::connectFMS();
        return zb::test::waitUntil([] { return FMSRequest::checkConnection(); });
    }
    // The "goInRoom" commands the stand-in has seen, once a later command has arrived.
    Announced announced()
    {
        // Commands arrive asynchronously, so a marker command is sent last and waited for. Once it
        // is in, any "goInRoom" sent earlier on the connection is in the list too, and a missing
        // one is really missing.
        Announced out;
        // With the connection down the marker could not arrive and the wait would fail, so the
        // list is read as it is.
        if (FMSRequest::checkConnection()) {
            // The count is taken before the marker is sent, so an "uncacheUser" from an earlier
            // call cannot end the wait too soon.
            const std::size_t before = standin.calls().size();
            FMSRequest::call(QStringLiteral("uncacheUser"));
            EXPECT_TRUE(zb::test::waitUntil([&] {
                return standin.calls().size() > before &&
                       standin.calls().back().name == QLatin1String("uncacheUser");
            }));
        }
        for (const auto& c : standin.calls()) {
            if (c.name != QLatin1String("goInRoom"))
                continue;
            // This check does not stop the loop, so the next line still has to guard against an
            // empty argument list.
            EXPECT_EQ(c.args.size(), 1u);
            // A null argument becomes an invalid QVariant, which equals NUL in the tables.
            out << (c.args.empty() || c.args[0].isNull() ? QVariant() : c.args[0].toVariant());
        }
        return out;
    }

    zb::test::TempDataDir dataDir;
    RtmpStandin standin;
};

// One row of the table: the steps to run and everything that must hold after them. Location and
// selected are separate because the main chat can be on screen while a room's chat stays selected.
struct LocationCase {
    const char* name;
    bool connected;
    std::function<void()> steps;
    Announced sent;
    QStringList history;
    QString location;
    QString selected;
    int chatClears;
    int unread; // the main chat's unread count after; 5 before
};
// GoogleTest finds this by the argument's type and prints the row's name in place of its raw
// bytes.
void PrintTo(const LocationCase& c, std::ostream* os)
{
    *os << c.name;
}
class Locations : public Navigation, public ::testing::WithParamInterface<LocationCase> {};

// Each row starts at POSTERS with five unread messages, runs its steps and then compares the whole
// state, so a step that should change nothing is checked as strictly as one that should.
TEST_P(Locations, AnnounceTheChatOnceAndRecordTheScreens)
{
    const LocationCase& c = GetParam();
    if (c.connected) {
        ASSERT_TRUE(connectMain());
    }
    // The value must not be zero, or a reset by the catalogue could not be told from no change.
    Settings::unreadMessagesMainChat = 5;
    c.steps();
    // This comes first because, when connected, it waits for the server to catch up; the fault
    // count below then covers the commands the steps sent.
    EXPECT_EQ(announced(), c.sent);
    EXPECT_EQ(standin.catalogueFaultCount(), 0);
    EXPECT_EQ(ScreenHistory::screenHistory(), c.history);
    EXPECT_EQ(NavigationLogic::location(), c.location);
    EXPECT_EQ(NavigationLogic::selectedChat(), c.selected);
    EXPECT_EQ(chatClears, c.chatClears);
    EXPECT_EQ(int(Settings::unreadMessagesMainChat), c.unread) << "the catalogue resets it";
}

// An invalid value stands for the catalogue in the expected announcements, and VR and VR2 stand
// for the two rooms.
const QVariant NUL;
const QVariant VR(R);
const QVariant VR2(R2);

// The catalogue is already the current screen, so no entry is added and nothing is announced, yet
// the unread count still drops from 5 to 0.
void catalogue()
{
    NavigationLogic::openPosersScreen();
}
// Forcing does not add a second POSTERS entry when the catalogue is already the last one.
void forcedCatalogue()
{
    NavigationLogic::openPosersScreen(true);
}
// No room was entered, so the server hears nothing although the history grows to three entries.
void mainChatThenForcedCatalogue()
{
    NavigationLogic::openMainChat();
    NavigationLogic::openPosersScreen(true);
}
// Entering announces R and clears the chat; returning announces null and clears it again, which
// gives two announcements and two clears.
void roomThenCatalogue()
{
    RoomsManager::goInRoom(R);
    NavigationLogic::openPosersScreen();
}
// Showing or entering the room one is already in must not announce it, clear its chat or record it
// a second time.
void roomShownAgain()
{
    RoomsManager::goInRoom(R);
    NavigationLogic::openRoomScreen();
    RoomsManager::goInRoom(R);
}
// The second room replaces the first directly: R2 is announced with no null in between, and the
// unread count stays at 5 because the catalogue is never shown.
void roomToRoom()
{
    RoomsManager::goInRoom(R);
    RoomsManager::goInRoom(R2);
}
// Opening the main chat changes the location but not the selected chat, so the room is neither
// left nor announced anew.
void roomThenMainChat()
{
    RoomsManager::goInRoom(R);
    NavigationLogic::openMainChat();
}
// Coming back adds a second history entry for R, but its chat was kept, so there is still one
// announcement and one clear.
void roomMainChatRoom()
{
    roomThenMainChat();
    RoomsManager::goInRoom(R);
}
// With no room id set the call has no effect: even the unread count stays at 5.
void roomScreenOnly()
{
    NavigationLogic::openRoomScreen();
}
// Run with the connection down: location, history and chat change just as when connected, and
// nothing is sent.
void room()
{
    RoomsManager::goInRoom(R);
}
// Leaving through the room controller ends in the same state as opening the catalogue from the
// room: POSTERS, two clears and no unread messages.
void roomThenLeave()
{
    RoomsManager::goInRoom(R);
    RoomsManager::exitFromRoom();
}

using L = LocationCase;
// Values follow the order of the fields in LocationCase. In RoomThenPosters, {VR, NUL} is what the
// server saw, the list after it is the history, and the final 2 and 0 are the chat clears and the
// unread count. Row names become part of the test names, so they must be unique and hold letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Steps, Locations,
    ::testing::Values(
        L{"PostersOnPosters", true, catalogue, {}, {POSTERS}, POSTERS, POSTERS, 0, 0},
        L{"ForceOnPosters", true, forcedCatalogue, {}, {POSTERS}, POSTERS, POSTERS, 0, 0},
        L{"ForceAfterMainChat",
          true,
          mainChatThenForcedCatalogue,
          {},
          {POSTERS, MAIN, POSTERS},
          POSTERS,
          POSTERS,
          0,
          0},
        L{"RoomThenPosters",
          true,
          roomThenCatalogue,
          {VR, NUL},
          {POSTERS, R, POSTERS},
          POSTERS,
          POSTERS,
          2,
          0},
        L{"RoomShownAgain", true, roomShownAgain, {VR}, {POSTERS, R}, ROOM, R, 1, 5},
        L{"RoomToRoom", true, roomToRoom, {VR, VR2}, {POSTERS, R, R2}, ROOM, R2, 2, 5},
        L{"MainChatKeepsTheRoomsChat",
          true,
          roomThenMainChat,
          {VR},
          {POSTERS, R, MAIN},
          MAIN,
          R,
          1,
          5},
        L{"BackToTheSameRoomFromMainChat",
          true,
          roomMainChatRoom,
          {VR},
          {POSTERS, R, MAIN, R},
          ROOM,
          R,
          1,
          5},
        L{"RoomWithoutIdShowsNothing", true, roomScreenOnly, {}, {POSTERS}, POSTERS, POSTERS, 0, 5},
        L{"RoomWhileDown", false, room, {}, {POSTERS, R}, ROOM, R, 1, 5},
        L{"LeavingWhileDown",
          false,
          roomThenLeave,
          {},
          {POSTERS, R, POSTERS},
          POSTERS,
          POSTERS,
          2,
          0}),
    [](const auto& info) { return std::string(info.param.name); });

// Opening the catalogue from a room leaves the room, and leaving a room opens the catalogue. The
// two paths meet here, and each signal must still fire once.
TEST_F(Navigation, LeavingARoomGoesThroughTheRoomControllerOnce)
{
    ASSERT_TRUE(connectMain());
    RoomsManager::goInRoom(R);
    int left = 0;
    // Both counters are connected after the room is entered, so entering it is not counted.
    QObject::connect(RoomsManager::notifier(), &RoomsManager::roomLeft, &owner, [&] { ++left; });
    int changes = 0;
    QObject::connect(NavigationLogic::notifier(), &NavigationLogic::locationChanged, &owner,
                     [&] { ++changes; });
    NavigationLogic::openPosersScreen();
    EXPECT_EQ(left, 1);
    EXPECT_EQ(changes, 1);
    // The room id must be gone as well, or later calls would still take the user to be in the
    // room.
    EXPECT_TRUE(RoomScreen::roomId().isEmpty());
    EXPECT_EQ(announced(), (Announced{VR, NUL}));
}

// A room controller that leaves the room set must not send the catalogue round in circles.
TEST_F(Navigation, ARoomThatStaysSetEndsTheCatalogueOnce)
{
    RoomsManager::goInRoom(R);
    int calls = 0;
    // The slot runs while the room is being left. Putting the id back makes the room look occupied
    // again, and a catalogue that kept leaving until the id was empty would never end.
    QObject::connect(RoomsManager::notifier(), &RoomsManager::roomLeft, &owner, [&] {
        ++calls;
        RoomScreen::setRoomId(R); // the room comes back while leaving
    });
    NavigationLogic::openPosersScreen();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(NavigationLogic::location(), POSTERS);
}

// ---- the main chat ----

TEST_F(Navigation, MainChatLinesShowOnceOnTheNextFrame)
{
    // Both calls come before a frame passes, so they must share one deferred display of the lines.
    NavigationLogic::openMainChat();
    NavigationLogic::openMainChat();
    EXPECT_TRUE(shownChats.isEmpty());
    // The second frame would bring out a display queued twice.
    nextFrame();
    nextFrame();
    EXPECT_EQ(shownChats, QStringList{MAIN});
    EXPECT_EQ(ScreenHistory::screenHistory(), (QStringList{POSTERS, MAIN}));
}

// ---- dialogs and sheets ----

using Dialogs = NavFixture;

// The maker and the check of the MyPresents row are separate lambdas without captures, so they
// share the owner through this static. It outlives a test, which is why the row resets it first.
UserPtr& presentsOwner()
{
    static UserPtr owner;
    return owner;
}

// Entry and screenName are separate because some sheets have a screen name but write nothing to
// the history. The check runs only when the sheet is really shown.
struct DialogCase {
    const char* name;
    std::function<void()> open;
    QString entry; // empty: none added
    QString screenName;
    bool needsSignIn;
    std::function<void(IPopUp*)> check;
};
void PrintTo(const DialogCase& c, std::ostream* os)
{
    *os << c.name;
}
class DialogTable : public NavFixture,
                    public ::testing::WithParamInterface<std::tuple<DialogCase, bool>> {};

// Each opener runs once for a registered user and once for a guest. Where sign-in is needed, the
// guest gets one login request and no sheet.
TEST_P(DialogTable, RecordedShownOrSignInFirst)
{
    const auto& [c, signedIn] = GetParam();
    signIn(signedIn ? kMe : kGuest);
    PoolUsers::addUser(User::make(kOther));
    // The room's viewers are known, so lists of them fill at once.
    PoolUsers::addUser(signedIn ? My::info() : User::make(kMe));
    // The source must be in place before the opener runs. It knows one room and answers nullopt
    // for others, which keeps "not known" apart from an empty room.
    RoomScreen::setRoomUsersSource([](const QString& room) -> std::optional<QStringList> {
        if (room == QLatin1String("r_1"))
            return QStringList{kMe, kOther};
        return std::nullopt;
    });
    // Setting the id directly, without entering the room, keeps the history empty, so the opener's
    // own entry is all that can appear in it.
    RoomScreen::setRoomId(QStringLiteral("r_1"));
    c.open();
    // This is checked before the refusal is considered: a guest refused at MySubscription still
    // gets its history entry.
    EXPECT_EQ(ScreenHistory::screenHistory(),
              c.entry.isEmpty() ? QStringList{} : QStringList{c.entry});
    const bool refused = c.needsSignIn && !signedIn;
    EXPECT_EQ(nav.logins, refused ? 1 : 0);
    // This has to be fatal, because last() below needs a list that is not empty.
    ASSERT_EQ(PopUper::popups().size(), refused ? 0 : 1);
    if (refused)
        return;
    IPopUp* shown = PopUper::popups().last();
    EXPECT_EQ(shown->screenNameP(), c.screenName);
    if (c.check)
        c.check(shown);
}

// Gives null when the overlay's item is of another type, so the checks test for null before they
// use it.
template <class T> T* as(IPopUp* overlay)
{
    return qobject_cast<T*>(overlay->popupItem());
}

// Seven openers combined with both sign-in states make fourteen tests, named like "Shop_Guest".
INSTANTIATE_TEST_SUITE_P(
    Openers, DialogTable,
    ::testing::Combine(
        ::testing::Values(
            DialogCase{"FindUser", &NavigationLogic::openFindPopup, ScreenHistory::FIND_USER,
                       ScreenHistory::FIND_USER, false,
                       [](IPopUp* p) {
                           ASSERT_NE(as<PopUpFindUser>(p), nullptr);
                           // The finder starts with the whole pool, not a filtered part of it.
                           EXPECT_EQ(as<PopUpFindUser>(p)->usersOb().size(),
                                     PoolUsers::users().size());
                       }},
            DialogCase{"Shop", &NavigationLogic::openShop, ScreenHistory::COINS,
                       ScreenHistory::COINS, false,
                       [](IPopUp* p) {
                           ASSERT_NE(as<PopupShortStore>(p), nullptr);
                           EXPECT_EQ(as<PopupShortStore>(p)->reason(),
                                     QStringLiteral("click-shop-coins"));
                           EXPECT_EQ(as<PopupShortStore>(p)->currentState(),
                                     QStringLiteral("allShop"));
                       }},
            DialogCase{"MyPresents",
                       [] {
                           // The sheet is built above the screens: its maker
                           // is handed the owner.
                           presentsOwner().reset();
                           // The maker is needed only during the call below and is cleared right
                           // after it, so it does not leak into other tests.
                           NavigationLogic::setPresentsMaker([](const UserPtr& owner) -> IPopUp* {
                               presentsOwner() = owner;
                               return new InterimSheet(QStringLiteral("myPresents"));
                           });
                           NavigationLogic::openMyPresents();
                           NavigationLogic::setPresentsMaker({});
                       },
                       {},
                       ScreenHistory::MY_PRESENTS,
                       true,
                       [](IPopUp* p) {
                           ASSERT_NE(as<InterimSheet>(p), nullptr);
                           EXPECT_EQ(presentsOwner(), My::info());
                       }},
            DialogCase{"MySubscription", &NavigationLogic::openMySubscription,
                       ScreenHistory::MY_SUBSCRIPTION, ScreenHistory::MY_SUBSCRIPTION, true,
                       [](IPopUp* p) {
                           ASSERT_NE(as<PopupSubscription>(p), nullptr);
                           EXPECT_EQ(as<PopupSubscription>(p)->currentState(),
                                     PopupSubscription::SUBS);
                       }},
            DialogCase{"Viewers",
                       &NavigationLogic::openViewers,
                       {},
                       ScreenHistory::VIEWERS,
                       false,
                       [](IPopUp* p) {
                           ASSERT_NE(as<PopupSubscription>(p), nullptr);
                           EXPECT_EQ(as<PopupSubscription>(p)->currentState(),
                                     PopupSubscription::IN_ROOM);
                           // The room's viewers, as their records arrive.
                           QStringList ids;
                           // Both lists are sorted before the comparison, since the order of the
                           // viewers is not what is tested.
                           for (const UserPtr& u : as<PopupSubscription>(p)->users())
                               ids << u->iid();
                           ids.sort();
                           QStringList want{kMe, kOther};
                           want.sort();
                           EXPECT_EQ(ids, want);
                       }},
            DialogCase{"StickersOnAPage",
                       [] {
                           PopUpStickers::installOpener();
                           NavigationLogic::openStickers(QStringLiteral("cards"));
                       },
                       {},
                       QStringLiteral("stickers"),
                       false,
                       [](IPopUp* p) {
                           ASSERT_NE(as<PopUpStickers>(p), nullptr);
                           EXPECT_EQ(as<PopUpStickers>(p)->currentType(), QStringLiteral("cards"));
                       }},
            DialogCase{"StickersFirstPage",
                       [] {
                           PopUpStickers::installOpener();
                           NavigationLogic::openStickers();
                       },
                       {},
                       QStringLiteral("stickers"),
                       false,
                       [](IPopUp* p) {
                           ASSERT_NE(as<PopUpStickers>(p), nullptr);
                           // The last page shown, "cats" at start.
                           EXPECT_EQ(as<PopUpStickers>(p)->currentType(),
                                     PopUpStickers::DEFAULT_TYPE);
                       }}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "_SignedIn" : "_Guest");
    });

// An empty uid asks for one's own profile. The sign-in sheet and a shown profile exclude each
// other in the table, but a row may have neither.
struct ProfileCase {
    const char* name;
    QString me; // empty: nobody signed in
    QString uid;
    bool signInSheet;
    QString shown; // the profile's user; empty: none
};
void PrintTo(const ProfileCase& c, std::ostream* os)
{
    *os << c.name;
}
class Profile : public NavFixture, public ::testing::WithParamInterface<ProfileCase> {};

// Sign-in is requested when the profile asked for is one's own and the user is not registered.
// Another guest's id gives neither a sheet nor a profile.
TEST_P(Profile, OwnNeedsARegisteredUserAndGuestsHaveNone)
{
    const ProfileCase& c = GetParam();
    // Skipped for NobodyNoId, so that no user is set at all, which differs from being a guest.
    if (!c.me.isEmpty())
        signIn(c.me);
    PoolUsers::addUser(User::make(kOther));
    NavigationLogic::openProfile(c.uid);
    EXPECT_EQ(nav.logins, c.signInSheet ? 1 : 0);
    // Nothing may be on screen, so the current screen is tested before its item is read.
    auto* profile = PopUper::currentScreen()
                        ? qobject_cast<PopupShortProfile*>(PopUper::currentScreen()->popupItem())
                        : nullptr;
    // Compares both ways: a profile that appears where none is expected fails too.
    ASSERT_EQ(profile != nullptr, !c.shown.isEmpty());
    if (profile) {
        ASSERT_NE(profile->user(), nullptr);
        EXPECT_EQ(profile->user()->iid(), c.shown);
    }
}

// GuestOwnId and GuestAtAnotherGuest both ask for a guest's id, but only the first is the user's
// own, so only it leads to sign-in.
INSTANTIATE_TEST_SUITE_P(
    Cases, Profile,
    ::testing::Values(ProfileCase{"RegisteredNoId", kMe, {}, false, kMe},
                      ProfileCase{"RegisteredOwnId", kMe, kMe, false, kMe},
                      ProfileCase{"RegisteredOther", kMe, kOther, false, kOther},
                      ProfileCase{"RegisteredAtGuest", kMe, kGuest, false, {}},
                      ProfileCase{"GuestNoId", kGuest, {}, true, {}},
                      ProfileCase{"GuestOwnId", kGuest, kGuest, true, {}},
                      ProfileCase{"GuestAtAnotherGuest", kGuest, QStringLiteral("g9"), false, {}},
                      ProfileCase{"GuestAtRegistered", kGuest, kOther, false, kOther},
                      ProfileCase{"NobodyNoId", {}, {}, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
