#pragma once

#include "platform/media/Camera.h"
#include "platform/media/Result.h"

#include <QImage>
#include <QSize>

namespace zb::media {

// The camera a still photo is taken with: the first front camera, else the first one; -1 when
// the device has none.
int photoCameraIndex(const CameraList& cameras);

// One still picture: the camera at `index` opened in the size asked for, one picture taken and
// the camera closed again.
Result<QImage> takePhoto(const CameraList& cameras, int index, QSize size = {640, 480});

} // namespace zb::media
