/*
 * Checks how room ids are read and what depends on them. The first two tables feed strings
 * straight to RoomScreen's static helpers: one expects the fields read out of an id, the other
 * expects malformed ids to be refused. The later suites work on shared static state through
 * NavFixture: they set or enter a room, then look at RoomScreen, RoomsManager, NavigationLogic and
 * ScreenHistory for the outcome. Broadcast tests build a record with live(), hand it to
 * PostersScreen::broadcastStart and query the register afterwards.
 */
#include "NavFixture.h"
#include "module/core/Settings.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/drawer/NavigationDrawer.h"
#include "module/screens/room/RoomsManager.h"
#include "module/users/Server.h"

#include <cmath>

using namespace lumo;

namespace {

// The server's record of a start; its user is pooled, as the profile service would.
QVariantMap live(const QString& uid, const QString& room, const QString& state = {},
                 bool hidden = false)
{
    // Both the broadcaster and the room's owner get a user, since a record may name a room that
    // belongs to someone else. Ids of another length, such as "n" or the null owner of a null
    // room, are passed over, so a case can send them without creating a user.
    for (const QString& id : {uid, RoomScreen::getOwnerUidFrommRoomId(room)}) {
        if (id.size() == User::ID_LENGTH && !PoolUsers::pooled(id))
            PoolUsers::addUser(User::make(id));
    }
    return {{QStringLiteral("uid"), uid},
            {QStringLiteral("roomId"), room},
            {QStringLiteral("noFace"), state},
            {QStringLiteral("metadata"), QVariantMap{{QStringLiteral("hidden"), hidden}}}};
}

// ---- the helpers ----

struct HelperCase {
    const char* name;
    QString id;
    QString owner; // null: none
    QString type;  // null: none
    double start;  // NaN: not a number
    QStringList companions;
    bool isPrivate;
};
// GoogleTest finds this overload through the parameter's namespace and uses it to print a failing
// case. Without it the struct would show up as a dump of its bytes. The other case types have one
// for the same reason.
void PrintTo(const HelperCase& c, std::ostream* os)
{
    *os << c.name;
}
class Helpers : public ::testing::TestWithParam<HelperCase> {};

TEST_P(Helpers, ReadEveryField)
{
    const HelperCase& c = GetParam();
    EXPECT_EQ(RoomScreen::getOwnerUidFrommRoomId(c.id), c.owner);
    // Qt compares a null QString equal to an empty one, so the comparison above can't tell them
    // apart. Where the table expects no owner, null is asked for separately.
    if (c.owner.isNull()) {
        EXPECT_TRUE(RoomScreen::getOwnerUidFrommRoomId(c.id).isNull());
    }
    EXPECT_EQ(RoomScreen::getRoomTypeFromRoomId(c.id), c.type);
    if (c.type.isNull()) {
        EXPECT_TRUE(RoomScreen::getRoomTypeFromRoomId(c.id).isNull());
    }
    const double start = RoomScreen::getStartTimeFromRoomId(c.id);
    // NaN is unequal even to itself, so EXPECT_EQ would fail on the right answer.
    if (std::isnan(c.start)) {
        EXPECT_TRUE(std::isnan(start));
    } else {
        EXPECT_EQ(start, c.start);
    }
    EXPECT_EQ(RoomScreen::getCompanions(c.id), c.companions);
    EXPECT_EQ(RoomScreen::isPrivate(c.id), c.isPrivate);
}

const QString U = QStringLiteral("a00000000000000000000000000000a1");
const QString V = QStringLiteral("b00000000000000000000000000000b1");
const double NaN = std::nan("");

// Fields are split at underscores: owner, type, start, companions. The start is read in base 36 in
// either letter case: "z" is 35, "10" is 1 * 36 + 0 = 36 and "Zz" is 35 * 36 + 35 = 1295. A
// missing or empty start gives 0, while an unreadable one, such as "#", gives NaN. Companions come
// back only for type "0", in the order written. These helpers don't validate: "_0_10" has a null
// owner yet still yields its type and start.
INSTANTIATE_TEST_SUITE_P(
    Ids, Helpers,
    ::testing::Values(
        HelperCase{"Null", QString(), QString(), QString(), 0, {}, false},
        HelperCase{"Empty", QStringLiteral(""), QString(), QString(), 0, {}, false},
        HelperCase{"BareUserId", U, U, QString(), 0, {}, false},
        HelperCase{
            "PublicWithStart", U + QStringLiteral("_1_z"), U, QStringLiteral("1"), 35, {}, false},
        HelperCase{"StartEitherCase",
                   U + QStringLiteral("_1_Zz"),
                   U,
                   QStringLiteral("1"),
                   35 * 36 + 35,
                   {},
                   false},
        HelperCase{"PrivateWithCompanions",
                   U + QStringLiteral("_0_10_") + V + QStringLiteral(",") + U,
                   U,
                   QStringLiteral("0"),
                   36,
                   {V, U},
                   true},
        HelperCase{"PrivateEmptyCompanions",
                   U + QStringLiteral("_0_10_"),
                   U,
                   QStringLiteral("0"),
                   36,
                   {},
                   true},
        HelperCase{"PrivateNoCompanions",
                   U + QStringLiteral("_0_10"),
                   U,
                   QStringLiteral("0"),
                   36,
                   {},
                   true},
        HelperCase{"PublicIgnoresCompanions",
                   U + QStringLiteral("_1_10_") + V,
                   U,
                   QStringLiteral("1"),
                   36,
                   {},
                   false},
        HelperCase{"TypeOnly", U + QStringLiteral("_0"), U, QStringLiteral("0"), 0, {}, true},
        HelperCase{
            "EmptyStart", U + QStringLiteral("_0__") + V, U, QStringLiteral("0"), 0, {V}, true},
        HelperCase{
            "StartNotBase36", U + QStringLiteral("_0_#_"), U, QStringLiteral("0"), NaN, {}, true},
        HelperCase{
            "EmptyOwner", QStringLiteral("_0_10"), QString(), QStringLiteral("0"), 36, {}, true},
        HelperCase{
            "TrailingUnderscore", U + QStringLiteral("_"), U, QStringLiteral(""), 0, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the shape check ----

struct ShapeCase {
    const char* name;
    QString id;
    bool roomId;
};
void PrintTo(const ShapeCase& c, std::ostream* os)
{
    *os << c.name;
}
class Shape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shape, OnlyRoomIdsPass)
{
    EXPECT_EQ(RoomScreen::isRoomId(GetParam().id), GetParam().roomId);
}

// The check is stricter than the parsers above: an id without an owner can be parsed but is no
// room id, and neither is one whose owner is "n". One to four fields pass, five don't. The
// companions field may be empty as a whole, but a comma has to be followed by an id.
// MaxRoomIdLength characters pass and one more fails. The newline row matters to a pattern ending
// in $, which in PCRE also matches just before a final line break.
INSTANTIATE_TEST_SUITE_P(
    Ids, Shape,
    ::testing::Values(
        ShapeCase{"BareUserId", U, true}, ShapeCase{"GuestId", QStringLiteral("g1d2e3"), true},
        ShapeCase{"Typed", U + QStringLiteral("_1"), true},
        ShapeCase{"TypedWithStart", U + QStringLiteral("_1_k2j3"), true},
        ShapeCase{"Private", U + QStringLiteral("_0_k2j3_") + V, true},
        ShapeCase{"PrivateTwoCompanions",
                  U + QStringLiteral("_0_k2j3_") + V + QStringLiteral(",") + U, true},
        ShapeCase{"EmptyCompanions", U + QStringLiteral("_0_k2j3_"), true},
        ShapeCase{"Null", QString(), false}, ShapeCase{"Empty", QStringLiteral(""), false},
        ShapeCase{"Nobody", QStringLiteral("n"), false},
        ShapeCase{"NobodysRoom", QStringLiteral("n_0_1"), false},
        ShapeCase{"EmptyOwner", QStringLiteral("_0_1"), false},
        ShapeCase{"FiveFields", U + QStringLiteral("_0_1_") + V + QStringLiteral("_x"), false},
        ShapeCase{"Slash", QStringLiteral("../etc/passwd"), false},
        ShapeCase{"PathInCompanions", U + QStringLiteral("_0_1_../x"), false},
        ShapeCase{"Space", QStringLiteral("a b"), false},
        ShapeCase{"Query", U + QStringLiteral("?x=1"), false},
        ShapeCase{"Percent", QStringLiteral("a%2F"), false},
        ShapeCase{"NonAscii", QStringLiteral("a\u00e9"), false},
        ShapeCase{"EmptyCompanion", U + QStringLiteral("_0_1_") + V + QStringLiteral(","), false},
        ShapeCase{"StartWithSign", U + QStringLiteral("_0_-1"), false},
        ShapeCase{"Newline", U + QStringLiteral("\n"), false},
        ShapeCase{"TooLong", QString(RoomScreen::MaxRoomIdLength + 1, u'a'), false},
        ShapeCase{"Longest", QString(RoomScreen::MaxRoomIdLength, u'a'), true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the current room ----

struct LiveTimeCase {
    const char* name;
    QString room;
    double serverTime;
    bool live;
};
void PrintTo(const LiveTimeCase& c, std::ostream* os)
{
    *os << c.name;
}
class PrivateLiveTime : public NavFixture, public ::testing::WithParamInterface<LiveTimeCase> {};

// Only private rooms, type "0", run out. A start of 36 plus 3600000 ms gives an end at 3600036:
// one millisecond earlier the room is still live, at exactly that time it is over. A start that
// can't be read counts as over even at server time 0.
TEST_P(PrivateLiveTime, EndsAnHourAfterTheStart)
{
    RoomScreen::setRoomId(GetParam().room);
    Server::setTime(GetParam().serverTime);
    EXPECT_EQ(RoomScreen::checkPrivateRoomLiveTime(), GetParam().live);
}

// "10" in base 36 is 36 ms.
INSTANTIATE_TEST_SUITE_P(
    Rooms, PrivateLiveTime,
    ::testing::Values(
        LiveTimeCase{"NoRoom", {}, 1e12, true}, LiveTimeCase{"BareUserId", U, 1e12, true},
        LiveTimeCase{"Public", U + QStringLiteral("_1_10"), 1e12, true},
        LiveTimeCase{"PrivateJustBefore", U + QStringLiteral("_0_10"), 36 + 3600000 - 1, true},
        LiveTimeCase{"PrivateAtTheEnd", U + QStringLiteral("_0_10"), 36 + 3600000, false},
        LiveTimeCase{"PrivateUnreadableStart", U + QStringLiteral("_0_#"), 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the room controller's entry points ----

using Rooms = NavFixture;

struct EntryCase {
    const char* name;
    QString id;
    bool entered;
};
void PrintTo(const EntryCase& c, std::ostream* os)
{
    *os << c.name;
}
class Entry : public NavFixture, public ::testing::WithParamInterface<EntryCase> {};

// A refused id must leave no trace: no room is set, the location stays at the posters screen and
// nothing joins the history. The refused rows count on the fixture starting in that state. An
// accepted id is kept whole and adds one history entry.
TEST_P(Entry, OnlyRoomIdsAreEntered)
{
    RoomsManager::goInRoom(GetParam().id);
    EXPECT_EQ(RoomScreen::roomId(), GetParam().entered ? GetParam().id : QString());
    EXPECT_EQ(NavigationLogic::location(),
              GetParam().entered ? NavigationLogic::ROOM : NavigationLogic::POSTERS);
    EXPECT_EQ(ScreenHistory::screenHistory().size(), GetParam().entered ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Ids, Entry,
                         ::testing::Values(EntryCase{"Room", U + QStringLiteral("_1_k2"), true},
                                           EntryCase{"Empty", {}, false},
                                           EntryCase{"Nobody", QStringLiteral("n"), false},
                                           EntryCase{"Path", QStringLiteral("a/../b"), false},
                                           EntryCase{"Url", QStringLiteral("https://x.test/"),
                                                     false}),
                         [](const auto& info) { return std::string(info.param.name); });

// goInMyRoom takes no id and enters the signed-in user's room, so signIn has to come first. The
// visit to V's room in between shows that the count of 4 survives entering someone else's room.
TEST_F(Rooms, OwnRoomClearsTheUnreadCountOthersDoNot)
{
    signIn(U);
    NavigationDrawer::setUnreadMessages(4);
    RoomsManager::goInRoom(V);
    EXPECT_EQ(NavigationDrawer::unreadMessages(), 4);
    RoomsManager::goInMyRoom();
    EXPECT_EQ(RoomScreen::roomId(), U);
    EXPECT_EQ(NavigationDrawer::unreadMessages(), 0);
}

// The second goInRoom names the room that is already current, so it emits no roomEntered and its
// "someone" doesn't replace U on the main tile. What it does do is bring the location back from
// the main chat.
TEST_F(Rooms, EnteringTheCurrentRoomOnlyShowsItAgain)
{
    int entered = 0;
    QObject::connect(RoomsManager::notifier(), &RoomsManager::roomEntered, &owner,
                     [&] { ++entered; });
    RoomsManager::goInRoom(V, U);
    NavigationLogic::openMainChat();
    RoomsManager::goInRoom(V, QStringLiteral("someone"));
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(RoomsManager::mainTileUser(), U);
    EXPECT_EQ(NavigationLogic::location(), NavigationLogic::ROOM);
}

// 620 is the edge and belongs to the narrow side: leaving at 760 ends full screen, leaving at 620
// or 360 keeps it. The room and the location are reset at each width.
TEST_F(Rooms, LeavingEndsFullScreenOnlyOnWideScreens)
{
    for (const int width : {760, 620, 360}) {
        Settings::W = width;
        RoomsManager::goInRoom(V);
        RoomScreen::setFullScreen(true);
        RoomsManager::exitFromRoom();
        EXPECT_EQ(RoomScreen::fullScreen(), width <= 620) << width;
        EXPECT_TRUE(RoomScreen::roomId().isEmpty());
        EXPECT_EQ(NavigationLogic::location(), NavigationLogic::POSTERS);
        // Still set at this point for 620 and 360; cleared so that the next width starts without
        // full screen.
        RoomScreen::setFullScreen(false);
    }
}

struct TranslationCase {
    const char* name;
    bool live;
    bool hidden;
    QString room;
    QString expectedRoom;
    QString mainTile;
};
void PrintTo(const TranslationCase& c, std::ostream* os)
{
    *os << c.name;
}
class Translation : public NavFixture, public ::testing::WithParamInterface<TranslationCase> {};

// V's broadcast decides the room, and V then gets the main tile. With no broadcast, or a hidden
// one, V's own room is entered and the main tile stays empty. In the LiveInOwnRoom row both paths
// lead to room V, and only the main tile shows that the broadcast was followed.
TEST_P(Translation, TheBroadcastsRoomElseTheUsersOwn)
{
    const TranslationCase& c = GetParam();
    if (c.live)
        PostersScreen::broadcastStart(live(V, c.room, {}, c.hidden));
    RoomsManager::goToUserTranslation(V);
    EXPECT_EQ(RoomScreen::roomId(), c.expectedRoom);
    EXPECT_EQ(RoomsManager::mainTileUser(), c.mainTile);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Translation,
    ::testing::Values(TranslationCase{"Live", true, false, U + QStringLiteral("_1_k2"),
                                      U + QStringLiteral("_1_k2"), V},
                      TranslationCase{"NotLive", false, false, {}, V, {}},
                      TranslationCase{"Hidden", true, true, U + QStringLiteral("_1_k2"), V, {}},
                      TranslationCase{"LiveInOwnRoom", true, false, V, V, V}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the register of broadcasts ----

using Register = NavFixture;

// Index 0 is reserved for the room's owner and is null while the owner isn't live there, so
// callers have to test it before use. W starts before V but is listed after it: the others don't
// follow the order of their starts.
TEST_F(Register, OwnersBroadcastFirstThenTheOthersInOrder)
{
    const QString room = U + QStringLiteral("_1_k2");
    const QString W = QStringLiteral("c00000000000000000000000000000c1");
    PostersScreen::broadcastStart(live(W, room));
    PostersScreen::broadcastStart(live(V, room));
    PostersScreen::broadcastStart(live(U, U)); // the owner, in another room
    auto inRoom = PostersScreen::getBroadcastsInRoom(room);
    ASSERT_EQ(inRoom.size(), 3);
    EXPECT_FALSE(inRoom[0]) << "the owner is not live here";
    EXPECT_EQ(inRoom[1]->user()->iid(), V);
    EXPECT_EQ(inRoom[2]->user()->iid(), W);

    // Starting again moves U from its own room into this one, so the reserved place is filled and
    // the size stays 3.
    PostersScreen::broadcastStart(live(U, room));
    inRoom = PostersScreen::getBroadcastsInRoom(room);
    ASSERT_EQ(inRoom.size(), 3);
    EXPECT_EQ(inRoom[0]->user()->iid(), U);
    // A null room still gets the owner's place, hence one element and not zero.
    EXPECT_EQ(PostersScreen::getBroadcastsInRoom(QString()).size(), 1);
}

struct StartCase {
    const char* name;
    QString uid;
    QString room;
    bool kept;
};
void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}
class Starts : public NavFixture, public ::testing::WithParamInterface<StartCase> {};

// broadcastStart drops a record whose user is null or "n", or whose room is null or malformed. The
// Good row uses V as both user and room, a bare user id being a valid room.
TEST_P(Starts, NeedAUserAndARoom)
{
    PostersScreen::broadcastStart(live(GetParam().uid, GetParam().room));
    EXPECT_EQ(bool(PostersScreen::getBroadcast(GetParam().uid)), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(Records, Starts,
                         ::testing::Values(StartCase{"Good", V, V, true},
                                           StartCase{"NoUser", {}, V, false},
                                           StartCase{"Nobody", QStringLiteral("n"), V, false},
                                           StartCase{"NoRoom", V, {}, false},
                                           StartCase{"BadRoom", V, QStringLiteral("x/y"), false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct EndCase {
    const char* name;
    QString reason;
    bool kept;
};
void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.name;
}
class Ends : public NavFixture, public ::testing::WithParamInterface<EndCase> {};

TEST_P(Ends, SomeReasonsKeepTheBroadcastWithTheirState)
{
    PostersScreen::broadcastStart(live(V, V, QStringLiteral("live")));
    PostersScreen::broadcastFinished(V, GetParam().reason);
    const auto b = PostersScreen::getBroadcast(V, true);
    ASSERT_EQ(bool(b), GetParam().kept);
    if (b) {
        EXPECT_EQ(b->state(), GetParam().reason);
    }
}

// Keeping a broadcast is the exception, made for the three PostersScreen constants; an unknown
// reason ends it just like "my" or "ban".
INSTANTIATE_TEST_SUITE_P(
    Reasons, Ends,
    ::testing::Values(EndCase{"My", QStringLiteral("my"), false},
                      EndCase{"OwnerOff", QStringLiteral("owner_off"), false},
                      EndCase{"Disconnect", QStringLiteral("disconnect"), false},
                      EndCase{"Child", QStringLiteral("child"), false},
                      EndCase{"Ban", QStringLiteral("ban"), false},
                      EndCase{"Unknown", QStringLiteral("whatever"), false},
                      EndCase{"NoFace", PostersScreen::NO_FACE, true},
                      EndCase{"ClaimedOffPreview", PostersScreen::CLAIMED_OFF_PREVIEW, true},
                      EndCase{"ClaimedOffVideo", PostersScreen::CLAIMED_OFF_VIDEO, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Register, ViewersCountTheRoomsUsersAndAreUnknownElsewhere)
{
    EXPECT_TRUE(std::isnan(PostersScreen::viewers(V))) << "no presence data yet";
    // The source tells two things apart: an empty list is a known room with nobody in it and
    // counts as 0, nullopt means no data and comes out as NaN. The lambda captures nothing, as U
    // and V live at namespace scope, so it holds no reference to this test's locals.
    RoomScreen::setRoomUsersSource([](const QString& room) -> std::optional<QStringList> {
        if (room == QLatin1String("r_1"))
            return QStringList{U, V};
        if (room == QLatin1String("r_2"))
            return QStringList{};
        return std::nullopt;
    });
    EXPECT_EQ(PostersScreen::viewers(QStringLiteral("r_1")), 2.0);
    EXPECT_EQ(PostersScreen::viewers(QStringLiteral("r_2")), 0.0);
    EXPECT_TRUE(std::isnan(PostersScreen::viewers(QStringLiteral("r_3"))));
    EXPECT_TRUE(RoomScreen::inRoomUsers().isEmpty()) << "outside a room";
    RoomScreen::setRoomId(QStringLiteral("r_1"));
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(RoomScreen::inRoomUsers(), (QStringList{U, V}));
}

} // namespace
