// The call screen's state machine: what each way out of a ring sends, where an accepted call
// meets, and what the screen is left as; the commands go to the in-process stand-in on a
// loopback port, which checks them against the catalogue.
#include "OverlayFixture.h"
#include "RtmpStandin.h"
#include "Wait.h"
#include "module/core/ModuleState.h"
#include "module/screens/call/BattleCall.h"
#include "module/screens/room/RoomScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/session/FMSRequest.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"

#include <functional>

using namespace Qt::StringLiterals;
using zb::amf::Value;
using zb::standin::RtmpStandin;

namespace {

// Runs BattleCall through its ways in and out against a real connection to an in-process server.
// The fixture connects, registers the users, installs one reused screen and records restart
// requests for the own broadcast. Each test opens a call with callIn or callOut, moves the fake
// clock past the show delay or ring limit, acts, and then compares the commands that arrived, the
// room entered and the idle state left behind. Time on the screen comes from the fake clock, while
// network steps wait for real, so the two are never interchangeable.
const QString kMe = u"a00000000000000000000000000000a1"_s;
const QString kPeer = u"b00000000000000000000000000000b1"_s;
const QString kStranger = u"d00000000000000000000000000000d1"_s;

class CallScreen : public OverlayFixture {
protected:
    void SetUp() override
    {
        // The module's state is static and outlives a test, so it is cleared before the base
        // fixture builds on it and again at the end.
        resetModuleState();
        OverlayFixture::SetUp();
        ASSERT_TRUE(standin.listen());
        Settings::FMS_URL = standin.mainUrl();
        Settings::FMS_URL_LIVE = standin.liveUrl();
        FMSRequest::start();
        FMSRequest::connectFMS();
        // Connecting finishes later, not within connectFMS, so a test that began at once could
        // ring while still offline.
        ASSERT_TRUE(zb::test::waitUntil([] { return FMSRequest::checkConnection(); }));
        My::setInfo(User::make(kMe));
        // An accepted call's room is entered once its people's profiles are known.
        for (const QString& id : {kPeer, kStranger})
            PoolUsers::addUser(User::make(id));
        screen = new BattleCall;
        screen->setParent(&owner); // reused, so never the stack's to release
        // The static functions of BattleCall, such as validateCamAngle and onTop, work on the
        // installed screen, so it has to be the same one the tests hold.
        BattleCall::setCallScreen(screen);
        // A restart is noted as the room id, with a suffix when the selfie flag is set. Table rows
        // give the bare room, so they also require that flag to be false.
        QObject::connect(RoomsManager::notifier(), &RoomsManager::broadcastRestartDue, &owner,
                         [this](const QString& room, bool selfie) {
                             restarts << room + (selfie ? u" with selfie"_s : QString());
                         });
    }
    void TearDown() override
    {
        OverlayFixture::TearDown();
        resetModuleState();
    }
    void dropConnection()
    {
        FMSRequest::setAllowRec(false);
        standin.dropMain();
        ASSERT_TRUE(zb::test::waitUntil([] { return !FMSRequest::checkConnection(); }));
    }
    // What went out of the three call commands, as "name(arg, ...)", once every earlier
    // command has arrived (the connection keeps the order).
    QStringList sent()
    {
        // The getFriends call serves as a barrier: once its answer is back, whatever was sent
        // before it on the same connection has arrived. Offline no answer could come, so the step
        // is skipped and the calls recorded so far are read directly.
        if (FMSRequest::checkConnection()) {
            bool back = false;
            zb::rtmp::Responder r;
            r.result = [&](const Value&) { back = true; };
            FMSRequest::call(u"getFriends"_s, std::move(r), {Value(kMe)});
            EXPECT_TRUE(zb::test::waitUntil([&] { return back; }));
        }
        QStringList out;
        for (const auto& c : standin.calls()) {
            // Leaves out other traffic, including the barrier request above, so the expected lists
            // need to name only call commands.
            if (c.name != BattleCall::CANCEL_CALL && c.name != BattleCall::CALL_NOT_ACCEPTED &&
                c.name != BattleCall::ACCEPT_CALL)
                continue;
            QStringList args;
            // Booleans are spelled out by hand and other values go through toString, which gives
            // for example "acceptCall(peer, room, false)" with the real ids in place.
            for (const Value& a : c.args)
                args << (a.isBool() ? (a.toBool() ? u"true"_s : u"false"_s) : a.toString());
            out << c.name + u'(' + args.join(u", "_s) + u')';
        }
        return out;
    }
    // Compares with the fixture's own screen, so a different dialog on top counts as not shown.
    bool shown() const { return BattleCall::onTop() == screen; }

