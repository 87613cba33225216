/*
 * Turns session signals into calls on the own stream's publisher. wirePublishing makes the
 * connections, and the handler for a successful live connection checks the user and the camera
 * before it publishes. Both bandwidth signals end in a retune of the camera.
 */
#include "module/video/publish/PublishWiring.h"

#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/session/FeatureCalls.h"
#include "module/session/LiveResp.h"
#include "module/users/My.h"
#include "module/utils/Hooks.h"
#include "module/video/publish/MyCam.h"
#include "module/video/publish/StreamPublishControl.h"
#include "platform/media/LiveCamera.h"

#include <QObject>

namespace lumo {

void republishAfterLiveConnect()
{
    const UserPtr& me = My::info();
    const zb::media::LiveCamera* cam = MyCam::myCam();
    if (!me || me->iid().isEmpty() || me->iid() == QLatin1String("n") || !cam || cam->muted())
        return;
    if (FMSRequest::started())
        StreamPublishControl::publish(FMSRequest::liveNc());
}

void wirePublishing(QObject* owner)
{
    // Before the session's start this makes no connections at all, so the call has to be repeated
    // after it.
    if (!FMSRequest::started())
        return;
    // The old stream goes before the new connection opens. publish() would drop it too, but only
    // after a success and for a user who passes the checks.
    QObject::connect(FMSRequest::notifier(), &SessionNotifier::liveConnecting, owner,
                     guarded([] { StreamPublishControl::destroy(); }));
    QObject::connect(FMSRequest::notifier(), &SessionNotifier::liveConnected, owner,
                     guarded([] { republishAfterLiveConnect(); }));
    QObject::connect(&FMSRequest::liveClient(), &LiveResp::bandwidthMeasured, owner,
                     guarded([](int kbps) { StreamPublishControl::setBandwidth(kbps); }));
    QObject::connect(&FMSRequest::nsClient().features(), &FeatureCalls::viewersBandwidth, owner,
                     guarded([](int kbps) { StreamPublishControl::setViewersBandwidth(kbps); }));
    QObject::connect(&FMSRequest::nsClient(), &FMSResponse::signedOut, owner,
                     guarded([] { StreamPublishControl::destroy(); }));
}

} // namespace lumo
