/*
 * Connects the session's call and broadcast notices to the call screen, the call-back popup and
 * the summary of an own broadcast. wireCalls first makes and registers the one BattleCall, then
 * adds callbacks that read its live state to the service tables of FeatureCalls and Lumo, and
 * connects the signals last. Traffic runs both ways: the session and the application ask through
 * the services what is on top, while the signals drive the screen, the rooms and the popups. The
 * connections all use `owner` as context, so they end when it is destroyed.
 */
#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/channels/ChatSO.h"
#include "module/screens/call/BattleCall.h"
#include "module/screens/call/CallRoom.h"
#include "module/screens/call/PopupCallBackScreen.h"
#include "module/screens/call/SwipeBroadcastEnd.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "module/screens/room/RoomScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/session/AccountCalls.h"
#include "module/session/FMSResponse.h"
#include "module/session/FeatureCalls.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/UserLoader.h"
#include "module/utils/Hooks.h"

#include <QLoggingCategory>

namespace lumo {

Q_DECLARE_LOGGING_CATEGORY(lcState)

namespace {

// `owner` is the connection's context object, which is what lets a lambda or a static function
// receive the signal and still be disconnected when `owner` goes.
template <typename Sender, typename Signal, typename Receiver>
void wire(const Sender* sender, Signal signal, QObject* owner, Receiver receiver)
{
    QObject::connect(sender, signal, owner, guarded(std::move(receiver)));
}

// Empty while no own user is set, so callers get a string in either case.
QString ownId()
{
    const UserPtr& me = My::info();
    return me ? me->iid() : QString();
}

} // namespace

// The call screen, the missed-call popup and the own broadcast's summary: the one call screen
// is made here and lives with `owner`; the server's call notices reach them.
void wireCalls(FMSResponse& response, QObject* owner)
{
    auto* screen = new BattleCall;
    screen->setParent(owner); // reused for every call, never released by the stack
    // The handlers below fetch the screen again through callScreen() instead of capturing this
    // pointer, and do nothing when it is null.
    BattleCall::setCallScreen(screen);

    // Starts from the table already installed, so the entries not set here go back unchanged.
    FeatureServices services = FeatureCalls::services();
    // No value means that no call screen is on top. A call on top whose user is not set still
    // gives its state, with an empty id.
    services.callPopup = []() -> std::optional<CallPopupInfo> {
        const BattleCall* top = BattleCall::onTop();
        if (!top)
            return std::nullopt;
        return CallPopupInfo{top->currentState(), top->toUser() ? top->toUser()->iid() : QString()};
    };
    services.closedForCall = &RoomScreen::closedForCall;
    services.callIgnored = [](const QString& uid) {
        return !RoomsManager::checkIgnor(uid).isEmpty();
    };
    FeatureCalls::installServices(std::move(services));

    LumoServices app = Lumo::services();
    // Names a callee only while the screen on top is in the I_CALL state and has a user; in every
    // other case the answer is an empty string.
    app.outgoingCallee = [] {
        const BattleCall* top = BattleCall::onTop();
        return top && top->currentState() == BattleCall::I_CALL && top->toUser()
                   ? top->toUser()->iid()
                   : QString();
    };
    Lumo::installServices(std::move(app));

    const FeatureCalls* f = &response.features();
    wire(f, &FeatureCalls::incomingCall, owner, [](const IncomingCall& call) {
        // Loaded already: the loader answers at once.
        UserLoader::load(call.callerId, [call](const UserPtr& caller) {
            // Looked up inside the callback, when the user has arrived, so a missing screen or a
            // failed load ends the call here without showing anything.
            BattleCall* s = BattleCall::callScreen();
            if (!s || !caller)
                return;
            s->callIn(caller, call.angle, call.privateCall, call.roomId);
            // Comes after callIn because the room in the log is read back from the screen, not
            // taken from the notice.
            qCInfo(lcState, "incoming call from %s to room %s, angle %d%s",
                   qPrintable(call.callerId), qPrintable(s->roomIdFromIncomingCall()), call.angle,
                   call.privateCall ? ", private" : "");
        });
    });
    wire(f, &FeatureCalls::callRingEnded, owner, [] {
        qCInfo(lcState, "call ring ended");
        if (BattleCall* s = BattleCall::callScreen())
            s->endRing();
    });
    wire(f, &FeatureCalls::outgoingCallAccepted, owner,
         [](const QString& proposed, const QString& callee) {
             // The callee's room comes through the server: only one the two of us may meet in.
             const QString room = CallRoom::choose(proposed, ownId(), callee);
             // The ring ends before the room changes, and a missing screen does not stop the steps
             // that follow.
             if (BattleCall* s = BattleCall::callScreen())
                 s->endRing();
             qCInfo(lcState, "call accepted by %s in room %s", qPrintable(callee),
                    qPrintable(room));
             // Entering and broadcasting use the same chosen `room`; the raw `proposed` value must
             // not be used past this point.
             RoomsManager::goInRoom(room, callee);
             RoomsManager::startMyBroadcast(room, false);
             PopUper::closeAll();
         });
    wire(f, &FeatureCalls::callDeclinedAlertDue, owner, [] {
        auto* alert = new PopupNewAlert; // the stack owns it once shown
        alert->setState(QStringLiteral("dellSU"));
        PopUper::show(alert);
    });
    wire(f, &FeatureCalls::incomingCallAngle, owner, &BattleCall::validateCamAngle);
    wire(f, &FeatureCalls::callBackDue, owner, [](const QString& uid) {
        qCInfo(lcState, "call back %s", qPrintable(uid));
        UserLoader::load(uid, [](const UserPtr& caller) {
            if (!caller)
                return;
            // Made only once the user is loaded, so a failed load leaves no popup behind to
            // release.
            auto* popup = new PopupCallBackScreen;
            popup->setToUser(caller);
            PopUper::show(popup);
        });
    });
    wire(f, &FeatureCalls::callerIgnored, owner, &RoomsManager::addIgnor);

    wire(f, &FeatureCalls::ownBroadcastSummaryReset, owner, [](qint64 start) {
        // The reset comes first so that it cannot undo the new start time.
        SwipeBroadcastEnd::reset();
        SwipeBroadcastEnd::setStartTime(start);
    });
    wire(f, &FeatureCalls::ownBroadcastShared, owner, &SwipeBroadcastEnd::addShare);
    wire(&response.account(), &AccountCalls::broadcastEndDue, owner, [](int card, qint64 endTime) {
        // The result decides only whether the reward is logged; the summary has its card and end
        // time by then.
        if (SwipeBroadcastEnd::broadcastReward(card, endTime))
            qCInfo(lcState, "broadcast summary: reward card %d, %d min", card,
                   SwipeBroadcastEnd::getMinutes());
    });
    wire(ChatSO::notifier(), &ChatNotifier::ownLiked, owner, &SwipeBroadcastEnd::addLike);
    wire(Online::notifier(), &OnlineNotifier::presenceUpdated, owner,
         [](const PresenceUpdate& update) {
             // An update without own viewers is not passed on, so it cannot replace the viewers
             // the summary was given before.
             if (!update.myViewers.isEmpty())
                 SwipeBroadcastEnd::updateMyViewers(update.myViewers);
         });
}

} // namespace lumo
