/*
 * Copies a picture into a newly mapped video frame, converting it to 32-bit RGB first if needed; a
 * null picture or a failed mapping gives an empty frame.
 */
#include "platform/media/VideoFrames.h"

#include <cstring>

#include <QVideoFrameFormat>

namespace zb::media {

QVideoFrame toVideoFrame(const QImage& picture)
{
    if (picture.isNull())
        return {};
    const QImage rgb = picture.format() == QImage::Format_RGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_RGB32);
    QVideoFrame frame(QVideoFrameFormat(rgb.size(), QVideoFrameFormat::Format_BGRX8888));
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    const int row = rgb.width() * 4;
    // Copied row by row because the frame may pad its lines: bytesPerLine() can be larger than the
    // width * 4 bytes of picture data.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), rgb.constScanLine(y),
                    size_t(row));
    frame.unmap();
    return frame;
}

} // namespace zb::media
