/*
 * Pictures become H.264 or FLV1 video tags, and sound becomes Speex audio tags, through FFmpeg
 * encoders. On the video side reopen builds the whole encoder from the settings, and encode scales
 * each picture into one reused frame, sends it and wraps the packets that come back, with an H.264
 * sequence header in front when one is due. On the audio side encode resamples any accepted input
 * to the encoder's mono rate, gathers it in a byte buffer and encodes it one fixed frame at a
 * time. Both sides keep their timing state between calls, so the order of calls matters.
 */
#include "platform/media/Encode.h"

#include "platform/media/Av_p.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace zb::media {

using namespace detail;

namespace {

// Clears the low bit, then bounds the result: 101 becomes 100, and 7 becomes 6 and then 16. The
// 4:2:0 pictures used here have chroma planes of half the width and height, hence the even sides.
int even(int v)
{
    return qBound(16, v & ~1, kMaxSide);
}

} // namespace

struct VideoEncoder::Impl {
    CodecPtr ctx;
    FramePtr frame;
    PacketPtr packet;
    Scaler scaler;
    QByteArray config; // the AVC decoder configuration record
};

VideoEncoder::VideoEncoder() : d(std::make_unique<Impl>()) {}
VideoEncoder::~VideoEncoder() = default;

Result<std::unique_ptr<VideoEncoder>> VideoEncoder::open(const VideoSettings& settings)
{
    std::unique_ptr<VideoEncoder> e(new VideoEncoder);
    if (auto s = e->reopen(settings); !s)
        return s.error();
    return e;
}

// Everything is built in locals and moved into place only at the end, so a failure at any step
// leaves the previous encoder and its settings working. m_lastPts is not reset, so timestamps go
// on rising across a reopen.
Status VideoEncoder::reopen(const VideoSettings& wanted)
{
    initFfmpeg();
    VideoSettings s = wanted;
    // The size as asked for is checked before rounding; otherwise the bounds in even() would turn
    // a zero or oversized side into an acceptable one.
    if (s.size.width() <= 0 || s.size.height() <= 0 || s.size.width() > kMaxSide ||
        s.size.height() > kMaxSide)
        return fail(ErrorCode::BadSize,
                    QStringLiteral("encoder size %1x%2").arg(s.size.width()).arg(s.size.height()));
    s.size = QSize(even(s.size.width()), even(s.size.height()));
    s.fps = qBound(1, s.fps, 60);
    s.bitrateKbps = qBound(16, s.bitrateKbps, 20000);
    s.keyframeInterval = qMax(1, s.keyframeInterval);
    const bool h264 = s.codec == VideoCodec::H264;
    const AVCodec* codec = avcodec_find_encoder_by_name(h264 ? "libx264" : "flv");
    if (!codec)
        return fail(ErrorCode::Unsupported,
                    QStringLiteral("no %1 encoder in this FFmpeg").arg(videoCodecName(s.codec)));
    CodecPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx)
        return fail(ErrorCode::Codec, QStringLiteral("out of memory"));
    ctx->width = s.size.width();
    ctx->height = s.size.height();
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is a millisecond, so the tags' timestamps serve as pts unchanged.
    ctx->time_base = AVRational{1, 1000};
    ctx->framerate = AVRational{s.fps, 1};
    ctx->gop_size = s.keyframeInterval;
    // Without B-frames the packets come out in picture order, with no wait for later pictures.
    ctx->max_b_frames = 0;
    ctx->bit_rate = qint64(s.bitrateKbps) * 1000;
    ctx->thread_count = 1;
    if (h264) {
        // Capped like a live uplink: a one-second buffer at the target rate.
        ctx->rc_max_rate = ctx->bit_rate;
        ctx->rc_buffer_size = int(ctx->bit_rate);
        // Makes libx264 put its parameter sets in extradata, where the configuration record below
        // is built from.
        ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(ctx->priv_data, "preset", "veryfast", 0);
        av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
        av_opt_set(ctx->priv_data, "profile", "baseline", 0);
    }
    if (int r = avcodec_open2(ctx.get(), codec, nullptr); r < 0)
        return avFail(ErrorCode::Codec,
                      QStringLiteral("cannot open the %1 encoder").arg(videoCodecName(s.codec)), r);

    QByteArray config;
    if (h264) {
        std::vector<QByteArray> sps, pps;
        // The low five bits of a NAL unit's first byte are its type: 7 is a sequence parameter
        // set, 8 a picture parameter set. Other units are left out of the record.
        for (QByteArray& u : splitAnnexB(QByteArrayView(ctx->extradata, ctx->extradata_size))) {
            if ((u[0] & 0x1F) == 7)
                sps.push_back(std::move(u));
            else if ((u[0] & 0x1F) == 8)
                pps.push_back(std::move(u));
        }
        config = avcConfigRecord(sps, pps);
        if (config.isEmpty())
            return fail(ErrorCode::Codec, QStringLiteral("libx264 gave no parameter sets"));
    }
    FramePtr frame(av_frame_alloc());
    PacketPtr packet(av_packet_alloc());
    if (!frame || !packet)
        return fail(ErrorCode::Codec, QStringLiteral("out of memory"));
    frame->format = ctx->pix_fmt;
    frame->width = ctx->width;
    frame->height = ctx->height;
    if (int r = av_frame_get_buffer(frame.get(), 0); r < 0)
        return avFail(ErrorCode::Codec, QStringLiteral("frame buffer"), r);

    d->ctx = std::move(ctx);
    d->frame = std::move(frame);
    d->packet = std::move(packet);
    d->config = config;
    // The bounded values are stored, not the wanted ones; setBitrate and setSize compare against
    // them.
    m_settings = s;
    // A new encoder means new parameter sets, so the next H.264 picture must be preceded by a
    // fresh sequence header.
    m_sendHeader = true;
    return {};
}

