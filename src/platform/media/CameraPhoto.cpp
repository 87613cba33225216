/*
 * Picks a camera for a still photo and takes one picture with it, passing on the first error met
 * on the way.
 */
#include "platform/media/CameraPhoto.h"

namespace zb::media {

int photoCameraIndex(const CameraList& cameras)
{
    const std::vector<CameraInfo> list = cameras.cameras();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].position == QLatin1String("front"))
            return int(i);
    return list.empty() ? -1 : 0;
}

Result<QImage> takePhoto(const CameraList& cameras, int index, QSize size)
{
    if (size.isEmpty())
        return fail(ErrorCode::BadSize, QStringLiteral("photo of no size"));
    auto opened = cameras.open(index);
    if (!opened)
        return opened.error();
    CameraSource& camera = **opened;
    // Keeping the camera's own rate means a device already running at the wanted size is not
    // opened a second time.
    if (Status mode = camera.setMode(size, camera.fps()); !mode)
        return mode.error();
    auto picture = camera.grab();
    if (!picture)
        return picture.error();
    if (picture->isNull())
        return fail(ErrorCode::Device, camera.name() + QStringLiteral(" gave no picture"));
    // The source is a local, so returning closes the camera.
    return std::move(picture).value();
}

} // namespace zb::media