    RtmpStandin standin;
    BattleCall* screen = nullptr;
    QStringList restarts;
};

// How the ring begins. The outgoing kinds differ only in the private flag passed to callOut.
enum class Open { Outgoing, OutgoingPrivate, Incoming };
// How the ring ends. RunOut lets the clock reach the limit and EndRing calls endRing directly; the
// rest are the user's own choices.
enum class Act { HangUp, Accept, Ignore, RunOut, EndRing };

// One row of the table: the situation before the act, the act, and then everything it must leave
// behind. Empty lists and strings are expectations too, meaning that nothing was sent, entered or
// restarted.
struct CallCase {
    const char* name;
    Open open;
    // Passed to callIn unchanged, so rows may hold rooms that the screen must refuse.
    QString proposedRoom; // the incoming call's room
    QString broadcasting; // where the own broadcast runs; empty for none
    // When false, the connection is dropped after the ring is already showing, so the loss happens
    // in the middle of a call.
    bool connected;
    Act act;
    QStringList sent;
    QString roomAfter; // the room shown afterwards
    QStringList restarts;
    bool ignored;
};
void PrintTo(const CallCase& c, std::ostream* os)
{
    *os << c.name;
}

class CallStates : public CallScreen, public ::testing::WithParamInterface<CallCase> {};

// Opens a call, confirms the ringing state, performs one act and checks its effects. The final
// idle checks are the same for every row, whichever way out was taken and whether or not the
// server could be told.
TEST_P(CallStates, EachWayOutSendsItsAnswerAndLeavesTheScreenIdle)
{
    const CallCase& c = GetParam();
    // Set before the call opens, since accepting compares the broadcast's room with the room of
    // the call.
    RoomsManager::setBroadcastingInRoomNow(c.broadcasting);
    if (c.open == Open::Incoming) {
        screen->callIn(User::make(kPeer), 90, false, c.proposedRoom);
    } else {
        screen->callOut(User::make(kPeer), c.open == Open::OutgoingPrivate);
        // The clock has not moved yet, so the screen must still be hidden; advancing by exactly
        // the delay must then show it.
        EXPECT_FALSE(shown()) << "an outgoing call shows after its delay";
        clock.advance(BattleCall::SHOW_DELAY_MS);
    }
    ASSERT_TRUE(shown());
    EXPECT_TRUE(screen->ringing());
    EXPECT_EQ(screen->toUser()->iid(), kPeer);
    // Holds for outgoing rings only; an incoming one must leave it false.
    EXPECT_EQ(screen->play(), c.open != Open::Incoming);
    EXPECT_FALSE(ChatInputState::inputVisible());
    if (!c.connected)
        dropConnection();

    switch (c.act) {
    case Act::HangUp:
        screen->upBtn();
        break;
    case Act::Accept:
        screen->accept();
        break;
    case Act::Ignore:
        screen->ignore();
        break;
    case Act::RunOut:
        // Checks both sides of the limit: one millisecond short the screen is still up, and the
        // last millisecond ends the ring. For outgoing calls the show delay has already passed
        // here, so the limit counts from the moment the screen appears.
        clock.advance(BattleCall::RING_MS - 1);
        ASSERT_TRUE(shown()) << "rang out early";
        clock.advance(1);
        break;
    case Act::EndRing:
        screen->endRing();
        break;
    }

    EXPECT_EQ(sent(), c.sent);
    EXPECT_TRUE(standin.catalogueFaults().empty())
        << standin.catalogueFaults().front().fault.toStdString();
    EXPECT_EQ(RoomScreen::roomId(), c.roomAfter);
    EXPECT_EQ(restarts, c.restarts);
    // checkIgnor returns the id of a listed user and an empty string for others, which covers both
    // kinds of row.
    EXPECT_EQ(RoomsManager::checkIgnor(kPeer), c.ignored ? kPeer : QString());
    EXPECT_FALSE(shown());
    EXPECT_TRUE(stack().isEmpty());
    EXPECT_FALSE(screen->ringing());
    EXPECT_FALSE(screen->play());
    // An idle screen still has a user object, with the id "n", so toUser can be read without a
    // call in progress.
    EXPECT_EQ(screen->toUser()->iid(), u"n"_s);
    EXPECT_TRUE(ChatInputState::inputVisible());
}

// The room constants begin with the id of the room's owner. Being static in one file, they are
// initialised in order, after the user ids they are built from and before the table that uses
// them.
const QString kPeersRoom = kPeer + u"_1_k2j3"_s;
const QString kStrangersRoom = kStranger + u"_1_k2j3"_s;
// A private room carries "_0_" and ends with its two members, separated by a comma. This one lists
// the peer and the own user, so accepting enters it as it stands.
const QString kPrivateOfBoth = kPeer + u"_0_k2j3_"_s + kPeer + u","_s + kMe;
// The same shape with a stranger in place of the own user: accepting must not enter it and falls
// back to the own room.
const QString kPrivateWithoutMe = kPeer + u"_0_k2j3_"_s + kPeer + u","_s + kStranger;
const QString kElsewhere = kStranger + u"_1_zz"_s;

// A proposed room is kept if it is the caller's own or a private one listing the own user; an
// empty, foreign or malformed one is replaced by kMe, both in the command and as the room entered.
// A running broadcast is restarted only when its room differs: from kElsewhere to kPeersRoom gives
// one restart, from kMe to kMe none. Offline rows send nothing, yet still enter the room or list
// the caller.
INSTANTIATE_TEST_SUITE_P(
    Cases, CallStates,
    ::testing::Values(CallCase{"CancellingAnOutgoingCall",
                               Open::Outgoing,
                               {},
                               {},
                               true,
                               Act::HangUp,
                               {u"cancelCall(%1)"_s.arg(kPeer)},
                               {},
                               {},
                               false},
                      CallCase{"DecliningAnIncomingCall",
                               Open::Incoming,
                               {},
                               {},
                               true,
                               Act::HangUp,
                               {u"callNotAccepted(%1)"_s.arg(kPeer)},
                               {},
                               {},
                               false},
                      CallCase{"OutgoingRingRunningOutTellsTheCallee",
                               Open::Outgoing,
                               {},
                               {},
                               true,
                               Act::RunOut,
                               {u"cancelCall(%1)"_s.arg(kPeer)},
                               {},
                               {},
                               false},
                      CallCase{"IncomingRingRunningOutTellsTheCaller",
                               Open::Incoming,
                               {},
                               {},
                               true,
                               Act::RunOut,
                               {u"callNotAccepted(%1)"_s.arg(kPeer)},
                               {},
                               {},
                               false},
                      CallCase{"ThePeersAnswerEndsTheRingSilently",
                               Open::OutgoingPrivate,
                               {},
                               {},
                               true,
                               Act::EndRing,
                               {},
                               {},
                               {},
                               false},
                      CallCase{"IgnoringDeclinesAndListsTheCaller",
                               Open::Incoming,
                               {},
                               {},
                               true,
                               Act::Ignore,
                               {u"callNotAccepted(%1)"_s.arg(kPeer)},
                               {},
                               {},
                               true},
                      CallCase{"AcceptingWithoutARoomMeetsInTheOwnRoom",
                               Open::Incoming,
                               {},
                               {},
                               true,
                               Act::Accept,
                               {u"acceptCall(%1, %2, false)"_s.arg(kPeer, kMe)},
                               kMe,
                               {},
                               false},
                      CallCase{"AcceptingTheCallersRoom",
                               Open::Incoming,
                               kPeersRoom,
                               {},
                               true,
                               Act::Accept,
                               {u"acceptCall(%1, %2, false)"_s.arg(kPeer, kPeersRoom)},
                               kPeersRoom,
                               {},
                               false},
                      CallCase{"AStrangersRoomBecomesTheOwnRoom",
                               Open::Incoming,
                               kStrangersRoom,
                               {},
                               true,
                               Act::Accept,
                               {u"acceptCall(%1, %2, false)"_s.arg(kPeer, kMe)},
                               kMe,
                               {},
                               false},
                      CallCase{"APrivateRoomOfBothIsTaken",
                               Open::Incoming,
                               kPrivateOfBoth,
                               {},
                               true,
                               Act::Accept,
                               {u"acceptCall(%1, %2, false)"_s.arg(kPeer, kPrivateOfBoth)},
                               kPrivateOfBoth,
                               {},
                               false},
                      CallCase{"APrivateRoomWithoutMeBecomesTheOwnRoom",
                               Open::Incoming,
                               kPrivateWithoutMe,
                               {},
                               true,
                               Act::Accept,
                               {u"acceptCall(%1, %2, false)"_s.arg(kPeer, kMe)},
                               kMe,
                               {},
                               false},
                      CallCase{"NoRoomShapeBecomesTheOwnRoom",
                               Open::Incoming,
                               u"../x"_s,
                               {},
                               true,
                               Act::Accept,
                               {u"acceptCall(%1, %2, false)"_s.arg(kPeer, kMe)},
                               kMe,
                               {},
                               false},
                      CallCase{"AcceptingWhileLiveElsewhereMovesTheBroadcast",
                               Open::Incoming,
                               kPeersRoom,
                               kElsewhere,
                               true,
                               Act::Accept,
                               {u"acceptCall(%1, %2, false)"_s.arg(kPeer, kPeersRoom)},
                               kPeersRoom,
                               {kPeersRoom},
                               false},
                      CallCase{"AcceptingWhileLiveInTheCallsRoomLeavesTheBroadcast",
                               Open::Incoming,
                               {},
                               kMe,
                               true,
                               Act::Accept,
                               {u"acceptCall(%1, %2, false)"_s.arg(kPeer, kMe)},
                               kMe,
                               {},
                               false},
                      CallCase{"HangingUpWhileDownSendsNothing",
                               Open::Outgoing,
                               {},
                               {},
                               false,
                               Act::HangUp,
                               {},
                               {},
                               {},
                               false},
                      CallCase{"AcceptingWhileDownStillEntersTheRoom",
                               Open::Incoming,
                               kPeersRoom,
                               {},
                               false,
                               Act::Accept,
                               {},
                               kPeersRoom,
                               {},
                               false},
                      CallCase{"IgnoringWhileDownStillListsTheCaller",
                               Open::Incoming,
                               {},
                               {},
                               false,
                               Act::Ignore,
                               {},
                               {},
                               {},
                               true}));

TEST_F(CallScreen, AnIncomingCallEndsAnOutgoingRingFirst)
{
    screen->callOut(User::make(kStranger), false);
    clock.advance(BattleCall::SHOW_DELAY_MS);
    ASSERT_TRUE(shown());
    // Part of the first ring is used up, so its limit would fall 5000 ms before that of the call
    // arriving next.
    clock.advance(5000);
    screen->callIn(User::make(kPeer), 0, true, {});
    EXPECT_TRUE(shown());
    EXPECT_EQ(screen->currentState(), BattleCall::CALL_TO_ME);
    EXPECT_EQ(screen->toUser()->iid(), kPeer);
    EXPECT_TRUE(screen->privateCall());
    // The call came without a room, so the own room is already filled in before anything is
    // accepted.
    EXPECT_EQ(screen->roomIdFromIncomingCall(), kMe);
    EXPECT_TRUE(screen->ringing());
    // The old ring's end does not reach the new call.
    clock.advance(BattleCall::RING_MS - 1);
    // One millisecond before the new limit the screen is still up. Had the old timer survived, it
    // would have closed the call 5000 ms earlier.
    EXPECT_TRUE(shown());
}

TEST_F(CallScreen, AnIncomingCallBeforeTheOutgoingShowsCancelsTheOutgoing)
{
    screen->callOut(User::make(kStranger), false);
    screen->callIn(User::make(kPeer), 0, false, {});
    // Passes the moment at which the outgoing call would have appeared; the incoming one must
    // still hold the screen.
    clock.advance(BattleCall::SHOW_DELAY_MS);
    EXPECT_TRUE(shown());
    EXPECT_EQ(screen->currentState(), BattleCall::CALL_TO_ME);
    // Exactly one command is expected: the cancel goes to the stranger, and nothing goes to the
    // peer, whose call is still ringing.
    EXPECT_EQ(sent(), QStringList{u"cancelCall(%1)"_s.arg(kStranger)});
}

TEST_F(CallScreen, AnOutgoingCallHungUpBeforeItShowsNeverShows)
{
    screen->callOut(User::make(kPeer), false);
    screen->upBtn();
    clock.advance(BattleCall::SHOW_DELAY_MS);
    EXPECT_FALSE(shown());
    // The cancel goes out even though the screen was never visible, so hanging up does not depend
    // on the show delay having passed.
    EXPECT_EQ(sent(), QStringList{u"cancelCall(%1)"_s.arg(kPeer)});
}

TEST_F(CallScreen, AnotherDialogTakingThePlaceEndsTheCallForGood)
{
    screen->callIn(User::make(kPeer), 0, false, {});
    ASSERT_TRUE(shown());
    TestDialog* above = dialog();
    PopUper::show(above);
    // Being covered ends the call at once: the ring stops and the user goes back to the
    // placeholder, before the other dialog is closed.
    EXPECT_FALSE(screen->ringing());
    EXPECT_EQ(screen->toUser()->iid(), u"n"_s);
    // Runs through a whole ring time, so a timer left running would fire now and close whatever is
    // on top.
    clock.advance(BattleCall::RING_MS);
    EXPECT_EQ(PopUper::currentScreen(), static_cast<IPopUp*>(above))
        << "the stopped ring closed the dialog above it";
    // Uncovered, the screen has nobody to call: it goes instead of ringing again.
    PopUper::close();
    // A frame and an update pass before the check, so a close put off until either of them has
    // taken place.
    frame();
    FunctionUtils::update();
    EXPECT_FALSE(shown());
    EXPECT_FALSE(screen->ringing());
    // Unlike hanging up or running out, being covered sends neither an answer nor a cancel to the
    // peer.
    EXPECT_EQ(sent(), QStringList{});
}

struct AngleCase {
    const char* name;
    Open open;
    QString uid;
    // The angle expected after the update, where -1 means that it must stay as it was.
    int expected;
};
void PrintTo(const AngleCase& c, std::ostream* os)
{
    *os << c.name;
}
class CallAngles : public CallScreen, public ::testing::WithParamInterface<AngleCase> {};

TEST_P(CallAngles, OnlyTheShownIncomingCallerTurns)
{
    const AngleCase& c = GetParam();
    if (c.open == Open::Incoming) {
        screen->callIn(User::make(kPeer), 90, false, {});
    } else {
        screen->callOut(User::make(kPeer), false);
        // Lets the outgoing call appear, so its angle stays put because of the call's direction
        // and not because the screen is hidden.
        clock.advance(BattleCall::SHOW_DELAY_MS);
    }
    // Read before the update, so rows with -1 need not know the starting angle. For TheCaller it
    // goes from 90 to 270; for AnotherUser it stays at 90.
    const int before = screen->rotateCamCallAngle();
    BattleCall::validateCamAngle(c.uid, 270);
    EXPECT_EQ(screen->rotateCamCallAngle(), c.expected == -1 ? before : c.expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, CallAngles,
                         ::testing::Values(AngleCase{"TheCaller", Open::Incoming, kPeer, 270},
                                           AngleCase{"AnotherUser", Open::Incoming, kStranger, -1},
                                           AngleCase{"AnOutgoingCall", Open::Outgoing, kPeer, -1}));

TEST_F(CallScreen, TheCallersAngleIsTakenAndNotWhenHidden)
{
    screen->callIn(User::make(kPeer), 90, false, {});
    EXPECT_EQ(screen->rotateCamCallAngle(), 90);
    screen->upBtn();
    BattleCall::validateCamAngle(kPeer, 270);
    // The caller's id matches, but the screen has closed, so 270 is dropped and the 90 given to
    // callIn remains.
    EXPECT_EQ(screen->rotateCamCallAngle(), 90);
}

} // namespace
