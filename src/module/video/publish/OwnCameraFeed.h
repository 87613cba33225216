#pragma once

#include "platform/media/Playback.h"

#include <QMetaObject>
#include <QPointer>

namespace lumo {

// The own camera's pictures for the video views: follows the camera MyCam holds, so a view
// keeps showing the own picture across a camera switch.
class OwnCameraFeed final : public zb::media::FrameFeed {
    Q_OBJECT
public:
    static OwnCameraFeed* instance();

private:
    OwnCameraFeed();
    void follow();

    QMetaObject::Connection m_pictures;
    QMetaObject::Connection m_gone;
};

} // namespace lumo
