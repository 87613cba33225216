/*
 * Exercises PostersScreen, the static register of broadcasts: how it rates and lists them, what a
 * chat line costs, what each end reason leaves behind, and how a connection fills the catalogue.
 * Starts enter through broadcastStart or setCams and ends through broadcastFinished; the tests
 * then read back records, posters, signals and previews. This state is shared with the user pool,
 * the online list and the preview pool. Order matters: users are pooled and an empty fill is made
 * before a start is expected in the list, and starts only append until a re-sort such as reload.
 */
#include "CatalogueFixture.h"
#include "module/game/EnergyCosts.h"
#include "module/lang/LumoPreloader.h"
#include "module/video/side/PoolPreviews.h"

#include <QSignalSpy>

namespace {

// ---- the rating ----

class Rating : public CatalogueFixture {
protected:
    // Sets up the viewer whom the ratings are measured against, a man of 27 in the Russian
    // language group. The services are installed here as well, before a test can start a broadcast
    // that gets rated.
    void SetUp() override
    {
        CatalogueFixture::SetUp();
        UserPtr me = User::make(kMe);
        me->setSex(true);
        me->setAge(27);
        My::setInfo(me);
        My::setLangGroup(QStringLiteral("ru"));
        LumoPreloader::setDFLT_LANG(QStringLiteral("ru"));
        PostersServices services;
        services.locationCode = [] { return QStringLiteral("ru"); };
        services.languageGroup = [](const QString& lang) {
            return lang == QLatin1String("ru") ? QStringLiteral("ru") : QStringLiteral("en");
        };
        PostersScreen::installServices(std::move(services));
    }
    // The woman of the example: 25, level 3, Russian from Russia, followed by the viewer.
    UserPtr her(const QString& uid)
    {
        // The follow is not set here; a test adds it through My::setFriends, and it is worth 1000
        // in the rating.
        UserPtr u = pooled(uid, false, 25);
        u->setLvl(3);
        u->setLang(QStringLiteral("ru"));
        u->setCountry(QStringLiteral("ru"));
        return u;
    }
};

TEST_F(Rating, TheExampleLiveInHerOwnRoomAndAsAPhotoPoster)
{
    const UserPtr u = her(kOther);
    My::setFriends({{kOther, true}});
    PostersScreen::setViewers({{kOther, 40}});
    PostersScreen::broadcastStart(start(kOther));
    const BroadcastPtr live = PostersScreen::getBroadcast(kOther);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->numUsers(), 40);
    // The sum is 2590. A viewer counts 5, so 40 in her own room give 200; the closing 1000 is for
    // the follow.
    EXPECT_DOUBLE_EQ(live->sortRating(), 200 + 150 + 100 + 100 + 60 + 800 + 180 + 1000);

    BroadcastData photo;
    photo.setUser(u);
    photo.setRoomId(kOther);
    // A room without a count is taken to have one viewer, which gives the 5 below.
    photo.setNumUsers(PostersScreen::getNumViewers(QStringLiteral("nowhere")));
    photo.setState(PostersScreen::NO_CAM);
    // A photo poster loses 10000, which takes 2395 down to -7605, far below the same woman live.
    EXPECT_DOUBLE_EQ(PostersScreen::setBroadcastSortRating(photo),
                     5 + 150 + 100 + 100 + 60 + 800 + 180 + 1000 - 10000);
}

TEST_F(Rating, ViewersCountOnlyInTheOwnRoomAndNoFaceCostsAThousand)
{
    her(kOther);
    // The room id begins with another user's id, so its 40 viewers count as one: 5 + 1390 - 1000 =
    // 395.
    const QString room = kGuest + QStringLiteral("_1_k2");
    PostersScreen::setViewers({{room, 40}});
    PostersScreen::broadcastStart(start(kOther, room, {}, PostersScreen::NO_FACE));
    const BroadcastPtr b = PostersScreen::getBroadcast(kOther);
    ASSERT_TRUE(b);
    EXPECT_DOUBLE_EQ(b->sortRating(), 5 + 150 + 100 + 100 + 60 + 800 + 180 - 1000);

    // Without a user there is nothing to rate, and the result is a plain 0.
    BroadcastData nobody;
    EXPECT_EQ(PostersScreen::setBroadcastSortRating(nobody), 0);
}