// One call may return several tags or none, as the encoder decides when packets are ready. The
// picture is converted before any state changes, so one that can't be converted uses up neither a
// timestamp nor a requested keyframe.
Result<std::vector<MediaTag>> VideoEncoder::encode(const QImage& picture, quint32 timestampMs)
{
    if (picture.isNull())
        return fail(ErrorCode::BadSize, QStringLiteral("empty picture"));
    if (!d->scaler.toFrame(picture, d->frame.get()))
        return fail(ErrorCode::Codec, QStringLiteral("cannot convert a %1x%2 picture")
                                          .arg(picture.width())
                                          .arg(picture.height()));
    qint64 pts = timestampMs;
    // The encoder needs strictly rising times, so a repeated or earlier timestamp is moved just
    // past the last one: 40, 40, 30 are encoded as 40, 41, 42.
    if (pts <= m_lastPts)
        pts = m_lastPts + 1;
    m_lastPts = pts;
    d->frame->pts = pts;
    // NONE leaves the choice to the encoder, which then follows the keyframe interval.
    d->frame->pict_type = m_forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    d->frame->key_frame = m_forceKey ? 1 : 0;
    m_forceKey = false;

    std::vector<MediaTag> tags;
    const bool h264 = m_settings.codec == VideoCodec::H264;
    if (m_sendHeader && h264)
        tags.push_back({quint32(pts), packAvcSequenceHeader(d->config), true, true});
    m_sendHeader = false;
    if (int r = avcodec_send_frame(d->ctx.get(), d->frame.get()); r < 0)
        return avFail(ErrorCode::Codec, QStringLiteral("encoding a frame"), r);
    for (;;) {
        const int r = avcodec_receive_packet(d->ctx.get(), d->packet.get());
        // EAGAIN is the normal way out: the encoder has nothing more to give until it gets another
        // picture.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            break;
        if (r < 0)
            return avFail(ErrorCode::Codec, QStringLiteral("encoding a frame"), r);
        AVPacket* p = d->packet.get();
        const bool key = p->flags & AV_PKT_FLAG_KEY;
        const QByteArrayView data(p->data, p->size);
        MediaTag tag;
        // A tag is stamped with its decoding time; the picture's own time travels as the offset
        // computed below, which is 0 when both are equal or either is unknown.
        tag.timestamp = quint32(p->dts == AV_NOPTS_VALUE ? pts : p->dts);
        tag.keyframe = key;
        if (h264) {
            const qint32 cts =
                p->pts != AV_NOPTS_VALUE && p->dts != AV_NOPTS_VALUE ? qint32(p->pts - p->dts) : 0;
            // The encoder separates NAL units with start codes, while FLV's AVC body wants each
            // one preceded by its length. `data` only views the packet's memory, so the body has
            // to be built before the packet is unreferenced.
            tag.body = packAvcFrame(key, cts, lengthPrefixed(splitAnnexB(data)));
        } else {
            tag.body = packFlv1Frame(key, data);
        }
        tags.push_back(std::move(tag));
        av_packet_unref(p);
    }
    return tags;
}

