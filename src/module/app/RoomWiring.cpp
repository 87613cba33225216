#include "module/app/APIProxy.h"
#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/channels/ChatSO.h"
#include "module/profiles/selfie/PopUpSelfie.h"
#include "module/screens/call/BattleCall.h"
#include "module/screens/call/PopupCallBackScreen.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/effects/Hart.h"
#include "module/screens/interim/Placeholders.h"
#include "module/screens/room/RoomBroadcast.h"
#include "module/screens/room/RoomRecords.h"
#include "module/screens/room/RoomScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/session/FeatureCalls.h"
#include "module/session/side/AMSClaimer.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"
#include "module/users/UserLoader.h"
#include "module/utils/Hooks.h"
#include "module/video/publish/MyCam.h"
#include "module/video/publish/StreamPublishControl.h"
#include "module/video/stream/BroadcastData.h"
#include "platform/media/LiveCamera.h"

#include <cmath>

#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace lumo {

Q_DECLARE_LOGGING_CATEGORY(lcState)

namespace {

template <typename Sender, typename Signal, typename Receiver>
void wire(const Sender* sender, Signal signal, QObject* owner, Receiver receiver)
{
    QObject::connect(sender, signal, owner, guarded(std::move(receiver)));
}

// The like's heart: the liker's level picture.
QImage levelHeart(int level)
{
    // The liker's level heart; a level without a picture still flies a plain one.
    if (const QImage* picture = Hart::getHartSource(level))
        return *picture;
    static const QColor colours[] = {QColor(0xE5, 0x39, 0x35), QColor(0xD8, 0x1B, 0x60),
                                     QColor(0x8E, 0x24, 0xAA), QColor(0x1E, 0x88, 0xE5),
                                     QColor(0xFB, 0x8C, 0x00)};
    QImage picture(28, 26, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath heart;
    heart.moveTo(14, 25);
    heart.cubicTo(2, 16, 0, 10, 1, 6);
    heart.cubicTo(3, 0, 11, 0, 14, 6);
    heart.cubicTo(17, 0, 25, 0, 27, 6);
    heart.cubicTo(28, 10, 26, 16, 14, 25);
    p.fillPath(heart, colours[std::clamp(level / 5, 0, 4)]);
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.2));
    p.drawPath(heart);
    return picture;
}

RoomServices roomServices()
{
    RoomServices s;
    s.termsConfirmed = &Lumo::termsConfirmed;
    s.showTerms = &showContentTerms;
    // The permission prompts are not in the module yet: the platform grants at once.
    s.getAccessMedia = [](std::function<void()> granted) { granted(); };
    s.takeSelfie = [](bool forCall, std::function<void(const QImage&, bool)> done) {
        PopUpSelfie::openForBroadcast(forCall, std::move(done));
    };
    s.sendClaimPreview = [](const QString& uid, const QImage& picture, const QString& stream,
                            const QString& privacy) {
        AMSClaimer::instance().sendPreview(uid, picture, stream, zb::amf::Value(privacy));
    };
    s.trackEvent = [](const QString& category, const QString& action, const QString& label,
                      double value) {
        qCInfo(lcState, "analytics %s/%s/%s %g", qPrintable(category), qPrintable(action),
               qPrintable(label), value);
    };
    s.showLogInForGuest = [] {
        OverlayHost& host = OverlayHost::current();
        if (host.loggedIn())
            return false;
        host.showLogin();
        return true;
    };
    s.showLowLevel = [] { PopUper::show(new InterimDialog(QStringLiteral("lowLvl"))); };
    s.showOutgoingCall = [](const UserPtr& callee, bool privateCall) {
        qCInfo(lcState, "outgoing call to %s%s", qPrintable(callee ? callee->iid() : QString()),
               privateCall ? ", private" : "");
        if (BattleCall* screen = BattleCall::callScreen())
            screen->callOut(callee, privateCall);
    };
    return s;
}

} // namespace

void wireRooms(FMSResponse& response, QObject* owner)
{
    // What the publisher reads of the rooms, from the room controller and screen.
    MyCamServices cam = MyCam::services();
    cam.viewersHere = [] {
        const QString room = RoomScreen::roomId();
        return room.isEmpty() ? std::nan("") : PostersScreen::viewers(room);
    };
    cam.broadcastingInRoomNow = &RoomsManager::broadcastingInRoomNow;
    cam.roomIsPrivate = [] { return RoomScreen::isPrivate(); };
    cam.broadcastersInOwnRoom = []() -> std::optional<int> {
        const QString room = RoomsManager::broadcastingInRoomNow();
        if (room.isEmpty())
            return std::nullopt;
        const QVector<BroadcastPtr> live = RoomRecords::registerRoom(room);
        const int n = int(std::count_if(live.cbegin(), live.cend(), [](auto& r) { return !!r; }));
        return std::max(1, n);
    };
    MyCam::installServices(std::move(cam));
    RoomsManager::installServices(roomServices());
    PopupCallBackScreen::installActions(
        {.callToUser = [](const UserPtr& user) { RoomsManager::callToUser(user); },
         .finishCompanionBroadcast = &RoomsManager::finishCompanionBroadcast});

    // An end that could not go out while down goes with the next sign-in.
    wire(&response, &FMSResponse::loggedIn, owner,
         [](const QString&) { RoomsManager::mainConnected(); });
    wire(FMSRequest::notifier(), &SessionNotifier::liveConnected, owner,
         [] { RoomScreen::reconnectedToStreamServer(); });

    // The register's starts and ends reach the room shown: a start elsewhere ends the user's
    // tile here, a start here adds or refreshes it; the publisher recounts its room's cameras.
    const PostersNotifier* posters = PostersScreen::notifier();
    wire(posters, &PostersNotifier::broadcastStarted, owner, [](const BroadcastPtr& b) {
        if (!b || !b->user())
            return;
        const QString uid = b->user()->iid();
        if (b->roomId() != RoomScreen::roomId()) {
            if (!RoomScreen::getRoomBroadcastByUid(uid))
                return;
            RoomScreen::broadcastEnds(uid);
        } else {
            RoomScreen::addBroadcast(b);
        }
        if (RoomsManager::broadcastingInRoomNow() == b->roomId())
            StreamPublishControl::validateNumBroadcasters();
    });
    wire(posters, &PostersNotifier::roomTileEnded, owner, &RoomScreen::broadcastEnds);
    // The server ended the own broadcast (or its room's owner did): it ends here too.
    wire(posters, &PostersNotifier::ownBroadcastFinished, owner,
         [](const QString&) { RoomsManager::finishMyBroadcast(); });

    // Likes and effects play on the tile of the user they are for; anyone else has none.
    const ChatNotifier* chats = ChatSO::notifier();
    wire(chats, &ChatNotifier::heartDue, owner, [](const UserPtr& liker, const QString& liked) {
        RoomScreen::addHeartFor(liked, levelHeart(liker ? liker->lvl() : 0));
    });
    wire(chats, &ChatNotifier::effectDue, owner,
         [](const QString& to, const QString& effect) { RoomScreen::addEffectFor(to, effect); });
}

void wireRoomsBridge(APIProxy* bridge, QObject* owner)
{
    // The log-out ends the own broadcast first.
    wire(bridge, &APIProxy::broadcastEndDue, owner, [] { RoomsManager::finishMyBroadcast(); });
}

} // namespace lumo
