#include "module/video/publish/OwnCameraFeed.h"

#include "module/video/publish/MyCam.h"
#include "platform/media/LiveCamera.h"

namespace lumo {

OwnCameraFeed* OwnCameraFeed::instance()
{
    // Parented to MyCam's instance, so the module's reset takes it with the camera state.
    static QPointer<OwnCameraFeed> feed;
    if (!feed)
        feed = new OwnCameraFeed;
    return feed;
}

OwnCameraFeed::OwnCameraFeed() : zb::media::FrameFeed(MyCam::myCamPart())
{
    connect(MyCam::myCamPart(), &MyCam::cameraChanged, this, &OwnCameraFeed::follow);
    follow();
}

void OwnCameraFeed::follow()
{
    disconnect(m_pictures);
    disconnect(m_gone);
    forget();
    if (zb::media::LiveCamera* cam = MyCam::myCam()) {
        m_pictures = connect(cam, &zb::media::LiveCamera::picture, this, &OwnCameraFeed::show);
        // A reset drops the camera without a switch: its last picture goes with it.
        m_gone = connect(cam, &QObject::destroyed, this, [this] { forget(); });
    }
}

} // namespace lumo
