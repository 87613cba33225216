#pragma once
// FFmpeg handles and conversions shared by the encoders, decoders and file cameras.

#include "platform/media/Result.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <memory>

#include <QImage>

namespace zb::media::detail {

struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;

// Pictures we hand out and take in: no larger than this on either side.
inline constexpr int kMaxSide = 4096;

// Once per process: FFmpeg's own log keeps to warnings (libx264 prints its settings as info).
void initFfmpeg();

QString avError(int code);
Error avFail(ErrorCode code, const QString& what, int av);

// Scales and converts between QImage (RGB32) and FFmpeg frames, keeping its context.
class Scaler {
public:
    // The picture into `frame` (its format and size already set and allocated).
    bool toFrame(const QImage& picture, AVFrame* frame);
    // At the frame's own size unless `target` is given.
    QImage toImage(const AVFrame* frame, QSize target = {});

private:
    SwsPtr m_sws;
};

} // namespace zb::media::detail