TEST_F(Rating, AReSortListsHighestFirst)
{
    emptyFill();
    const QString a = id(1), b = id(2), c = id(3);
    pooled(a, true, 60);  // same sex, far in age
    her(b);               // the example without the follow
    pooled(c, false, 40); // other sex, 13 years apart
    // The starting order differs from the rating order, so the re-sort has something to move.
    for (const QString& uid : {a, b, c})
        PostersScreen::broadcastStart(start(uid), true);
    EXPECT_EQ(listedIds(), (QStringList{a, b, c})) << "starts append until the next re-sort";
    PostersScreen::reload();
    EXPECT_EQ(listedIds(), (QStringList{b, c, a}));
}

// ---- the price of a line ----

struct CostRow {
    const char* name;
    enum Where { Posters, MainChat, OwnRoom, OtherRoom } where;
    int viewers; // 0: no count for the room
    int expected;
};
void PrintTo(const CostRow& r, std::ostream* os)
{
    *os << r.name;
}
class MessageCost : public CatalogueFixture, public ::testing::WithParamInterface<CostRow> {};

TEST_P(MessageCost, FollowsThePlaceAndTheViewers)
{
    const CostRow& r = GetParam();
    signIn(kMe);
    // The three prices differ, so reading the wrong one changes the result.
    EnergyCosts::SEND_MESSAGE = 3;
    EnergyCosts::SEND_MESSAGE_ROOM = 2;
    EnergyCosts::PRIVATE_MESSAGE = 7;
    const QString room = r.where == CostRow::OwnRoom ? kMe : kOther + QStringLiteral("_1_k2");
    PostersServices services;
    // Copies are captured, so the installed function does not depend on the test's locals. An
    // empty string says that no chat room is open.
    services.currentChatRoom = [r, room] {
        return r.where == CostRow::OwnRoom || r.where == CostRow::OtherRoom ? room : QString();
    };
    PostersScreen::installServices(std::move(services));
    if (r.viewers)
        PostersScreen::setViewers({{room, r.viewers}});
    if (r.where == CostRow::MainChat)
        NavigationLogic::openMainChat();
    if (r.where == CostRow::OwnRoom || r.where == CostRow::OtherRoom) {
        RoomScreen::setRoomId(room);
        NavigationLogic::openRoomScreen();
    }
    // The price is worked out at this call, so the place, the room and the viewers must be set
    // before it.
    PostersScreen::calculateMessageCost();
    EXPECT_EQ(PostersScreen::messageCost(), r.expected);
    EXPECT_EQ(PostersScreen::privateMessageCost(), 7);
}