Status VideoEncoder::setBitrate(int kbps)
{
    // The same bounds as in reopen, so that a request beyond the limits compares equal to the
    // stored rate and causes no work.
    kbps = qBound(16, kbps, 20000);
    if (kbps == m_settings.bitrateKbps)
        return {};
    if (m_settings.codec == VideoCodec::H264) {
        // libx264 picks the new rate up at the next frame, without a new sequence header.
        d->ctx->bit_rate = qint64(kbps) * 1000;
        d->ctx->rc_max_rate = d->ctx->bit_rate;
        d->ctx->rc_buffer_size = int(d->ctx->bit_rate);
        m_settings.bitrateKbps = kbps;
        return {};
    }
    // The other codec gets its new rate through a complete reopen, which starts over with a new
    // encoder.
    VideoSettings s = m_settings;
    s.bitrateKbps = kbps;
    return reopen(s);
}

Status VideoEncoder::setSize(QSize size)
{
    // Compared after rounding, as reopen would store it: asking a 640x480 encoder for 641x481
    // changes nothing, and avoids a needless restart of the stream. A negative size goes on to
    // reopen, which refuses it.
    if (size.isValid() && QSize(even(size.width()), even(size.height())) == m_settings.size)
        return {};
    VideoSettings s = m_settings;
    s.size = size;
    return reopen(s);
}

struct AudioEncoder::Impl {
    CodecPtr ctx;
    FramePtr frame;
    PacketPtr packet;
    SwrContext* swr = nullptr;
    // The input format the resampler was built for; a rate of 0 means there is none.
    int swrRate = 0, swrChannels = 0;
    QByteArray pending; // 16 kHz mono samples not yet a whole frame
    // Negative until the first sound arrives.
    qint64 base = -1;   // timestamp of the first sample
    qint64 encoded = 0; // samples handed to the encoder since then
    qint64 packets = 0; // frames it gave back, 20 ms each
    ~Impl() { swr_free(&swr); }
};

AudioEncoder::AudioEncoder() : d(std::make_unique<Impl>()) {}
AudioEncoder::~AudioEncoder() = default;

// Settings are fixed for the encoder's life, as there is no counterpart to the video side's
// reopen.
Result<std::unique_ptr<AudioEncoder>> AudioEncoder::open(const AudioSettings& settings)
{
    initFfmpeg();
    const AVCodec* codec = avcodec_find_encoder_by_name("libspeex");
    if (!codec)
        return fail(ErrorCode::Unsupported, QStringLiteral("no Speex encoder in this FFmpeg"));
    std::unique_ptr<AudioEncoder> e(new AudioEncoder);
    CodecPtr ctx(avcodec_alloc_context3(codec));
    ctx->sample_rate = kRate;
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->time_base = AVRational{1, kRate};
    av_opt_set_int(ctx->priv_data, "cbr_quality", qBound(0, settings.quality, 10), 0);
    // One frame in each packet: encode derives tag times from the number of packets, which would
    // run slow if a packet held several.
    av_opt_set_int(ctx->priv_data, "frames_per_packet", 1, 0);
    if (int r = avcodec_open2(ctx.get(), codec, nullptr); r < 0)
        return avFail(ErrorCode::Codec, QStringLiteral("cannot open the Speex encoder"), r);
    // encode copies exactly kFrameSamples into each frame, so an encoder working with another size
    // is refused here.
    if (ctx->frame_size != kFrameSamples)
        return fail(ErrorCode::Codec,
                    QStringLiteral("Speex frames of %1 samples").arg(ctx->frame_size));
    e->d->frame.reset(av_frame_alloc());
    e->d->packet.reset(av_packet_alloc());
    AVFrame* f = e->d->frame.get();
    f->format = AV_SAMPLE_FMT_S16;
    f->nb_samples = kFrameSamples;
    f->sample_rate = kRate;
    av_channel_layout_copy(&f->ch_layout, &ctx->ch_layout);
    if (int r = av_frame_get_buffer(f, 0); r < 0)
        return avFail(ErrorCode::Codec, QStringLiteral("frame buffer"), r);
    e->d->ctx = std::move(ctx);
    return e;
}

