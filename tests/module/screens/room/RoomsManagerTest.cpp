#include "module/screens/room/RoomsManager.h"

#include "RoomFixture.h"
#include "RtmpStandin.h"
#include "TempDir.h"
#include "Wait.h"
#include "module/channels/ChatSO.h"
#include "module/core/Settings.h"
#include "module/economy/shop/PopupBuyVIP.h"
#include "module/economy/shop/PopupShortStore.h"
#include "module/game/EnergyCosts.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/session/FMSRequest.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/UserLoader.h"
#include "module/video/publish/MyCam.h"

#include <functional>
#include <limits>

// The shops that PopUper opens are the economy's.
[[maybe_unused]] static const bool kShops = (lumo::PopupShortStore::installMakers(), true);

using namespace lumo;
using zb::standin::RtmpStandin;

namespace {

// ---- the broadcast metadata ----

struct MetaCase {
    const char* name;
    QString room;
    bool camera;
    int angle;
    // The complete expected map, so a key that should be left out is checked as strictly as one
    // that should be there.
    QVariantMap meta;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name in a
// failure instead of the raw bytes of the struct.
void PrintTo(const MetaCase& c, std::ostream* os)
{
    *os << c.name;
}
class Metadata : public ::testing::TestWithParam<MetaCase> {};

TEST_P(Metadata, KeysOnlyWhenStated)
{
    const MetaCase& c = GetParam();
    // The size is passed as 640 by 480 even when the camera is off; the cases without camera then
    // prove that w and h are dropped, not merely unset by the caller.
    EXPECT_EQ(RoomsManager::broadcastMetadata(c.room, c.camera, 640, 480, c.angle), c.meta);
}

const QVariantMap kSize{{QStringLiteral("w"), 640}, {QStringLiteral("h"), 480}};
// Takes the map by value, so the shared kSize stays unchanged for the other cases.
QVariantMap with(QVariantMap m, const QString& key, const QVariant& v)
{
    m.insert(key, v);
    return m;
}
// The part after the owner's id decides hidden: "_1_k2" and "_0_k2_" plus a companion both set it,
// while a bare trailing "_" has an empty type and adds nothing. An angle of 0 is left out, but 270
// is stated even without a camera.
INSTANTIATE_TEST_SUITE_P(
    Keys, Metadata,
    ::testing::Values(MetaCase{"OwnRoomNoCamera", kMe, false, 0, {}},
                      MetaCase{"OwnRoomCamera", kMe, true, 0, kSize},
                      MetaCase{"Turned", kMe, true, 90, with(kSize, QStringLiteral("angle"), 90)},
                      MetaCase{"TurnedNoCamera", kMe, false, 270, {{QStringLiteral("angle"), 270}}},
                      MetaCase{"Private", kMe + QStringLiteral("_0_k2_") + kOther, true, 0,
                               with(kSize, QStringLiteral("hidden"), true)},
                      MetaCase{"AnyTypeIsHidden",
                               kMe + QStringLiteral("_1_k2"),
                               false,
                               0,
                               {{QStringLiteral("hidden"), true}}},
                      MetaCase{"EmptyType", kMe + QStringLiteral("_"), false, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the room's records and main tile ----

struct RecordCase {
    const char* name;
    QString signedIn;
    QString room;
    QStringList live; // broadcasters in the room, the owner's slot empty when not listed first
    // Who the viewer asked to see; empty means no wish, and the choice falls to the default rules.
    QString asked;
    QStringList records; // uids in order; empty: the entry is abandoned
    // Filled in the same order as records, because the test collects both in one pass and compares
    // them as ordered lists.
    QStringList noCam;   // of those, the ones without camera
    QString main;
};
void PrintTo(const RecordCase& c, std::ostream* os)
{
    *os << c.name;
}
class Records : public RoomFixture, public ::testing::WithParamInterface<RecordCase> {};

// Builds the inputs the way a room has them, live broadcasts plus expected members, then checks
// the resulting order, who is shown without camera, and which tile becomes the main one.
TEST_P(Records, OwnerFirstDefaultsForMembersAndTheMainTile)
{
    const RecordCase& c = GetParam();
    signIn(c.signedIn);
    const QString owner = RoomScreen::getOwnerUidFrommRoomId(c.room);
    // Slot 0 is reserved for the owner and stays null unless the owner is among the live ones. For
    // an owner kOther with only kThird live, the input is {null, kThird} and the result must still
    // start with kOther.
    QVector<BroadcastPtr> live{nullptr};
    for (const QString& uid : c.live) {
        if (uid == owner)
            live.front() = record(uid, c.room);
        else
            live << record(uid, c.room);
    }
    // Members must appear even when they don't broadcast. In kPriv with only kMe live, the
    // companion kOther still gets a record, marked as having no camera.
    QStringList members = RoomScreen::getCompanions(c.room);
    members << owner;
    const auto records = RoomRecords::roomRecords(c.room, live, members);
    // An abandoned entry gives an empty optional, not an empty list. The return keeps the checks
    // below from dereferencing it.
    if (c.records.isEmpty()) {
        EXPECT_FALSE(records.has_value());
        return;
    }
    // Fatal on purpose: the loop below dereferences the optional, which is undefined when it holds
    // nothing.
    ASSERT_TRUE(records.has_value());
    QStringList uids, noCam;
    for (const BroadcastPtr& r : *records) {
        uids << r->user()->iid();
        if (r->noCam())
            noCam << r->user()->iid();
    }
    EXPECT_EQ(uids, c.records);
    EXPECT_EQ(noCam, c.noCam);
    EXPECT_EQ(RoomRecords::mainTileChoice(*records, c.asked, owner), c.main);
}

// Serves as an owner whose profile can't be found, which is what makes an entry fail.
const QString kUnknown = QStringLiteral("e00000000000000000000000000000e1");
const QString kPriv = kMe + QStringLiteral("_0_k2_") + kOther;
// In the own room the user's own record shows no camera even though kMe is listed as live, and the
// main tile goes to kThird; with nobody else there it falls back to kMe. In another's room the
// owner is main, camera or not, unless the asked user is present.
INSTANTIATE_TEST_SUITE_P(
    Cases, Records,
    ::testing::Values(RecordCase{"OwnerLive", kGuest, kOther, {kOther}, {}, {kOther}, {}, kOther},
                      RecordCase{"OwnerNotLiveStillShown",
                                 kGuest,
                                 kOther + QStringLiteral("_1_k2"),
                                 {kThird},
                                 {},
                                 {kOther, kThird},
                                 {kOther},
                                 kOther},
                      RecordCase{"AskedUserGetsTheMainTile",
                                 kGuest,
                                 kOther + QStringLiteral("_1_k2"),
                                 {kOther, kThird},
                                 kThird,
                                 {kOther, kThird},
                                 {},
                                 kThird},
                      RecordCase{"OwnRoomShowsTheOwnRecordEvenWhenListed",
                                 kMe,
                                 kMe,
                                 {kMe, kThird},
                                 {},
                                 {kMe, kThird},
                                 {kMe},
                                 kThird},
                      RecordCase{"OwnRoomAloneMainIsTheOwner", kMe, kMe, {}, {}, {kMe}, {kMe}, kMe},
                      RecordCase{"PrivateCompanionWithoutBroadcast",
                                 kGuest,
                                 kPriv,
                                 {kMe},
                                 {},
                                 {kMe, kOther},
                                 {kOther},
                                 kMe},
                      RecordCase{
                          "MissingOwnerProfileAbandons", kGuest, kUnknown, {}, {}, {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- with the main connection ----

// Answers every profile request with nothing, as a profile service that doesn't know the ids.
struct SilentProfiles : ProfileTransport {
    bool isConnected() const override { return true; }
    void loadUsers(const QStringList&,
                   std::function<void(std::optional<QVariantMap>)> done) override
    {
        // An empty map is still an answer, unlike an empty optional, so the loader sees a finished
        // request with no users in it. The callback runs before loadUsers returns.
        done(QVariantMap{});
    }
};

class Controller : public RoomFixture {
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        ASSERT_TRUE(standin.listen());
        Settings::FMS_URL = standin.mainUrl();
        Settings::FMS_URL_LIVE = standin.liveUrl();
        FMSRequest::start();
        // Terms and media access are granted at once, so a start reaches the selfie step without
        // any dialog. An empty hook is one these tests don't observe.
        RoomsManager::installServices({
            .termsConfirmed = [] { return true; },
            .showTerms = {},
            .getAccessMedia = [](std::function<void()> granted) { granted(); },
            .takeSelfie =
                [this](bool, std::function<void(const QImage&, bool)> done) {
                    ++selfies;
                    // The callback is kept instead of run, which leaves the start waiting. The
                    // test decides when the selfie arrives and what may happen before it.
                    pendingSelfie = std::move(done);
                },
            .sendClaimPreview = [this](const QString& uid, const QImage&, const QString&,
                                       const QString& p) { claims << uid + QLatin1Char(' ') + p; },
            .trackEvent = {},
            .showLogInForGuest = {},
            .showLowLevel = {},
            .showOutgoingCall = {},
        });
    }
    // Connecting is asynchronous, so this waits until the connection reports itself up. The result
    // must be asserted by the caller, because the steps after it depend on it.
    bool connectMain()
    {
        FMSRequest::connectFMS();
        return zb::test::waitUntil([] { return FMSRequest::checkConnection(); });
    }

public:
    // This and answerSelfie are public because the step lambdas of LockCase work on a Controller
    // from outside the class.
    void advance(qint64 ms) { clock.advance(ms); }
    // Delivers the held selfie, with or without a face. Fails the test if no selfie was asked for,
    // since calling an empty std::function would throw.
    void answerSelfie(bool face)
    {
        QImage picture(64, 64, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        ASSERT_TRUE(pendingSelfie);
        // The slot is emptied before the callback runs, so a selfie requested from inside the
        // callback is kept and one answer can't be delivered twice.
        auto done = std::exchange(pendingSelfie, {});
        done(picture, face);
    }
    // The room commands the stand-in has seen, once a later marker has arrived.

protected:
    // Returns the create and finish commands in order of arrival, each as its name plus the first
    // argument if there is one, such as the create command followed by the room id. Other
    // commands, the marker included, are filtered out.
    QStringList sent()
    {
        // Without a connection the marker couldn't arrive, so the list is returned as it stands.
        if (FMSRequest::checkConnection()) {
            // The count taken beforehand makes sure a marker left from an earlier call to sent()
            // isn't mistaken for the new one.
            const std::size_t before = standin.calls().size();
            FMSRequest::call(QStringLiteral("uncacheUser"));
            EXPECT_TRUE(zb::test::waitUntil([&] {
                return standin.calls().size() > before &&
                       standin.calls().back().name == QLatin1String("uncacheUser");
            }));
        }
        QStringList out;
        for (const auto& c : standin.calls()) {
            if (c.name != RoomsManager::CREATE_BROADCAST &&
                c.name != RoomsManager::FINISH_BROADCAST)
                continue;
            QString line = c.name;
            if (!c.args.empty())
                line += QLatin1Char(' ') + c.args[0].toString();
            out << line;
        }
        for (const auto& f : standin.catalogueFaults())
            ADD_FAILURE() << f.command.toStdString() << ": " << f.fault.toStdString();
        return out;
    }

    zb::test::TempDataDir dataDir;
    RtmpStandin standin;
    int selfies = 0;
    std::function<void(const QImage&, bool)> pendingSelfie;
    QStringList claims;
};

// Each step list starts a broadcast in the own room with a new selfie, connected.
struct LockCase {
    const char* name;
    // Runs after the start has asked for its selfie, so a step can answer it, finish first, or
    // move the clock.
    std::function<void(Controller&)> steps;
    bool locked;
    bool broadcasting; // in the own room
    QStringList sent;
    int selfies;
};
void PrintTo(const LockCase& c, std::ostream* os)
{
    *os << c.name;
}
class StartLock : public Controller, public ::testing::WithParamInterface<LockCase> {};

// Starts once, applies the steps of the case, then checks the four visible results together: the
// lock, the room counted as broadcasting, the commands that went out and the number of selfies
// taken.
TEST_P(StartLock, FinishingAlwaysWins)
{
    const LockCase& c = GetParam();
    signIn(kMe);
    ASSERT_TRUE(connectMain());
    RoomsManager::startMyBroadcast();
    c.steps(*this);
    EXPECT_EQ(RoomsManager::closedForStart(), c.locked);
    EXPECT_EQ(RoomsManager::broadcastingInRoomNow(), c.broadcasting ? kMe : QString());
    EXPECT_EQ(sent(), c.sent);
    EXPECT_EQ(selfies, c.selfies);
}

// Spelled in the format that sent() builds, command name, a space and the room id.
const QString kCreate = RoomsManager::CREATE_BROADCAST + QLatin1Char(' ') + kMe;
const QString kFinish = RoomsManager::FINISH_BROADCAST;
INSTANTIATE_TEST_SUITE_P(
    Steps, StartLock,
    ::testing::Values(
        // Before the selfie there is no lock yet.
        LockCase{"WaitingForTheSelfie", [](Controller&) {}, false, false, {}, 1},
        // A face: the preview uploads under the lock (the test's preview service never answers).
        LockCase{"FaceLocksUntilThePreviewAnswers",
                 [](Controller& t) { t.answerSelfie(true); },
                 true,
                 true,
                 {},
                 1},
        LockCase{"ASecondStartUnderTheLockIsRefused",
                 [](Controller& t) {
                     t.answerSelfie(true);
                     // The selfie count of 1 and the empty command list show that this second
                     // start neither asks for a picture nor creates anything.
                     RoomsManager::startMyBroadcast();
                 },
                 true,
                 true,
                 {},
                 1},
        LockCase{"TheLockLiftsAfterTwentySecondsAndTheRoomIsKept",
                 [](Controller& t) {
                     t.answerSelfie(true);
                     // Tests both sides of the limit: one millisecond short of START_LOCK_MS the
                     // lock still holds, and at exactly START_LOCK_MS it is gone. The room stays
                     // marked as broadcasting and nothing has been sent.
                     t.advance(RoomsManager::START_LOCK_MS - 1);
                     EXPECT_TRUE(RoomsManager::closedForStart());
                     t.advance(1);
                 },
                 false,
                 true,
                 {},
                 1},
        LockCase{"FinishUnderTheLockEndsIt",
                 [](Controller& t) {
                     t.answerSelfie(true);
                     // The finish goes out although no create was sent before it, because the room
                     // already counts as broadcasting while the preview uploads.
                     RoomsManager::finishMyBroadcast();
                 },
                 false,
                 false,
                 {kFinish},
                 1},
        LockCase{"FinishBeforeTheSelfieCancelsTheStart",
                 [](Controller& t) {
                     RoomsManager::finishMyBroadcast();
                     // The selfie callback outlives the cancelled start. Answering it late must
                     // not create the broadcast after all.
                     t.answerSelfie(false);
                 },
                 false,
                 false,
                 {},
                 1},
        LockCase{"NoFaceCreatesAtOnce",
                 [](Controller& t) { t.answerSelfie(false); },
                 false,
                 true,
                 {kCreate},
                 1},
        LockCase{"SendingAgainNeedsNoSelfie",
                 [](Controller& t) {
                     t.answerSelfie(false);
                     // The false argument skips the selfie. The create command therefore goes out
                     // a second time while the selfie count stays at 1.
                     RoomsManager::startMyBroadcast(kMe, false);
                 },
                 false,
                 true,
                 {kCreate, kCreate},
                 1},
        LockCase{"LiveThenFinished",
                 [](Controller& t) {
                     t.answerSelfie(false);
                     RoomsManager::finishMyBroadcast();
                 },
                 false,
                 false,
                 {kCreate, kFinish},
                 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs without a connection, because the claim leaves through the service hook. The list
// comparison demands exactly one claim, and its last part must be "private" for a room with a
// companion.
TEST_F(Controller, WithoutAFaceTheSelfieGoesToTheModerators)
{
    signIn(kMe);
    RoomScreen::setRoomId(kPriv);
    RoomsManager::startMyBroadcast(kPriv);
    answerSelfie(false);
    EXPECT_EQ(claims, QStringList{kMe + QStringLiteral(" private")});
    EXPECT_FALSE(My::isFace());
}

// Ending a broadcast while disconnected has two effects: the start kept for later is dropped, and
// the finish itself is remembered until the connection is back.
TEST_F(Controller, AnEndWhileDownGoesOutWhenTheConnectionIsBackAndNothingComesBack)
{
    signIn(kMe);
    RoomsManager::startMyBroadcast(kMe, false); // down: kept for the next sign-in
    EXPECT_EQ(RoomsManager::broadcastingInRoomNow(), kMe);
    RoomsManager::finishMyBroadcast();
    EXPECT_TRUE(RoomsManager::broadcastingInRoomNow().isEmpty()) << "not restarted later";
    EXPECT_TRUE(RoomsManager::finishPending());

    ASSERT_TRUE(connectMain());
    RoomsManager::mainConnected();
    // The second call stands for another connect event. The first one has used up the pending
    // finish, so exactly one finish and no create may be seen.
    RoomsManager::mainConnected();
    EXPECT_EQ(sent(), QStringList{kFinish}) << "once";
    EXPECT_FALSE(RoomsManager::finishPending());
}

// The counterpart of the test above: with no broadcast under way, a finish is neither sent nor
// worth remembering, even though the connection is up.
TEST_F(Controller, NoEndIsSentForABroadcastThatNeverRan)
{
    signIn(kMe);
    ASSERT_TRUE(connectMain());
    RoomsManager::finishMyBroadcast();
    EXPECT_TRUE(sent().isEmpty());
}

// Entering joins the chat channel before the profiles are there. When they turn out to be missing,
// the entry is given up and must undo that join, otherwise the user would stay in the channel of a
// room never entered.
TEST_F(Controller, AnAbandonedEntryLeavesTheChannelItJoined)
{
    signIn(kMe);
    ASSERT_TRUE(connectMain());
    SilentProfiles profiles;
    UserLoader::start(&profiles);
    const QString room = kUnknown + QStringLiteral("_1_k2");
    RoomsManager::goInRoom(room);
    EXPECT_TRUE(ChatSO::joined(room)) << "joined while the profiles load";
    // Profile requests are collected into batches, and moving the clock by one interval sends the
    // batch. SilentProfiles answers at once, so the outcome can be checked on the next line.
    clock.advance(UserLoader::BATCH_INTERVAL_MS);
    EXPECT_FALSE(ChatSO::joined(room));
    EXPECT_TRUE(RoomScreen::roomId().isEmpty());
    // The loader holds a pointer to the local profiles object, so it has to be detached before
    // that object goes out of scope.
    UserLoader::setTransport(nullptr);
}

// Two entries overlap here: the first waits for an unknown owner, the second completes
// immediately. When the first one's answer arrives it must neither change the current room nor
// keep its channel joined.
TEST_F(Controller, ALaterEntryWinsOverOneStillLoading)
{
    signIn(kMe);
    ASSERT_TRUE(connectMain());
    SilentProfiles profiles;
    UserLoader::start(&profiles);
    const QString slow = kUnknown + QStringLiteral("_1_k2");
    RoomsManager::goInRoom(slow);
    RoomsManager::goInRoom(kOther); // pooled: entered at once
    EXPECT_EQ(RoomScreen::roomId(), kOther);
    // Lets the stale load finish now, with the newer room already entered; this is the moment at
    // which it could overwrite it.
    clock.advance(UserLoader::BATCH_INTERVAL_MS);
    EXPECT_EQ(RoomScreen::roomId(), kOther);
    EXPECT_FALSE(ChatSO::joined(slow));
    UserLoader::setTransport(nullptr);
}

// Walks through a whole visit. The owner kOther doesn't broadcast, yet gets the first tile without
// camera and the main place, ahead of kThird who is live. Leaving clears the room id and keeps one
// of the two tiles, emptied, for reuse.
TEST_F(Controller, EnteringFillsTheTilesAndTheOwnersTileIsMain)
{
    signIn(kMe);
    const QString room = kOther + QStringLiteral("_1_k2");
    PostersScreen::broadcastStart(
        {{QStringLiteral("uid"), kThird}, {QStringLiteral("roomId"), room}});
    ASSERT_TRUE(PostersScreen::getBroadcast(kThird)) << "the pooled profiles start it at once";
    RoomsManager::goInRoom(room);
    EXPECT_EQ(RoomScreen::roomId(), room);
    EXPECT_EQ(shownUids(), (QStringList{kOther, kThird}));
    EXPECT_TRUE(RoomScreen::getRoomBroadcastByUid(kOther)->brData()->noCam());
    EXPECT_EQ(RoomScreen::selectedUser()->iid(), kOther);
    EXPECT_EQ(NavigationLogic::location(), NavigationLogic::ROOM);

    RoomsManager::exitFromRoom();
    EXPECT_TRUE(RoomScreen::roomId().isEmpty());
    // Fatal, because front() on an empty pool is undefined.
    ASSERT_EQ(screen->pool().size(), 1) << "one emptied tile is kept";
    EXPECT_TRUE(screen->pool().front()->isEmptied());
}

// ---- calling a user ----

struct CallCase {
    const char* name;
    QString signedIn;
    int level;
    // A double so that NaN can stand for a record without the field. NaN compares false with every
    // number, so the case differs from a stated 0 even though both must count as no VIP.
    double vip;
    bool privateCall;
    bool outOfEnergy;
    QStringList seen; // what the checks showed, then the call screen and the command
};
void PrintTo(const CallCase& c, std::ostream* os)
{
    *os << c.name;
}
class CallChecks : public Controller, public ::testing::WithParamInterface<CallCase> {};

// Records every visible step of a call in one list, so the comparison proves both which check
// stopped it and that nothing came after. The list ends with the command itself when all checks
// pass.
TEST_P(CallChecks, FirstFailingCheckStops)
{
    const CallCase& c = GetParam();
    QStringList seen;
    // Replaces the hooks from SetUp with ones that write to seen. They refer to that local list,
    // so they are meant for this test body alone.
    RoomServices hooks{
        .termsConfirmed = [] { return true; },
        .showTerms = {},
        .getAccessMedia = [](std::function<void()> granted) { granted(); },
        .takeSelfie =
            [this](bool forCall, std::function<void(const QImage&, bool)> done) {
                EXPECT_TRUE(forCall);
                pendingSelfie = std::move(done);
            },
        .sendClaimPreview = {},
        .trackEvent = {},
        .showLogInForGuest =
            [&seen] {
                seen << QStringLiteral("login");
                // The guest case expects the list to end here: after this answer no call screen is
                // shown and no command is sent.
                return true;
            },
        .showLowLevel = [&seen] { seen << QStringLiteral("low level"); },
        .showOutgoingCall =
            [&seen](const UserPtr& callee, bool privateCall) {
                seen << QStringLiteral("screen ") + callee->iid() +
                            (privateCall ? QStringLiteral(" private") : QString());
            },
    };
    RoomsManager::installServices(std::move(hooks));
    signIn(c.signedIn);
    My::info()->setLvl(c.level);
    My::info()->setVip(c.vip);
    // A price of 1 makes the energy check matter. The value is static and shared with other tests,
    // so the old one is kept and put back at the end.
    const int cost = std::exchange(EnergyCosts::CALL_USER, 1);
    // The energy value counts what has been used: the maximum for the level means nothing is left,
    // and 0 means the full amount is available.
    My::setEnergy(c.outOfEnergy ? User::getMaxEnergy(c.level) : 0);
    ASSERT_TRUE(connectMain());

    RoomsManager::callToUser(PoolUsers::getUserOrEmptyModel(kOther), c.privateCall);
    // A selfie is pending only if the earlier checks let the call through. Answering without a
    // face is what puts noFace into the command.
    if (pendingSelfie)
        answerSelfie(false);
    // Only the VIP shop is recorded, with the reason it was opened for. Any other popup leaves no
    // entry, so the empty list of NoEnergyLeft means no VIP shop, no call screen and no command.
    for (IPopUp* p : PopUper::popups())
        if (auto* shop = dynamic_cast<PopupBuyVIP*>(p))
            seen << QStringLiteral("vip shop ") + shop->reason();
    // Whatever went out has arrived once this marker has.
    FMSRequest::call(QStringLiteral("uncacheUser"));
    EXPECT_TRUE(zb::test::waitUntil([&] {
        return !standin.calls().empty() &&
               standin.calls().back().name == QLatin1String("uncacheUser");
    }));
    for (const auto& call : standin.calls()) {
        if (call.name != RoomsManager::CALL_TO_USER)
            continue;
        ASSERT_EQ(call.args.size(), 3u);
        // Unlike the broadcast metadata, a call states its angle even when it is 0. A missing key
        // would read as an empty string and not match "angle 0". The type is appended only if
        // present, giving "angle 0 type 0" for a private call.
        const QVariantMap meta = call.args[2].toVariant().toMap();
        seen << call.name + QLatin1Char(' ') + call.args[0].toString() +
                    (call.args[1].toBool() ? QStringLiteral(" noFace") : QString()) +
                    QStringLiteral(" angle ") + meta.value(QStringLiteral("angle")).toString() +
                    (meta.contains(QStringLiteral("type"))
                         ? QStringLiteral(" type ") + meta.value(QStringLiteral("type")).toString()
                         : QString());
    }
    EnergyCosts::CALL_USER = cost;
    EXPECT_EQ(seen, c.seen);
}

// A record that never had the field.
constexpr double kNoVip = std::numeric_limits<double>::quiet_NaN();
// The command name is written out instead of taken from CALL_TO_USER, so a change to the name on
// the wire shows up as a failure.
const QString kCalled = QStringLiteral("callToUser ") + kOther + QStringLiteral(" noFace angle 0");
// Each stopping case passes the checks before its own: the guest has level 5, so login isn't a
// matter of level, and the private call without VIP also has level 5, so it gets as far as the
// shop. VIP 1 makes up for level 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallChecks,
    ::testing::Values(
        CallCase{"GuestSignsInFirst", kGuest, 5, 0, false, false, {QStringLiteral("login")}},
        CallCase{"LevelZeroWithoutVipIsTooLow",
                 kMe,
                 0,
                 kNoVip,
                 false,
                 false,
                 {QStringLiteral("low level")}},
        CallCase{
            "LevelZeroWithVipZeroIsTooLow", kMe, 0, 0, false, false, {QStringLiteral("low level")}},
        CallCase{"VipCallsAtLevelZero",
                 kMe,
                 0,
                 1,
                 false,
                 false,
                 {QStringLiteral("screen ") + kOther, kCalled}},
        CallCase{"PrivateNeedsVip",
                 kMe,
                 5,
                 kNoVip,
                 true,
                 false,
                 {QStringLiteral("vip shop click-call")}},
        CallCase{"NoEnergyLeft", kMe, 5, 0, false, true, {}},
        CallCase{"Called", kMe, 5, 0, false, false, {QStringLiteral("screen ") + kOther, kCalled}},
        CallCase{"PrivateCall",
                 kMe,
                 5,
                 1,
                 true,
                 false,
                 {QStringLiteral("screen ") + kOther + QStringLiteral(" private"),
                  kCalled + QStringLiteral(" type 0")}}),
    [](const auto& info) { return std::string(info.param.name); });

// checkIgnor gives back the id itself when it is ignored and an empty string when not. The list is
// static, so clearing it is both part of the check and what keeps kOther from staying ignored in
// later tests.
TEST_F(Controller, IgnoredCallersLastForTheProcess)
{
    EXPECT_TRUE(RoomsManager::checkIgnor(kOther).isEmpty());
    RoomsManager::addIgnor(kOther);
    EXPECT_EQ(RoomsManager::checkIgnor(kOther), kOther);
    EXPECT_TRUE(RoomsManager::checkIgnor(kThird).isEmpty());
    RoomsManager::clearIgnorlist();
    EXPECT_TRUE(RoomsManager::checkIgnor(kOther).isEmpty());
}

} // namespace
