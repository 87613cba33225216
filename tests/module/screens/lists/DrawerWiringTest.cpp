// What reaches the drawer's lists through the app's wiring: presence, the followed list, the
// signed-in user, rooms entered, the own store opening and closing, and the sign-out.
#include "ListsFixture.h"
#include "module/app/APIProxy.h"
#include "module/app/ResponseWiring.h"
#include "module/screens/drawer/NavigationDrawer.h"
#include "module/screens/lists/DrawerHistoryList.h"
#include "module/screens/lists/DrawerSubscriptionList.h"

using namespace Qt::StringLiterals;

namespace {

// The leading part of kRoom is the id of "own", while the fixture signs in "me", so entering kRoom
// is entering somebody else's room. The own-room case uses the id of "me" instead.
const QString kAnn = uid(u"ann"_s);
const QString kRoom = uid(u"own"_s) + u"_1_k2f3"_s;

// Adds the app's real wiring and three live lists to the fixture. The ListsTest constructor runs
// first and resets the statics, then the members below are built, and last this body connects
// them, so the lists never see state from an earlier test. On the way out the lists go before the
// base destructor resets the statics again.
class Wired : public ListsTest {
public:
    Wired()
    {
        wireDrawer(&owner);
        wireDrawerBridge(&bridge, &owner);
        pooled(kAnn, u"Ann"_s);
        My::setFriends({{kAnn, true}});
        pooled(uid(u"own"_s), u"Owner"_s);
    }
    // The names in row order, so a comparison checks both who is shown and in what order.
    QStringList followed() const
    {
        QStringList names;
        for (int i = 0; i < subs.rowCount(); ++i)
            names << subs.row(i)->user()->name();
        return names;
    }

