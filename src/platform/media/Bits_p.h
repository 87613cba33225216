#pragma once
// Picture-size headers read before FFmpeg sees a stream, so an oversized or empty picture is
// refused with a clear error instead of an allocation.

#include "platform/media/Result.h"

#include <QByteArrayView>
#include <QSize>

namespace zb::media::detail {

// Width and height from an H.264 sequence parameter set (NAL header byte included).
Result<QSize> spsPictureSize(QByteArrayView sps);
// Width and height from a Sorenson H.263 picture header.
Result<QSize> flv1PictureSize(QByteArrayView picture);

} // namespace zb::media::detail
