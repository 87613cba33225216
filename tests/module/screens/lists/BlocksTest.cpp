// The drawer's people blocks: who the followed-users and viewers blocks show, in which order
// and with which count, what their rows and headers do when tapped, and that an answer older
// than the block's newest request never repaints it.
#include "ListsFixture.h"
#include "module/screens/lists/DrawerSubscriptionList.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One followed user of a case.
struct Followed {
    // Turned into the id by uid() and also used as the name. The text is not copied, so it must
    // outlive the parameter list.
    const char* tag;
    // Decides the order among users who are alike in being live or not; the higher value comes
    // first.
    int experience;
    bool online;
    bool live = false;
    // Keeps the user out of the rows even when online and live.
    bool invisible = false;
};

struct FollowedCase {
    const char* name;
    std::vector<Followed> followed;
    // What My reports as the number of followed users. It is set apart from `followed` because the
    // header shows this number and not the number of rows.
    int friendsCount;
    const char* state;
    const char* count;
    QStringList shown; // tags, in row order
    QStringList liveRows;
};

class FollowedBlock : public ListsTest, public ::testing::WithParamInterface<FollowedCase> {};

// All users of a case are put in the pool first, so the block can draw them in one go and no
// answer from the transport is needed.
TEST_P(FollowedBlock, ShowsOnlineFollowedUsersBroadcastersFirst)
{
    const FollowedCase& c = GetParam();
    QVariantMap friends;
    QSet<QString> online;
    for (const Followed& f : c.followed) {
        const QString id = uid(QLatin1String(f.tag));
        pooled(id, QLatin1String(f.tag), f.experience);
        friends.insert(id, true);
        if (f.online)
            online.insert(id);
        if (f.live)
            live(id);
        if (f.invisible)
            invisible(id);
    }
    My::setFriends(friends);
    My::setFriendsCount(c.friendsCount);
    Online::setOnlineList(online);

    // The block must exist before the update: updateOnlineFriendsList() is static and receives no
    // block, so it has to find this one by itself.
    DrawerSubscriptionList block;
    // Rows of an earlier drawing are reused or removed, never left over.
    block.drawUsers({pooled(uid(QStringLiteral("old1")), QStringLiteral("old1")),
                     pooled(uid(QStringLiteral("old2")), QStringLiteral("old2"))});
    DrawerSubscriptionList::updateOnlineFriendsList();

    EXPECT_EQ(block.currentState(), QLatin1String(c.state));
    EXPECT_EQ(block.specialText(), QLatin1String(c.count));
    const auto ids = [](const QStringList& tags) {
        QStringList all;
        for (const QString& t : tags)
            all << uid(t);
        return all;
    };
    QStringList shown, liveRows;
    for (int i = 0; i < block.rowCount(); ++i) {
        shown << block.row(i)->user()->iid();
        // Live rows are collected apart from the order, so a broadcaster in the right place but
        // drawn as a normal row still fails.
        if (block.row(i)->currentState() == DrawerItemSubscription::BROADCASTER)
            liveRows << block.row(i)->user()->iid();
    }
    EXPECT_EQ(shown, ids(c.shown));
    EXPECT_EQ(liveRows, ids(c.liveRows));
}

