/*
 * Feeds presence updates to Online and checks who counts as online afterwards. A feed maps a room
 * to a list whose head is the viewer count and whose remaining entries are user ids. One call to
 * newUpdateOnlineUsers() replaces the online list, sets the flag on pooled records, moves the
 * server clock and emits a PresenceUpdate, which the fixture collects. Tests then compare that
 * update with what Online and the records say.
 */
#include "ModelsFixture.h"

using namespace lumo;
using lumo::test::ModelsTest;
using lumo::test::registeredId;

namespace {

// Collects the emitted updates in order, so updates[0] belongs to the first feed of a test.
class OnlineTest : public ModelsTest {
protected:
    OnlineTest()
    {
        PoolUsers::start();
        // The notifier is its own receiver here, so nothing ends this connection when the fixture
        // goes. The destructor has to do it, or a later signal would write into a destroyed list.
        QObject::connect(Online::notifier(), &OnlineNotifier::presenceUpdated, Online::notifier(),
                         [this](const PresenceUpdate& u) { updates.append(u); });
    }
    // Called without arguments, this drops every connection made from the notifier's signals, not
    // just the fixture's own.
    ~OnlineTest() override { Online::notifier()->disconnect(); }

    // Builds a feed from pairs of room and list; a room named twice would keep the last list.
    static QVariantMap rooms(std::initializer_list<std::pair<QString, QVariantList>> entries)
    {
        QVariantMap m;
        for (const auto& [k, v] : entries)
            m.insert(k, v);
        return m;
    }

    QList<PresenceUpdate> updates;
    const QString u1 = registeredId('a', 1), u2 = registeredId('a', 2),
                  room = QStringLiteral("room1");
};

TEST_F(OnlineTest, RoomListGivesCountAndOnlineIds)
{
    // The count is 3 but only two ids follow: viewers are taken from the head of the list and not
    // counted from the ids.
    Online::newUpdateOnlineUsers(rooms({{room, {3, u1, u2}}}), 5e12, 40, {});
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates[0].viewers.value(room), 3);
    EXPECT_EQ(updates[0].allRoomsVsUsersID.value(room), (QStringList{u1, u2}));
    EXPECT_EQ(updates[0].totalCount, 40);
    EXPECT_TRUE(Online::check(u1));
    EXPECT_TRUE(Online::check(u2));
    EXPECT_EQ(Server::time(), 5e12);
}

TEST_F(OnlineTest, InvisibleUsersNeverCountAsOnline)
{
    buffs.invisible.insert(u2);
    Online::newUpdateOnlineUsers(rooms({{room, {3, u1, u2}}}), 0, 0, {});
    EXPECT_EQ(updates[0].allRoomsVsUsersID.value(room), QStringList{u1});
    EXPECT_TRUE(Online::check(u1));
    EXPECT_FALSE(Online::check(u2));
    // Adding an invisible user directly is refused as well, so the rule does not depend on the
    // feed.
    Online::addOnline(u2);
    EXPECT_FALSE(Online::check(u2));
}

TEST_F(OnlineTest, OwnRoomViewersIncludeInvisibleButNeverTheCount)
{
    const QString me = registeredId('m'), w1 = registeredId('w', 1), w2 = registeredId('w', 2);
    My::setInfo(User::make(me));
    buffs.invisible.insert(w2);
    // The room carries the signed-in user's own id, which makes its ids the own viewers. Here the
    // invisible w2 stays in the list, unlike in the room lists of other users.
    Online::newUpdateOnlineUsers(rooms({{me, {2, w1, w2}}}), 0, 0, {});
    EXPECT_EQ(updates[0].myViewers, (QStringList{w1, w2}));
}

TEST_F(OnlineTest, UpdateWithoutRoomsTakesEveryoneOfflineButTheSignedInUser)
{
    const UserPtr pooled = User::make(u1);
    PoolUsers::addUser(pooled);
    Online::newUpdateOnlineUsers(rooms({{room, {1, u1}}}), 0, 0, {});
    EXPECT_TRUE(pooled->online());
    const UserPtr me = User::make(registeredId('m'));
    My::setInfo(me);

    // This feed names no users at all, so the pooled record goes offline. The signed-in user stays
    // online without being in the online list.
    Online::newUpdateOnlineUsers(rooms({{QStringLiteral("main"), {0}}}), 0, 0, {});
    EXPECT_TRUE(Online::onlineList().isEmpty());
    EXPECT_FALSE(pooled->online());
    EXPECT_TRUE(me->online());
    EXPECT_EQ(updates.last().viewers.value(QStringLiteral("main")), 0);
}

TEST_F(OnlineTest, AnIdInSeveralRoomsIsOnlineOnceAndSingleIdsComeAndGo)
{
    // The same id arrives from two rooms and must appear once in the online list.
    Online::newUpdateOnlineUsers(rooms({{room, {2, u1}}, {QStringLiteral("room2"), {1, u1}}}), 0, 0,
                                 {});
    EXPECT_EQ(Online::onlineList().size(), 1);
    const UserPtr u = User::make(u2);
    PoolUsers::addUser(u);
    // Single changes reach the pooled record's flag directly, without waiting for the next feed.
    Online::addOnline(u2);
    EXPECT_TRUE(u->online());
    Online::offline(u2);
    EXPECT_FALSE(u->online());
    EXPECT_FALSE(Online::check(u2));
}

TEST_F(OnlineTest, AddAllCamsRunsOnTheFirstUpdateOnly)
{
    int runs = 0;
    Online::setAddAllCams([&] { ++runs; });
    EXPECT_FALSE(Online::firstLoaded());
    // An empty feed is enough to count as the first update.
    Online::newUpdateOnlineUsers({}, 0, 0, {});
    EXPECT_TRUE(Online::firstLoaded());
    EXPECT_TRUE(updates[0].first);
    // A callback set after the first update runs neither now nor on the next one, so the total
    // stays at 1.
    Online::setAddAllCams([&] { ++runs; });
    Online::newUpdateOnlineUsers({}, 0, 0, {});
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(updates[1].first);
}

TEST_F(OnlineTest, WrongTypedRoomsAndEntriesAreSkipped)
{
    // A head that is not a number gives a count of 0, and the number and the map among the ids are
    // dropped while u1 and u2 keep their order.
    QVariantMap feed = rooms({{room, {QStringLiteral("three"), u1, 42, QVariantMap{}, u2}}});
    feed.insert(QStringLiteral("broken"), QStringLiteral("not a list"));
    feed.insert(QStringLiteral("empty"), QVariantList{});
    Online::newUpdateOnlineUsers(feed, 0, 0, {});
    EXPECT_EQ(updates[0].viewers.value(room), 0);
    EXPECT_EQ(updates[0].allRoomsVsUsersID.value(room), (QStringList{u1, u2}));
    EXPECT_FALSE(updates[0].viewers.contains(QStringLiteral("broken")));
    // The default of -1 tells a room that is present with count 0 from one that was left out, as
    // "broken" is.
    EXPECT_EQ(updates[0].viewers.value(QStringLiteral("empty"), -1), 0);
    EXPECT_EQ(Online::onlineList().size(), 2);
}

} // namespace
