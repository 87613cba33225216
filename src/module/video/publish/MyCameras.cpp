/*
 * Holds the camera list in use and a cached copy of its devices, from which orientations are read.
 */
#include "module/video/publish/MyCameras.h"

#include "module/core/ModuleState.h"

#include <optional>

namespace lumo {

namespace {

struct State {
    std::shared_ptr<const zb::media::CameraList> list;
    std::optional<std::vector<zb::media::CameraInfo>> devices;
};

State& st()
{
    static State s;
    return s;
}

} // namespace

void MyCameras::setList(std::shared_ptr<const zb::media::CameraList> list)
{
    // Replaces the whole State, so devices cached from the former list go with it. References from
    // list() and devices() end here.
    st() = State{std::move(list), std::nullopt};
}

const zb::media::CameraList& MyCameras::list()
{
    State& s = st();
    if (!s.list)
        s.list = std::make_shared<zb::media::DesktopCameras>();
    return *s.list;
}

const std::vector<zb::media::CameraInfo>& MyCameras::devices()
{
    State& s = st();
    // Cached until setList or reset; a camera plugged in later does not appear before then.
    if (!s.devices)
        s.devices = list().cameras();
    return *s.devices;
}

int MyCameras::getOrientation(int index)
{
    const auto& d = devices();
    return index >= 0 && index < int(d.size()) ? d[size_t(index)].orientation : 0;
}

void MyCameras::reset()
{
    st() = State();
}

namespace {
const ModuleReset registered{ResetOrder::MyMicrophone, &MyCameras::reset};
} // namespace

} // namespace lumo