// In the first case g and f are live and lead, g with 20 before f with 10; a, b and c fill the
// five rows, and d and e drop out although they have more experience than the live two. The header
// still says 7. In the second case a is live and c has the most experience, yet both are invisible
// and b stands alone under a count of 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, FollowedBlock,
    ::testing::Values(
        FollowedCase{"SevenOnlineTwoLiveWithLittleExperience",
                     {{"a", 900, true},
                      {"b", 800, true},
                      {"c", 700, true},
                      {"d", 600, true},
                      {"e", 500, true},
                      {"f", 10, true, true},
                      {"g", 20, true, true}},
                     7,
                     "normal",
                     "7",
                     {u"g"_s, u"f"_s, u"a"_s, u"b"_s, u"c"_s},
                     {u"g"_s, u"f"_s}},
        FollowedCase{"InvisibleCardHolderNeverShows",
                     {{"a", 100, true, true, true}, {"b", 50, true}, {"c", 900, true, false, true}},
                     3,
                     "normal",
                     "3",
                     {u"b"_s},
                     {}},
        FollowedCase{"FortyFollowedThreeOnlineCountsForty",
                     [] {
                         // Users 1, 14 and 27 are online, as i % 13 == 1 holds for no other index
                         // below 40. Experience equals the index, so the rows read 27, 14, 1.
                         std::vector<Followed> all;
                         // Static, because the cases keep bare pointers into these strings. The
                         // vector is also filled before any c_str() is taken: growing it would
                         // move the strings and could leave earlier pointers behind.
                         static const std::vector<std::string> tags = [] {
                             std::vector<std::string> t;
                             for (int i = 0; i < 40; ++i)
                                 t.push_back("f" + std::to_string(i));
                             return t;
                         }();
                         for (int i = 0; i < 40; ++i)
                             all.push_back({tags[size_t(i)].c_str(), i, i % 13 == 1});
                         return all;
                     }(),
                     40,
                     "normal",
                     "40",
                     {u"f27"_s, u"f14"_s, u"f1"_s},
                     {}},
        FollowedCase{"NobodyOnlineEmptiesTheBlock",
                     {{"a", 1, false}, {"b", 2, false}},
                     2,
                     "empty",
                     "",
                     {},
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Both ids are followed and online, but one has no profile. The block must ask for that one alone
// and, when the reply comes back empty, still draw the user it knows.
TEST_F(ListsTest, FollowedIdsWhoseProfilesNeverArriveAreLeftOut)
{
    const QString known = uid(QStringLiteral("k")), unknown = uid(QStringLiteral("x"));
    pooled(known, QStringLiteral("k"));
    My::setFriends({{known, true}, {unknown, true}});
    Online::setOnlineList({known, unknown});
    DrawerSubscriptionList block;
    DrawerSubscriptionList::updateOnlineFriendsList();
    UserLoader::sendBatch();
    ASSERT_EQ(transport.batches.size(), 1);
    EXPECT_EQ(transport.batches[0].ids, QStringList{unknown});
    transport.answer(0, QVariantMap{}); // the service knows nobody of that id
    ASSERT_EQ(block.rowCount(), 1);
    EXPECT_EQ(block.row(0)->user()->iid(), known);
}

// ---- The viewers block

struct ViewersCase {
    const char* name;
    // Either the plain id of the owner or, for a private room, a longer text that starts with the
    // owner and ends with the companions, separated by commas.
    QString roomId;
    QStringList entry; // the room's entry in the online data
    const char* state;
    // Compared in the normal state only; the empty cases leave it blank.
    const char* count;
    QStringList shown; // ids in row order
};

const QString kMe = uid(QStringLiteral("me"));
const QString kOwner = uid(QStringLiteral("own"));

// Numbered ids in a fixed order: people(2, "c") gives those of c0 and c1. Different prefixes keep
// groups of one case apart.
QStringList people(int n, const char* prefix = "v")
{
    QStringList ids;
    for (int i = 0; i < n; ++i)
        ids << uid(QLatin1String(prefix) + QString::number(i));
    return ids;
}

class ViewersBlock : public ListsTest, public ::testing::WithParamInterface<ViewersCase> {};

// The entry holds everybody in the room, the owner and the user included. The block has to take
// these two out, count the rest and show at most five of them.
TEST_P(ViewersBlock, ShowsTheOtherPeopleOfTheRoom)
{
    const ViewersCase& c = GetParam();
    // Experience rises with the id's number, so order by experience reverses the entry.
    int experience = 0;
    // The user's own id is not pooled here, which matters for the case that lists it twice: the
    // occurrence that stays in has no profile from this loop.
    for (const QString& id : c.entry)
        if (id != kMe)
            pooled(id, id, ++experience * 10);
    QHash<QString, QStringList> online{{c.roomId, c.entry}};
    // value() gives an empty list for a room without an entry, so this source never answers with
    // nullopt.
    RoomScreen::setRoomUsersSource([&online](const QString& room) -> std::optional<QStringList> {
        return online.value(room);
    });
    // The room is set before usersInRoom(true), which is given no id of its own.
    RoomScreen::setRoomId(c.roomId);

    DrawerViewersList block;
    DrawerViewersList::usersInRoom(true);

    EXPECT_EQ(block.currentState(), QLatin1String(c.state));
    if (QLatin1String(c.state) == QLatin1String("normal")) {
        EXPECT_EQ(block.specialText(), QLatin1String(c.count));
    }
    QStringList shown;
    // Rows still without a user are passed over, so `shown` lists filled rows and may be shorter
    // than the count in the header.
    for (int i = 0; i < block.rowCount(); ++i)
        if (block.row(i)->user())
            shown << block.row(i)->user()->iid();
    EXPECT_EQ(shown, c.shown);
    // The online data itself keeps every id: the block worked on a copy.
    EXPECT_EQ(online.value(c.roomId), c.entry);
}

// Works on its own copy of the list, so the expected ids can be passed in directly.
QStringList reversed(QStringList l)
{
    std::reverse(l.begin(), l.end());
    return l;
}

// With twelve others the first five of the entry are taken before sorting: v0 to v4 appear as v4
// to v0, although v11 has the most experience. In the private room the entry minus owner and user
// leaves c0, c1 and x0, hence the count of 3, but x0 is not named in the room id and gets no row.
// With the user listed twice, one occurrence and the owner go, and the other is still counted as
// 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewersBlock,
    ::testing::Values(ViewersCase{"OwnRoomWithNobodyElseIsEmpty", kMe, {kMe}, "empty", "", {}},
                      ViewersCase{"NoEntryForTheRoomIsEmpty", kOwner, {}, "empty", "", {}},
                      ViewersCase{"TwelveOthersCountTwelveAndShowTheFirstFiveByExperience", kOwner,
                                  QStringList{kOwner, kMe} + people(12), "normal", "12",
                                  reversed(people(12).mid(0, 5))},
                      ViewersCase{"PrivateRoomShowsOnlyItsCompanionsNeverTheUser",
                                  kOwner + QStringLiteral("_0_k2f3_") + kMe + u',' +
                                      people(2, "c").join(u','),
                                  QStringList{kOwner, kMe} + people(2, "c") + people(1, "x"),
                                  "normal", "3", reversed(people(2, "c"))},
                      ViewersCase{"EntryWithoutTheOwnerRemovesOnlyTheUser", kOwner,
                                  QStringList{kMe} + people(2), "normal", "2", reversed(people(2))},
                      ViewersCase{"EntryWithTheUserTwiceRemovesOneOccurrence",
                                  kOwner,
                                  QStringList{kMe, kOwner, kMe},
                                  "normal",
                                  "1",
                                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListsTest, EnteringShowsPlaceholdersThatFillAndLeavingEmpties)
{
    const QStringList others = people(7);
    // None of these users is pooled, so the rows have to start as placeholders. The owner stands
    // in the entry as well and must not be counted: 8 ids give a header of 7.
    RoomScreen::setRoomUsersSource(
        [&](const QString&) -> std::optional<QStringList> { return QStringList{kOwner} + others; });
    RoomScreen::setRoomId(kOwner);
    DrawerViewersList block;
    DrawerViewersList::usersInRoom(true);

    ASSERT_EQ(block.rowCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(block.row(i)->user(), nullptr);
        EXPECT_EQ(block.row(i)->currentState(), DrawerItemSubscription::EMPTY);
    }
    EXPECT_EQ(block.specialText(), QStringLiteral("7"));
    // Kept to compare the address later: filling a row must change the row in place, not build a
    // new one.
    DrawerItemSubscription* first = block.row(0);

    UserLoader::sendBatch();
    ASSERT_EQ(transport.batches.size(), 1);
    EXPECT_EQ(transport.batches[0].ids, others.mid(0, 5)) << "only five profiles are loaded";
    QVariantMap reply;
    // Experience rises with i, so the fifth user moves to the top when the profiles arrive, and
    // row 0 changes from a placeholder to others[4].
    for (int i = 0; i < 5; ++i)
        reply.insert(others[i], profile(u"Viewer"_s + QString::number(i), i));
    transport.answer(0, reply);
    ASSERT_EQ(block.rowCount(), 5);
    EXPECT_EQ(block.row(0), first) << "the rows are reused";
    EXPECT_EQ(block.row(0)->user()->iid(), others[4]);
    EXPECT_EQ(block.row(0)->currentState(), DrawerItemSubscription::NORMAL);

    // The room is cleared first, then the block is told that the user has left; rows and state
    // must both fall back to empty.
    RoomScreen::setRoomId({});
    DrawerViewersList::usersInRoom(false);
    EXPECT_EQ(block.rowCount(), 0);
    EXPECT_EQ(block.currentState(), DrawerUserBlock::EMPTY);
}

// ---- Answers that arrive late

TEST_F(ListsTest, AFollowedListAnswerOlderThanTheNewestRequestIsDropped)
{
    // Neither user is pooled, so each update has to send a request, and the two replies can be
    // given in any order.
    const QString a = uid(QStringLiteral("a")), b = uid(QStringLiteral("b"));
    My::setFriends({{a, true}, {b, true}});
    DrawerSubscriptionList block;
    Online::setOnlineList({a});
    DrawerSubscriptionList::updateOnlineFriendsList();
    // Sent before the next update, so that the two requests become separate batches. Collected
    // together they would share one reply and could not overtake each other.
    UserLoader::sendBatch();
    Online::setOnlineList({b});
    DrawerSubscriptionList::updateOnlineFriendsList();
    UserLoader::sendBatch();
    ASSERT_EQ(transport.batches.size(), 2);

    // The newer request is answered first. If the block simply took every answer as it came, the
    // older one would follow and leave Ada in the row instead of Bea.
    transport.answer(1, QVariantMap{{b, profile(QStringLiteral("Bea"))}});
    transport.answer(0, QVariantMap{{a, profile(QStringLiteral("Ada"))}});
    ASSERT_EQ(block.rowCount(), 1);
    EXPECT_EQ(block.row(0)->user()->name(), QStringLiteral("Bea"));
}

TEST_F(ListsTest, AViewersAnswerForARoomLeftIsDropped)
{
    const QString x = uid(QStringLiteral("x")), y = uid(QStringLiteral("y"));
    const QString roomA = uid(QStringLiteral("ra")), roomB = uid(QStringLiteral("rb"));
    // Each room has one viewer of its own, so the name in the row tells which room's answer was
    // drawn.
    RoomScreen::setRoomUsersSource([&](const QString& room) -> std::optional<QStringList> {
        return room == roomA ? QStringList{x} : QStringList{y};
    });
    DrawerViewersList block;
    RoomScreen::setRoomId(roomA);
    DrawerViewersList::usersInRoom(true);
    UserLoader::sendBatch();
    RoomScreen::setRoomId(roomB);
    DrawerViewersList::usersInRoom(true);
    UserLoader::sendBatch();
    ASSERT_EQ(transport.batches.size(), 2);

    // The answer for roomB, where the user is now, comes first. The late one for roomA must not
    // replace it, even though the block is still showing a room.
    transport.answer(1, QVariantMap{{y, profile(QStringLiteral("Yan"))}});
    transport.answer(0, QVariantMap{{x, profile(QStringLiteral("Xia"))}});
    ASSERT_EQ(block.rowCount(), 1);
    EXPECT_EQ(block.row(0)->user()->name(), QStringLiteral("Yan"));
}

// ---- Taps

struct TapCase {
    const char* name;
    // Receives the fixture as well, for the case that has to move the clock between two taps.
    std::function<void(ListsTest&, DrawerSubscriptionList&, DrawerViewersList&)> tap;
    QStringList atOnce;
    // What is added to `atOnce` when the delay ends, not the whole record. Empty when the tap must
    // open nothing.
    QStringList after300;
};

class Taps : public ListsTest, public ::testing::WithParamInterface<TapCase> {};

// A tap acts in two stages: the drawer reacts at once, and the menu or screen opens 300 ms later.
// Both stages are read from `actions`, which grows in the order things happen.
TEST_P(Taps, ActAtOnceAndThreeHundredMsLater)
{
    auto subs = std::make_unique<DrawerSubscriptionList>();
    auto viewers = std::make_unique<DrawerViewersList>();
    subs->drawUsers({pooled(uid(QStringLiteral("ann")), QStringLiteral("Ann")),
                     pooled(uid(QStringLiteral("bob")), QStringLiteral("Bob"))});
    // Bob goes live after the rows are drawn, so validating() is needed to bring his row up to
    // date. It leaves the order alone: he is still row 1 when the camera case taps it.
    live(uid(QStringLiteral("bob")));
    subs->validating();
    // Two null users, which the block draws as placeholder rows for the case that taps one.
    viewers->drawUsers(QList<UserPtr>(2), true);

    GetParam().tap(*this, *subs, *viewers);
    EXPECT_EQ(actions, GetParam().atOnce);
    // Stops one millisecond short of the delay, so the next step of 1 pins it to exactly 300. When
    // a case taps twice, the time runs from the second tap: the first, 200 ms older, would have
    // shown up within these 299.
    clock.advance(299);
    EXPECT_EQ(actions, GetParam().atOnce);
    clock.advance(1);
    EXPECT_EQ(actions, GetParam().atOnce + GetParam().after300);
    clock.advance(1000);
    EXPECT_EQ(actions, GetParam().atOnce + GetParam().after300) << "an action runs once";
}

// The same ids as the rows drawn in the test body, so the expected texts can name them.
const QString kAnn = uid(QStringLiteral("ann"));
const QString kBob = uid(QStringLiteral("bob"));

// Every tap slides the drawer, even one on a row without a real user. The camera button and the
// two headers also record "closeAll" at once, while the user menu opens without it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Taps,
    ::testing::Values(
        TapCase{"RowOpensTheUserMenu",
                [](ListsTest&, DrawerSubscriptionList& s, DrawerViewersList&) { s.row(0)->tap(); },
                {u"slide"_s},
                {u"menu "_s + kAnn}},
        TapCase{"PlaceholderRowOpensNothing",
                [](ListsTest&, DrawerSubscriptionList&, DrawerViewersList& v) { v.row(0)->tap(); },
                {u"slide"_s},
                {}},
        TapCase{"NobodyRowOpensNothing",
                [](ListsTest&, DrawerSubscriptionList& s, DrawerViewersList&) {
                    // Puts a user with the id "n" in Ann's row. The row has a user, unlike a
                    // placeholder, and must still open no menu.
                    s.row(0)->setUser(User::make(QStringLiteral("n")));
                    s.row(0)->tap();
                },
                {u"slide"_s},
                {}},
        TapCase{"CameraButtonEntersTheBroadcastInsteadOfTheMenu",
                [](ListsTest&, DrawerSubscriptionList& s, DrawerViewersList&) {
                    s.row(1)->cameraTap();
                },
                {u"slide"_s, u"closeAll"_s},
                {u"broadcast "_s + kBob}},
        TapCase{"ANewerTapReplacesThePendingOne",
                [](ListsTest& t, DrawerSubscriptionList& s, DrawerViewersList&) {
                    s.row(0)->tap();
                    // Leaves the first tap 100 ms short of its action when the second one arrives
                    // and takes its place.
                    t.clock.advance(200);
                    s.row(1)->tap();
                },
                {u"slide"_s, u"slide"_s},
                {u"menu "_s + kBob}},
        TapCase{"FollowedHeaderOpensTheOwnSubscriptions",
                [](ListsTest&, DrawerSubscriptionList& s, DrawerViewersList&) { s.headerTap(); },
                {u"slide"_s, u"closeAll"_s},
                {u"subscriptions"_s}},
        TapCase{"ViewersHeaderOpensTheRoomsViewers",
                [](ListsTest&, DrawerSubscriptionList&, DrawerViewersList& v) { v.headerTap(); },
                {u"slide"_s, u"closeAll"_s},
                {u"viewers"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

// The block is destroyed while its action is still waiting. The action must be dropped with it, or
// it would run on an object that is gone; the slide was recorded before and stays.
TEST_F(ListsTest, APendingTapGoesWithTheDrawer)
{
    auto subs = std::make_unique<DrawerSubscriptionList>();
    subs->drawUsers({pooled(kAnn, QStringLiteral("Ann"))});
    subs->row(0)->tap();
    subs.reset();
    clock.advance(1000);
    EXPECT_EQ(actions, QStringList{QStringLiteral("slide")});
}

// Walks one row through no broadcast, a hidden one, a visible one and a finished one. The row is
// not drawn again in between, so validating() alone has to switch its state in both directions.
TEST_F(ListsTest, ALiveUsersRowBecomesABroadcasterAndBackOnValidating)
{
    DrawerSubscriptionList subs;
    subs.drawUsers({pooled(kAnn, QStringLiteral("Ann"))});
    EXPECT_EQ(subs.row(0)->currentState(), DrawerItemSubscription::NORMAL);
    live(kAnn, false, true); // a hidden broadcast is no visible one
    subs.validating();
    EXPECT_EQ(subs.row(0)->currentState(), DrawerItemSubscription::NORMAL);
    live(kAnn);
    subs.validating();
    EXPECT_EQ(subs.row(0)->currentState(), DrawerItemSubscription::BROADCASTER);
    // A broadcaster is still a user: its state must include the group of the user parts, or these
    // would vanish from the row when the broadcast starts.
    EXPECT_TRUE(subs.row(0)
                    ->stateGroups(DrawerItemSubscription::BROADCASTER)
                    ->contains(DrawerItemSubscription::USER_GROUP));
    PostersScreen::broadcastFinished(kAnn, PostersScreen::MY);
    subs.validating();
    EXPECT_EQ(subs.row(0)->currentState(), DrawerItemSubscription::NORMAL);
}

} // namespace