// Sound short of a frame is kept for the next call, so the result may be empty. The input format
// may change between calls without disturbing the count of frames or what is already pending.
Result<std::vector<MediaTag>> AudioEncoder::encode(const AudioBlock& sound, quint32 timestampMs)
{
    if (sound.sampleRate < 4000 || sound.sampleRate > 192000 || sound.channels < 1 ||
        sound.channels > 8)
        return fail(ErrorCode::BadRate, QStringLiteral("sound at %1 Hz, %2 channels")
                                            .arg(sound.sampleRate)
                                            .arg(sound.channels));
    if (sound.sampleRate != d->swrRate || sound.channels != d->swrChannels) {
        // Samples still held inside the old resampler are dropped with it; those already converted
        // are in `pending` and stay.
        swr_free(&d->swr);
        AVChannelLayout in{}, out{};
        av_channel_layout_default(&in, sound.channels);
        av_channel_layout_default(&out, 1);
        const int r = swr_alloc_set_opts2(&d->swr, &out, AV_SAMPLE_FMT_S16, kRate, &in,
                                          AV_SAMPLE_FMT_S16, sound.sampleRate, 0, nullptr);
        if (r < 0 || swr_init(d->swr) < 0) {
            swr_free(&d->swr);
            // No accepted sound has a rate of 0, so the next call is sure to try building the
            // resampler again.
            d->swrRate = 0;
            return fail(ErrorCode::Codec,
                        QStringLiteral("cannot resample %1 Hz").arg(sound.sampleRate));
        }
        d->swrRate = sound.sampleRate;
        d->swrChannels = sound.channels;
    }
    // Only the first sound's timestamp is used. Later ones are ignored and the times follow from
    // the amount of sound encoded, so a pause in the calls does not show in the tags.
    if (d->base < 0)
        d->base = timestampMs;
    const int inSamples = sound.samples();
    // An upper bound that includes what the resampler still holds from earlier input. The buffer
    // grows by that much, then is cut back to what was really written, or to its former size if
    // the conversion fails.
    const int room = swr_get_out_samples(d->swr, inSamples);
    if (room > 0) {
        const qsizetype at = d->pending.size();
        d->pending.resize(at + qsizetype(room) * 2);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(d->pending.data() + at)};
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(sound.pcm.constData())};
        const int got = swr_convert(d->swr, out, room, in, inSamples);
        d->pending.resize(at + qsizetype(qMax(got, 0)) * 2);
    }

    std::vector<MediaTag> tags;
    const qsizetype frameBytes = kFrameSamples * 2;
    // With 320-sample frames, 800 pending samples give two frames and leave 160.
    while (d->pending.size() >= frameBytes) {
        AVFrame* f = d->frame.get();
        // The encoder may still hold a reference to the frame's buffer from the last round; this
        // gives the frame a buffer of its own before it is overwritten.
        if (av_frame_make_writable(f) < 0)
            return fail(ErrorCode::Codec, QStringLiteral("frame buffer"));
        memcpy(f->data[0], d->pending.constData(), size_t(frameBytes));
        d->pending.remove(0, frameBytes);
        // Counted in samples, matching the encoder's time base of one tick per sample.
        f->pts = d->encoded;
        d->encoded += kFrameSamples;
        if (int r = avcodec_send_frame(d->ctx.get(), f); r < 0)
            return avFail(ErrorCode::Codec, QStringLiteral("encoding Speex"), r);
        while (avcodec_receive_packet(d->ctx.get(), d->packet.get()) == 0) {
            AVPacket* p = d->packet.get();
            // Counted, not taken from the packet: the codec's look-ahead shifts its times.
            const qint64 ms = d->base + d->packets++ * kFrameSamples * 1000 / kRate;
            tags.push_back({quint32(ms), packSpeex(QByteArrayView(p->data, p->size)), true, false});
            av_packet_unref(p);
        }
    }
    return tags;
}

} // namespace zb::media