// The values for another user's room fit the room price plus the rounded square root of its
// viewers: 6.32 for 40 and 6.48 for 42 both add 6, and a room without a count adds 1. The own room
// costs 1 even with 40 viewers.
INSTANTIATE_TEST_SUITE_P(
    Places, MessageCost,
    ::testing::Values(CostRow{"Catalogue", CostRow::Posters, 0, 3},
                      CostRow{"MainChat", CostRow::MainChat, 0, 3},
                      CostRow{"OwnRoom", CostRow::OwnRoom, 40, 1},
                      CostRow{"RoomOfForty", CostRow::OtherRoom, 40, 2 + 6},
                      CostRow{"HalfGoesUp", CostRow::OtherRoom, 42, 2 + 6}, // 6.48
                      CostRow{"RoomWithoutCountIsOne", CostRow::OtherRoom, 0, 2 + 1}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the end reasons ----

struct ReasonRow {
    const char* name;
    const char* reasonText;
    bool own;
    // Whether the register still has the record after the end; only then is the state text
    // compared.
    bool keptValid;
    const char* keptStateText;
    bool posterHidden;
    bool tileEnded;
    bool offline;
    bool ownFinished;
};
void PrintTo(const ReasonRow& r, std::ostream* os)
{
    *os << r.name;
}
class Reasons : public CatalogueFixture, public ::testing::WithParamInterface<ReasonRow> {};

TEST_P(Reasons, DecideWhatStaysAndWhatEnds)
{
    const ReasonRow& r = GetParam();
    const QString reason = QString::fromLatin1(r.reasonText);
    signIn(kMe);
    const QString uid = r.own ? kMe : kOther;
    pooled(uid);
    Online::addOnline(uid);
    emptyFill();
    // A first start leaves this preview in place, so the check at the end tells whether the reason
    // removed it.
    PoolPreviews::addPreview(uid, QImage(4, 4, QImage::Format_RGB32));
    PostersScreen::broadcastStart(start(uid), true);
    ASSERT_EQ(PostersScreen::posters().size(), 1);
    // Taken before the end, because the hidden flag has to be read even when the register has
    // dropped the record.
    const BroadcastPtr poster = PostersScreen::posters().first();
    // The spies are connected after the start, so they count only the signals of the end.
    QSignalSpy tiles(PostersScreen::notifier(), &PostersNotifier::roomTileEnded);
    QSignalSpy mine(PostersScreen::notifier(), &PostersNotifier::ownBroadcastFinished);
    bool locked = false;
    PostersServices services;
    services.childLock = [&locked] { locked = true; };
    PostersScreen::installServices(std::move(services));

    PostersScreen::broadcastFinished(uid, reason);

    // The forced lookup also returns records that a plain one withholds, such as hidden ones, so a
    // null answer means the entry is gone.
    const BroadcastPtr b = PostersScreen::getBroadcast(uid, true);
    EXPECT_EQ(bool(b), r.keptValid);
    if (b) {
        EXPECT_EQ(b->state(), QString::fromLatin1(r.keptStateText));
    }
    EXPECT_EQ(poster->hidden(), r.posterHidden);
    EXPECT_EQ(tiles.size(), r.tileEnded ? 1 : 0);
    EXPECT_EQ(!Online::check(uid), r.offline);
    EXPECT_EQ(mine.size(), r.ownFinished ? 1 : 0);
    // Of the reasons in the table only a ban takes the preview away.
    EXPECT_EQ(PoolPreviews::hasPreview(uid), reason != PostersScreen::BAN);
    EXPECT_EQ(locked, r.own && reason == PostersScreen::CHILD);
}

// An unknown reason ends a broadcast just as "my" does. In the rows for the own id no room tile
// ends; the own-finished signal comes instead, except for the child lock. The two claimed states
// both keep the record and hide the poster, but only claimedOffVideo ends the room tile.
INSTANTIATE_TEST_SUITE_P(
    Table, Reasons,
    ::testing::Values(
        ReasonRow{"My", "my", false, false, "", false, true, false, false},
        ReasonRow{"MyOwn", "my", true, false, "", false, false, false, true},
        ReasonRow{"OwnerOffOwn", "owner_off", true, false, "", false, false, false, true},
        ReasonRow{"Disconnect", "disconnect", false, false, "", false, true, true, false},
        ReasonRow{"Ban", "ban", false, false, "", true, true, true, false},
        ReasonRow{"BanOwn", "ban", true, false, "", true, false, true, true},
        ReasonRow{"Child", "child", false, false, "", true, true, false, false},
        // The child lock for the user's own id leaves the entry and the poster alone.
        ReasonRow{"ChildOwn", "child", true, true, "", false, false, false, false},
        ReasonRow{"NoFace", "noFace", false, true, "noFace", false, false, false, false},
        ReasonRow{"OffPreview", "claimedOffPreview", false, true, "claimedOffPreview", true, false,
                  false, false},
        ReasonRow{"OffVideo", "claimedOffVideo", false, true, "claimedOffVideo", true, true, false,
                  false},
        ReasonRow{"Unknown", "whatever", false, false, "", false, true, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the list and its limits ----

using Register = CatalogueFixture;

TEST_F(Register, ThreeHundredPostersAtMostUntilTheNextReSort)
{
    emptyFill();
    // Ids 0 to 300 are one more than the list takes, so id(300) is registered but not listed.
    for (int i = 0; i < 301; ++i) {
        const QString uid = id(i);
        pooled(uid);
        PostersScreen::broadcastStart(start(uid), true);
    }
    EXPECT_EQ(PostersScreen::posters().size(), PostersScreen::MAX_POSTERS);
    EXPECT_EQ(PostersScreen::validBroadcasts().size(), 301);
    EXPECT_FALSE(listedIds().contains(id(300)));
    PostersScreen::reload();
    EXPECT_EQ(PostersScreen::posters().size(), 301) << "the re-sort has no limit";
}

TEST_F(Register, HiddenAndOffVideoBroadcastsAreNoPostersAndOnlyForcedOrForAdmins)
{
    emptyFill();
    pooled(kOther);
    PostersScreen::broadcastStart(start(kOther, {}, QVariantMap{{QStringLiteral("hidden"), true}}),
                                  true);
    EXPECT_TRUE(PostersScreen::posters().isEmpty());
    EXPECT_FALSE(PostersScreen::getBroadcast(kOther));
    EXPECT_TRUE(PostersScreen::getBroadcast(kOther, true));
    // The plain lookup withholds a hidden broadcast; the forced flag or the super admin role lifts
    // that.
    My::setSuperAdmin(true);
    EXPECT_TRUE(PostersScreen::getBroadcast(kOther));
}

TEST_F(Register, AMinorIsUnderAgeUnlessTheVideoIsOffAndIsNeverListed)
{
    emptyFill();
    pooled(id(1), false, 16);
    pooled(id(2), false, 16, QString());
    PostersScreen::broadcastStart(start(id(1)), true);
    PostersScreen::broadcastStart(start(id(2)), true);
    // A second start for the same id updates its state, and a video that is off takes precedence
    // over the age.
    PostersScreen::broadcastStart(start(id(1), {}, {}, PostersScreen::OFF_VIDEO), false);
    EXPECT_EQ(PostersScreen::getBroadcast(id(1), true)->state(), PostersScreen::OFF_VIDEO);
    EXPECT_EQ(PostersScreen::getBroadcast(id(2), true)->state(), PostersScreen::UNDER_AGE);
    EXPECT_TRUE(listedIds().isEmpty()) << "no age group takes a minor";
}

TEST_F(Register, ACompanionOnlyRoomBeginsWithAnEmptySlot)
{
    // The room id names kMe first and kOther last, and only kOther starts. The owner's slot stays
    // in front as a null pointer, so code that walks the room must check each entry.
    const QString room = kMe + QStringLiteral("_0_k2_") + kOther;
    pooled(kMe);
    pooled(kOther);
    PostersScreen::broadcastStart(start(kOther, room));
    const auto inRoom = PostersScreen::getBroadcastsInRoom(room);
    ASSERT_EQ(inRoom.size(), 2);
    EXPECT_FALSE(inRoom[0]);
    EXPECT_EQ(inRoom[1]->user()->iid(), kOther);
}

TEST_F(Register, AFreshLivePictureDropsTheOldPreview)
{
    pooled(kOther);
    PostersScreen::broadcastStart(start(kOther, {}, {}, PostersScreen::NO_FACE));
    // The preview goes in after the noFace start, so the live start that follows is the one that
    // must drop it.
    PoolPreviews::addPreview(kOther, QImage(4, 4, QImage::Format_RGB32));
    PostersScreen::broadcastStart(start(kOther));
    EXPECT_FALSE(PoolPreviews::hasPreview(kOther));
    EXPECT_TRUE(PostersScreen::getBroadcast(kOther)->state().isEmpty());
}

// ---- the fill on each connection ----

using Fill = CatalogueFixture;

TEST_F(Fill, WithNobodyLiveTheCatalogueIsLoadedAtOnce)
{
    EXPECT_EQ(PostersScreen::screenState(), PostersScreen::LOADING);
    bool hidden = false;
    PostersServices services;
    // The service is told whether to show the dialog, so the flag turns true only on a call with
    // false.
    services.progressDialog = [&hidden](bool show) { hidden = !show; };
    PostersScreen::installServices(std::move(services));
    PostersScreen::setCams(QVariantList{});
    EXPECT_EQ(PostersScreen::screenState(), PostersScreen::NORMAL);
    EXPECT_FALSE(PostersScreen::photoLoading());
    EXPECT_TRUE(hidden);
}

TEST_F(Fill, WaitsForTheFirstPresenceAndSkipsWhatEndedMeanwhile)
{
    pooled(id(1));
    pooled(id(2));
    // The string is not a record: it is skipped and must not hold up the two real starts.
    PostersScreen::setCams(QVariantList{start(id(1)), start(id(2)), QStringLiteral("junk")});
    EXPECT_TRUE(PostersScreen::fillUnderWay()) << "no presence data yet";
    EXPECT_EQ(PostersScreen::screenState(), PostersScreen::LOADING);
    // This end arrives while the fill is still waiting, so it must be remembered and id(2) left
    // out once the fill runs.
    PostersScreen::broadcastFinished(id(2), PostersScreen::MY);

    // The first presence data releases the fill, even when it names nobody online.
    Online::newUpdateOnlineUsers({}, 0, 0, {});
    EXPECT_FALSE(PostersScreen::fillUnderWay());
    EXPECT_EQ(PostersScreen::screenState(), PostersScreen::NORMAL);
    EXPECT_EQ(listedIds(), QStringList{id(1)});
    EXPECT_FALSE(PostersScreen::getBroadcast(id(2), true));

    // The next connection starts over.
    PostersScreen::setCams(QVariantList{});
    EXPECT_TRUE(PostersScreen::posters().isEmpty());
    EXPECT_TRUE(PostersScreen::validBroadcasts().isEmpty());
}

// A profile service that answers when the test says so, with nothing.
struct HeldProfiles : ProfileTransport {
    QList<std::function<void(std::optional<QVariantMap>)>> waiting;
    bool isConnected() const override { return true; }
    void loadUsers(const QStringList&,
                   std::function<void(std::optional<QVariantMap>)> done) override
    {
        waiting.append(std::move(done));
    }
};

TEST_F(Fill, AnEndBeforeTheProfileArrivesCancelsTheStart)
{
    HeldProfiles profiles;
    UserLoader::setTransport(&profiles);
    const QString unknown = id(7), later = id(8); // not pooled: the starts wait for profiles
    PostersScreen::broadcastStart(start(unknown), true);
    PostersScreen::broadcastStart(start(later), true);
    PostersScreen::broadcastFinished(unknown, PostersScreen::MY);
    // The users are pooled by hand because the held replies bring no profiles; the surviving start
    // finds its user once its reply arrives.
    pooled(unknown);
    pooled(later);
    UserLoader::sendBatch();
    ASSERT_FALSE(profiles.waiting.isEmpty());
    for (const auto& done : std::as_const(profiles.waiting))
        done(std::nullopt);
    EXPECT_FALSE(PostersScreen::getBroadcast(unknown, true));
    EXPECT_TRUE(PostersScreen::getBroadcast(later, true)) << "the other start goes on";
    // The loader was given the address of a local object, so it is detached before that object
    // goes out of scope.
    UserLoader::setTransport(nullptr);
}

// ---- photo posters ----

TEST_F(Fill, PhotoPostersComeFromTheIndexUnlessOnlyCamerasAreWanted)
{
    emptyFill();
    pooled(id(1));
    pooled(id(2), true);
    pooled(id(3));
    PostersScreen::broadcastStart(start(id(3)), true);
    // The levels run sex, age, language here, while the filter test nests them as language, sex,
    // age. id(3) is already live and also named in the index, so it would appear twice if
    // candidates were not checked against the live ones.
    const QVariantMap index{
        {QStringLiteral("noVip"),
         QVariantMap{
             {QStringLiteral("female"),
              QVariantMap{{QStringLiteral("age1"),
                           QVariantMap{{QStringLiteral("ru"), QVariantList{id(1), id(3)}}}}}},
             {QStringLiteral("male"),
              QVariantMap{{QStringLiteral("age1"),
                           QVariantMap{{QStringLiteral("en"), QVariantList{id(2)}}}}}}}}};
    PostersScreen::setUsersForPhotoPosters(index);
    EXPECT_EQ(listedIds(), (QStringList{id(3), id(1), id(2)}))
        << "the live one once, then the candidates";
    EXPECT_EQ(PostersScreen::posters()[1]->state(), PostersScreen::NO_CAM);

    // Sex and age still suit id(1), a woman of 25, so the camera switch alone takes her out; id(2)
    // fails by sex as well.
    SwipeMenuFilters::setIndividualFilters(QVariantMap{{QStringLiteral("female"), true},
                                                       {QStringLiteral("age1"), true},
                                                       {QStringLiteral("withCam"), true}});
    PostersScreen::filtersApplied();
    EXPECT_EQ(listedIds(), QStringList{id(3)}) << "photo posters fail the camera filter";
    PostersScreen::setUsersForPhotoPosters(index);
    EXPECT_EQ(listedIds(), QStringList{id(3)});
}

// ---- bad input ----

TEST_F(Register, BrokenStartsAreReadSafely)
{
    emptyFill();
    pooled(id(1));
    pooled(id(2));
    pooled(id(3));
    PostersScreen::broadcastStart(start(id(1), {}, QStringLiteral("not a map")), true);
    // A negative width, a height too large for an int and an angle of 45 are each read as 0, and
    // the start itself still counts.
    PostersScreen::broadcastStart(start(id(2), {},
                                        QVariantMap{{QStringLiteral("w"), -640},
                                                    {QStringLiteral("h"), 1e12},
                                                    {QStringLiteral("angle"), 45}}),
                                  true);
    PostersScreen::broadcastStart(start(id(3), {}, {}, QStringLiteral("sparkles")), true);
    // A uid that is a number and a record without a uid add nothing, which leaves the three pooled
    // users in the count below.
    PostersScreen::broadcastStart({{QStringLiteral("uid"), 42}}, true);
    PostersScreen::broadcastStart({}, true);
    // Ends for an id that never started and for an empty id must leave the register as it is.
    PostersScreen::broadcastFinished(id(9), QStringLiteral("no such reason"));
    PostersScreen::broadcastFinished(QString(), QString());

    ASSERT_EQ(PostersScreen::validBroadcasts().size(), 3);
    const BroadcastPtr sized = PostersScreen::getBroadcast(id(2));
    EXPECT_EQ(sized->videoW(), 0);
    EXPECT_EQ(sized->videoH(), 0);
    EXPECT_EQ(sized->rotateCamAngle(), 0);
    EXPECT_EQ(PostersScreen::getBroadcast(id(3))->state(), PostersScreen::NO_FACE)
        << "a state nobody knows shows no live picture";
    EXPECT_EQ(PostersScreen::getBroadcast(id(1))->videoW(), 0);
}

TEST_F(Register, AThousandStartsAtOnceKeepOneRecordEachAndTheCap)
{
    emptyFill();
    // The second round repeats the same ids, so a register that appended instead of replacing
    // would end with 2000 records.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 1000; ++i) {
            const QString uid = id(i);
            if (!round)
                pooled(uid);
            PostersScreen::broadcastStart(start(uid), true);
        }
    }
    EXPECT_EQ(PostersScreen::validBroadcasts().size(), 1000);
    // There is no re-sort in between, so the limit on appended posters still holds after 2000
    // starts.
    EXPECT_EQ(PostersScreen::posters().size(), PostersScreen::MAX_POSTERS);
}

} // namespace
