#pragma once

#include <QImage>
#include <QVideoFrame>

namespace zb::media {

// A decoded picture as a frame for a QVideoSink.
QVideoFrame toVideoFrame(const QImage& picture);

} // namespace zb::media
