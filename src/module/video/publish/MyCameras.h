#pragma once

#include "platform/media/Camera.h"

#include <memory>
#include <vector>

namespace lumo {

// The device's capture devices with their sensor orientation. Index i of the list is the
// camera with index i.
class MyCameras {
public:
    // The start-up installs the device's list; without one the desktop's V4L2 devices.
    static void setList(std::shared_ptr<const zb::media::CameraList> list);
    static const zb::media::CameraList& list();
    // The devices as listed when the class was first used.
    static const std::vector<zb::media::CameraInfo>& devices();
    // 0 for an index outside the list.
    static int getOrientation(int index);

    static void reset();
};

} // namespace lumo
