/*
 * Turns FFmpeg error codes into this layer's errors and converts pictures between QImage and
 * AVFrame. Both conversion directions run through the scaler's one cached swscale context, which
 * is rebuilt when the sizes or formats differ from the previous call. A scaler therefore serves
 * one caller at a time, and alternating directions on it costs a rebuild each time.
 */
#include "platform/media/Av_p.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <mutex>

namespace zb::media::detail {

void initFfmpeg()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Only lowers the verbosity: a level already stricter than warning stays as it is.
        if (av_log_get_level() > AV_LOG_WARNING)
            av_log_set_level(AV_LOG_WARNING);
    });
}

QString avError(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

Error avFail(ErrorCode code, const QString& what, int av)
{
    return Error{code, what + QStringLiteral(": ") + avError(av)};
}

bool Scaler::toFrame(const QImage& picture, AVFrame* frame)
{
    const QImage rgb =
        picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32
            ? picture
            : picture.convertToFormat(QImage::Format_RGB32);
    // Something else, such as an encoder, may still hold a reference to the frame's buffers.
    // Making the frame writable gives it its own copy in that case, so a picture still in use is
    // not overwritten.
    if (rgb.isNull() || av_frame_make_writable(frame) < 0)
        return false;
    // QImage's RGB32 is 0xffRRGGBB in native order: B, G, R, X in memory on little-endian machines.
    m_sws.reset(sws_getCachedContext(m_sws.release(), rgb.width(), rgb.height(), AV_PIX_FMT_BGRA,
                                     frame->width, frame->height, AVPixelFormat(frame->format),
                                     SWS_BILINEAR, nullptr, nullptr, nullptr));
    // The call above frees a context that no longer fits and returns a new one, hence the
    // release() first: the pointer must not have two owners.
    if (!m_sws)
        return false;
    const uint8_t* src[4] = {rgb.constBits(), nullptr, nullptr, nullptr};
    const int stride[4] = {int(rgb.bytesPerLine()), 0, 0, 0};
    return sws_scale(m_sws.get(), src, stride, 0, rgb.height(), frame->data, frame->linesize) ==
           frame->height;
}

QImage Scaler::toImage(const AVFrame* frame, QSize target)
{
    if (frame->width <= 0 || frame->height <= 0 || frame->width > kMaxSide ||
        frame->height > kMaxSide)
        return {};
    // An invalid target, which the default is, or one over the limit falls back to the frame's own
    // size instead of failing.
    if (!target.isValid() || target.width() > kMaxSide || target.height() > kMaxSide)
        target = QSize(frame->width, frame->height);
    m_sws.reset(sws_getCachedContext(m_sws.release(), frame->width, frame->height,
                                     AVPixelFormat(frame->format), target.width(), target.height(),
                                     AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!m_sws)
        return {};
    // swscale's vector code writes whole blocks past a row's end: give it an aligned stride and
    // padding, and hand the buffer to the image without a copy.
    const int stride = FFALIGN(target.width() * 4, 64);
    // A row of 100 pixels needs 400 bytes and gets a stride of 448.
    auto* buffer = static_cast<uchar*>(av_malloc(size_t(stride) * size_t(target.height()) + 64));
    if (!buffer)
        return {};
    // The image owns the buffer from here on, so the failing return below frees it through av_free
    // as well.
    QImage image(buffer, target.width(), target.height(), stride, QImage::Format_RGB32, av_free,
                 buffer);
    uint8_t* dst[4] = {buffer, nullptr, nullptr, nullptr};
    const int strides[4] = {stride, 0, 0, 0};
    if (sws_scale(m_sws.get(), frame->data, frame->linesize, 0, frame->height, dst, strides) !=
        target.height())
        return {};
    return image;
}

} // namespace zb::media::detail