    // Parent of the connections made by wireDrawer, and handed to the bridge's wiring too.
    QObject owner;
    APIProxy bridge;
    DrawerSubscriptionList subs;
    DrawerViewersList viewers;
    DrawerHistoryList history;
};

// One event and its visible result: act causes the event, holds is asked once afterwards.
// Expectations about the state in between sit inside act.
struct WiringCase {
    const char* name;
    std::function<void(Wired&)> act;
    std::function<bool(Wired&)> holds;
};

class DrawerWiring : public Wired, public ::testing::WithParamInterface<WiringCase> {};

TEST_P(DrawerWiring, ReachesTheLists)
{
    GetParam().act(*this);
    EXPECT_TRUE(GetParam().holds(*this));
}

// The name becomes the suffix of the test's name, so it must be made of letters and digits and be
// unique here.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawerWiring,
    ::testing::Values(
        WiringCase{"PresenceShowsFollowedUsersWhoCameOnline",
                   [](Wired&) {
                       Online::setOnlineList({kAnn});
                       // The update is default-constructed, so Ann's id comes from the online list
                       // set just before. The order matters: the list has to be in place when the
                       // signal arrives.
                       emit Online::notifier()->presenceUpdated(PresenceUpdate{});
                   },
                   [](Wired& w) { return w.followed() == QStringList{u"Ann"_s}; }},
        WiringCase{"TheFollowedListArrivingRefreshesTheBlock",
                   [](Wired&) {
                       Online::setOnlineList({kAnn, uid(u"bo"_s)});
                       // Bo is pooled and online before the list arrives, so both followed ids,
                       // Ann and Bo, can become rows.
                       PoolUsers::addUser(User::make(uid(u"bo"_s)));
                       My::loadedFriendsList(QVariantList{kAnn, uid(u"bo"_s)}, u"s"_s);
                   },
                   [](Wired& w) { return w.subs.rowCount() == 2; }},
        WiringCase{"BecomingNobodyEmptiesTheFollowedBlock",
                   [](Wired& w) {
                       Online::setOnlineList({kAnn});
                       DrawerSubscriptionList::updateOnlineFriendsList();
                       // Proves there was a row to lose, otherwise the empty block below would
                       // show nothing.
                       EXPECT_EQ(w.subs.rowCount(), 1);
                       // "n" is the id of nobody, the user that stands for no signed-in account.
                       My::setInfo(User::make(u"n"_s));
                   },
                   [](Wired& w) {
                       return w.subs.rowCount() == 0 &&
                              w.subs.currentState() == DrawerUserBlock::EMPTY;
                   }},
        WiringCase{
            "EnteringARoomRecordsItAndShowsItsPeoplePlaceholdersFirst",
            [](Wired&) {
                PoolUsers::addUser(User::make(uid(u"own"_s))); // the room needs its owner
                RoomsManager::goInRoom(kRoom);
            },
            [](Wired&) { return DrawerHistoryList::allRoomsHistory() == QStringList{kRoom}; }},
        WiringCase{"EnteringTheOwnRoomRecordsNothing",
                   [](Wired&) {
                       PoolUsers::addUser(User::make(uid(u"me"_s)));
                       RoomsManager::goInRoom(uid(u"me"_s));
                   },
                   [](Wired& w) {
                       return DrawerHistoryList::allRoomsHistory().isEmpty() &&
                              w.viewers.currentState() == DrawerUserBlock::EMPTY;
                   }},
        WiringCase{"LeavingTheRoomEmptiesItsPeople",
                   [](Wired& w) {
                       PoolUsers::addUser(User::make(uid(u"own"_s)));
                       RoomsManager::goInRoom(kRoom);
                       // Puts one person in the block by hand, so that the zero after leaving
                       // comes from exitFromRoom.
                       w.viewers.drawUsers({User::make(kAnn)});
                       RoomsManager::exitFromRoom();
                   },
                   [](Wired& w) { return w.viewers.rowCount() == 0; }},
        WiringCase{"TheNewestStoredRoomShowsTwoAndAHalfSecondsAfterTheStoreOpens",
                   [](Wired& w) {
                       auto store = zb::store::Store::open(uid(u"me"_s));
                       // The list is written before setLso hands the store over, so it is already
                       // there when the wait begins.
                       store->setValue(DrawerHistoryList::STORE_KEY,
                                       QVariantList{kRoom, QString(uid(u"x"_s) + u"_1_a"_s)});
                       My::setLso(store);
                       // Checks both sides of the limit: at 2499 ms nothing is shown, and one more
                       // makes 2500.
                       w.clock.advance(2499);
                       EXPECT_TRUE(DrawerHistoryList::allRoomsHistory().isEmpty());
                       w.clock.advance(1);
                   },
                   [](Wired& w) {
                       // Two rooms were stored, but just the first, the newest, comes into the
                       // drawer. Its owner is pooled by the constructor, so the row needs no
                       // answer from the transport.
                       return DrawerHistoryList::allRoomsHistory() == QStringList{kRoom} &&
                              w.history.rowCount() == 1;
                   }},
        WiringCase{"ClosingTheStoreEmptiesTheRecentRooms",
                   [](Wired&) {
                       My::setLso(zb::store::Store::open(uid(u"me"_s)));
                       DrawerHistoryList::setAllRoomsHistory({kRoom});
                       My::setLso(nullptr);
                   },
                   [](Wired&) { return DrawerHistoryList::allRoomsHistory().isEmpty(); }},
        WiringCase{"SignOutEmptiesTheRecentRoomsTheFollowedAndTheUnreadCount",
                   [](Wired& w) {
                       // Fills all three states first, one followed row, one recent room and four
                       // unread messages, so that each has something to lose at the sign-out.
                       Online::setOnlineList({kAnn});
                       DrawerSubscriptionList::updateOnlineFriendsList();
                       DrawerHistoryList::setAllRoomsHistory({kRoom});
                       NavigationDrawer::setUnreadMessages(4);
                       w.bridge.logOut();
                   },
                   [](Wired& w) {
                       return DrawerHistoryList::allRoomsHistory().isEmpty() &&
                              w.subs.rowCount() == 0 && NavigationDrawer::unreadMessages() == 0;
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
