/*
 * Connects the video parts to the rest of the app, so that the camera, the stream views and the
 * preview loader reach rooms, session and user data through installed callbacks. wireVideo
 * installs those services first, then starts the preview loader and subscribes to session, preview
 * and claims signals. wireVideoBridge adds the one subscription that needs the APIProxy. Nearly
 * all work happens later, when a service is called or a signal fires, and the callbacks read the
 * current user and room at that moment.
 */
#include "module/app/APIProxy.h"
#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/profiles/selfie/PopUpSelfie.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/room/RoomScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/session/side/AMSClaimer.h"
#include "module/session/side/AMSPreviewer.h"
#include "module/users/My.h"
#include "module/utils/GASender.h"
#include "module/utils/Hooks.h"
#include "module/video/publish/MyCam.h"
#include "module/video/publish/MyMicrophone.h"
#include "module/video/publish/OwnCameraFeed.h"
#include "module/video/publish/PublishWiring.h"
#include "module/video/publish/StreamPublishControl.h"
#include "module/video/side/PoolPreviews.h"
#include "module/video/side/PreviewLoader.h"
#include "module/video/stream/BroadcastData.h"
#include "module/video/stream/CroppedVideo.h"
#include "module/video/stream/NetStreamsManager.h"
#include "platform/media/LiveCamera.h"

#include <QLoggingCategory>

namespace lumo {

namespace {

Q_LOGGING_CATEGORY(lcVideo, "lumo.video")

template <typename Sender, typename Signal, typename Receiver>
void wire(const Sender* sender, Signal signal, QObject* owner, Receiver receiver)
{
    // `owner` is the context object of the connection, so Qt drops the connection when the owner
    // is destroyed and the receiver is not called after that.
    QObject::connect(sender, signal, owner, guarded(std::move(receiver)));
}

MyCamServices cameraServices()
{
    MyCamServices s;
    // The application object can be absent, in which case the orientation is left alone.
    s.updateOrientationChange = [] {
        if (Lumo* app = Lumo::app())
            app->updateOrientationChange();
    };
    s.isRotatedVideo = [] { return PopUpSelfie::isRotatedVideo; };
    s.sendClaimPreview = [](const QString& uid, const QImage& picture, const QString& stream,
                            const QString& privacy) {
        AMSClaimer::instance().sendPreview(uid, picture, stream, zb::amf::Value(privacy));
    };
    // The room id is read on each call, so the count follows the room the user is in now and not
    // the one at wiring time.
    s.viewersHere = [] { return PostersScreen::viewers(RoomScreen::roomId()); };
    s.broadcastingInRoomNow = &RoomsManager::broadcastingInRoomNow;
    s.roomIsPrivate = [] { return RoomScreen::isPrivate(); };
    // nullopt means there is no signed-in user or no broadcast of their own, which a caller can
    // tell from a count. If the own broadcast is in a room that has three broadcasts, the answer
    // is 3.
    s.broadcastersInOwnRoom = []() -> std::optional<int> {
        const UserPtr& me = My::info();
        const BroadcastPtr own = me ? PostersScreen::getBroadcast(me->iid()) : nullptr;
        if (!own)
            return std::nullopt;
        return int(PostersScreen::getBroadcastsInRoom(own->roomId()).size());
    };
    return s;
}

VideoViewServices viewServices()
{
    VideoViewServices s;
    // The pool is asked first whether it has the picture, so a missing preview comes back as
    // nullopt and not as an image.
    s.preview = [](const QString& uid) -> std::optional<QImage> {
        if (!PoolPreviews::hasPreview(uid))
            return std::nullopt;
        return PoolPreviews::getPreview(uid);
    };
    s.loadPreview = [](const QString& uid, std::function<void(QImage)> done) {
        // The caller may pass an empty `done`; calling an empty std::function would throw, hence
        // the test inside the callback.
        PreviewLoader::load(uid, [done = std::move(done)](const QImage& picture) {
            if (done)
                done(picture);
        });
    };
    // Without an open camera the feed is still handed out, but with a default QSize, which Qt
    // treats as invalid (-1 by -1).
    s.ownCamera = [] {
        zb::media::LiveCamera* cam = MyCam::myCam();
        return OwnCamera{OwnCameraFeed::instance(), cam ? cam->size() : QSize()};
    };
    s.muteMicrophone = [](bool muted) { MyMicrophone::mute(muted); };
    return s;
}

} // namespace

void wireVideo(FMSResponse& response, QObject* owner)
{
    // A function is installed and not the connection itself, so the live connection is looked up
    // each time it is asked for.
    NetStreamsManager::installConnection([] { return &FMSRequest::liveNc(); });
    MyCam::installServices(cameraServices());
    CroppedVideo::installServices(viewServices());
    live::BroadcastData::installServices({
        .broadcastingInRoomNow = &RoomsManager::broadcastingInRoomNow,
        .cameraActive = &MyCam::cameraActiv,
        .videoReported = {},
    });
    PreviewLoader::init();

    // On the stream connection's success the own stream is published again first, then the
    // pool drops the streams of the old connection so that every view plays afresh.
    wirePublishing(owner);
    // Qt calls directly connected slots in the order they were connected, so this must stay below
    // wirePublishing for the own stream to come first.
    wire(FMSRequest::notifier(), &SessionNotifier::liveConnected, owner,
         [] { NetStreamsManager::updeteConnector(); });

    // A log-in while broadcasting uploads the own preview again and, once the service has it,
    // resumes the broadcast in that room with the selfie it has.
    wire(&response, &FMSResponse::broadcastResumeDue, owner, [] {
        // Both can be missing when the signal arrives: without a user there is no id to upload
        // under, and an empty room name means no broadcast is running.
        const UserPtr& me = My::info();
        const QString room = RoomsManager::broadcastingInRoomNow();
        if (!me || room.isEmpty())
            return;
        // The room is copied into the callback, so the broadcast resumes in the room noted when
        // the log-in came, whatever the manager holds when the upload is answered.
        PreviewLoader::sendPreview(me->iid(), My::selfie(), [room](bool answered) {
            if (answered)
                RoomsManager::startMyBroadcast(room, false);
            else
                qCWarning(lcVideo, "the own preview was not taken: the broadcast is not resumed");
        });
    });

    wire(PreviewLoader::events(), &PreviewEvents::analyticsEvent, owner,
         [](const QString& category, const QString& action) {
             GASender::trackEvent(category, action);
         });
    wire(PreviewLoader::events(), &PreviewEvents::uploadFailed, owner,
         [](const QString&) { qCWarning(lcVideo, "a preview upload got no answer"); });
    // Failed claim calls are only logged with their command and reason; nothing is retried from
    // here.
    wire(&AMSClaimer::instance(), &NetConnectionLazy::callFailed, owner,
         [](const QString& command, const QString& why) {
             qCWarning(lcVideo, "the claims service did not take %s: %s", qPrintable(command),
                       qPrintable(why));
         });
}

// Kept apart from wireVideo because it needs the bridge object; when the bridge reports that
// publishing was dropped, the publish control is torn down.
void wireVideoBridge(APIProxy* bridge, QObject* owner)
{
    wire(bridge, &APIProxy::publishingDropped, owner, [] { StreamPublishControl::destroy(); });
}

} // namespace lumo
