/*
 * Decodes the bodies of video and audio tags into pictures and 16-bit sound. Each decode() parses
 * the tag header, handles a codec change, opens a decoder when a configuration or a new format
 * calls for it, and then passes the payload to a shared send-and-receive helper. H.264 and AAC
 * need their configuration tag before the first frame; the other codecs open on their first usable
 * tag. An empty result without an error means the tag was accepted but yielded nothing to show or
 * play.
 */
#include "platform/media/Decode.h"

#include "platform/media/Av_p.h"
#include "platform/media/Bits_p.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <functional>

namespace zb::media {

using namespace detail;

namespace {

Error sizeError(QSize s)
{
    return Error{ErrorCode::BadSize,
                 QStringLiteral("picture of %1x%2").arg(s.width()).arg(s.height())};
}

bool sizeOk(QSize s)
{
    return s.width() > 0 && s.height() > 0 && s.width() <= kMaxSide && s.height() <= kMaxSide;
}

// Returns a context that is set up but not yet opened, so the caller can still add a sample rate
// or layout before avcodec_open2. *avError is written only when the result is null.
CodecPtr openDecoder(AVCodecID id, QByteArrayView extradata, int* avError)
{
    initFfmpeg();
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec) {
        *avError = AVERROR_DECODER_NOT_FOUND;
        return {};
    }
    CodecPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) {
        *avError = AVERROR(ENOMEM);
        return {};
    }
    ctx->thread_count = 1;
    // Caps the area, not each side, so decoded frames still need their own size check.
    ctx->max_pixels = qint64(kMaxSide) * kMaxSide;
    if (!extradata.isEmpty()) {
        // The context owns this buffer and frees it with itself, so it must come from FFmpeg's
        // allocator. The zeroed padding is there for bit readers that run past the data.
        ctx->extradata = static_cast<uint8_t*>(
            av_mallocz(size_t(extradata.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
        memcpy(ctx->extradata, extradata.data(), size_t(extradata.size()));
        ctx->extradata_size = int(extradata.size());
    }
    return CodecPtr(ctx.release());
}

// Sends one packet and gives back every frame it yields; the payload is copied into a padded
// buffer since FFmpeg's bit readers may look past the end.
int sendAndReceive(AVCodecContext* ctx, AVPacket* packet, QByteArrayView payload, qint64 pts,
                   const std::function<void(AVFrame*)>& each)
{
    if (int r = av_new_packet(packet, int(payload.size())); r < 0)
        return r;
    memcpy(packet->data, payload.data(), size_t(payload.size()));
    packet->pts = pts;
    packet->dts = pts;
    int r = avcodec_send_packet(ctx, packet);
    // The decoder keeps its own reference to what it needs, so the packet can be emptied at once
    // and used for the next call.
    av_packet_unref(packet);
    if (r < 0)
        return r;
    FramePtr frame(av_frame_alloc());
    // Reading until the decoder asks for input leaves room for the next packet, which it could
    // otherwise refuse.
    for (;;) {
        r = avcodec_receive_frame(ctx, frame.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return 0;
        if (r < 0)
            return r;
        // The frame is valid only during this call; its buffers are released right after, so the
        // callback has to convert or copy what it keeps.
        each(frame.get());
        av_frame_unref(frame.get());
    }
}

} // namespace

struct VideoDecoder::Impl {
    CodecPtr ctx;
    PacketPtr packet{av_packet_alloc()};
    Scaler scaler;
    QByteArray config;
    qint64 frames = 0;
};

VideoDecoder::VideoDecoder() : d(std::make_unique<Impl>()) {}
VideoDecoder::~VideoDecoder() = default;

// Also forgets the codec, so whatever tag comes next is not reported as a change. The frame
// counter runs on, which keeps timestamps rising across decoders.
void VideoDecoder::reset()
{
    d->ctx.reset();
    d->config.clear();
    m_codec.reset();
    m_waitKey = true;
}

Status VideoDecoder::start(VideoCodec codec, QByteArrayView extradata)
{
    // The old decoder goes first and the new one is stored only after it has opened, so a failed
    // start leaves d->ctx null and a non-null one is ready for use.
    d->ctx.reset();
    int av = 0;
    CodecPtr ctx = openDecoder(codec == VideoCodec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_FLV1,
                               extradata, &av);
    if (!ctx)
        return avFail(ErrorCode::Unsupported,
                      QStringLiteral("no %1 decoder").arg(videoCodecName(codec)), av);
    if (int r = avcodec_open2(ctx.get(), nullptr, nullptr); r < 0)
        return avFail(ErrorCode::Codec,
                      QStringLiteral("cannot open the %1 decoder").arg(videoCodecName(codec)), r);
    d->ctx = std::move(ctx);
    m_waitKey = true;
    return {};
}

Result<std::optional<QImage>> VideoDecoder::decode(QByteArrayView body)
{
    auto header = parseVideoTag(body);
    if (!header)
        return header.error();
    // The change is only noted here and reported at the end, so the new stream's first tag still
    // takes effect. If it is a sequence header, for example, the decoder is opened even though the
    // caller gets CodecChanged.
    std::optional<Error> changed;
    if (m_codec && *m_codec != header->codec) {
        changed = Error{ErrorCode::CodecChanged,
                        QStringLiteral("video changed from %1 to %2")
                            .arg(videoCodecName(*m_codec), videoCodecName(header->codec))};
        reset();
    }
    // The stream's codec is the one of the last tag that went through.
    auto outcome = [&](Result<std::optional<QImage>> r) -> Result<std::optional<QImage>> {
        // A failed tag does not set the codec. After a change, reset() has already cleared it, so
        // the next tag is not reported as a second change.
        if (r.ok())
            m_codec = header->codec;
        // The change outranks both a picture and any other error from this tag; a picture decoded
        // here is dropped, and the next call carries on normally.
        if (changed)
            return *changed;
        return r;
    };
    if (header->info())
        return outcome(std::optional<QImage>{});
    const QByteArrayView payload = body.sliced(header->payloadOffset);

    if (header->codec == VideoCodec::H264) {
        if (header->avcPacket == AvcPacket::EndOfSequence)
            return outcome(std::optional<QImage>{});
        if (header->avcPacket == AvcPacket::SequenceHeader) {
            auto config = parseAvcConfig(payload);
            if (!config)
                return outcome(config.error());
            // Each parameter set is measured before the decoder sees the configuration, so an
            // oversized or empty picture is refused without touching the decoder in use.
            for (const QByteArray& sps : config->sps) {
                auto size = spsPictureSize(sps);
                if (!size)
                    return outcome(size.error());
                if (!sizeOk(*size))
                    return outcome(sizeError(*size));
            }
            // A repeat of the same sequence header keeps the running decoder. Restarting it would
            // lose its reference frames and hold back pictures until the next keyframe. Without a
            // decoder the stored configuration proves nothing, so d->ctx is tested too.
            if (d->ctx && d->config == payload)
                return outcome(std::optional<QImage>{});
            if (auto s = start(VideoCodec::H264, payload); !s)
                return outcome(s.error());
            d->config = payload.toByteArray();
            // The NAL check on later frames depends on this length size, so it changes only
            // together with a decoder that opened.
            m_lengthSize = config->lengthSize;
            return outcome(std::optional<QImage>{});
        }
        if (!d->ctx)
            return outcome(Error{ErrorCode::NoConfig,
                                 QStringLiteral("H.264 frame before the sequence header")});
        if (auto s = checkNalus(payload, m_lengthSize); !s)
            return outcome(s.error());
    } else {
        if (payload.isEmpty())
            return outcome(
                Error{ErrorCode::Truncated, QStringLiteral("FLV1 tag without a picture")});
        // Every FLV1 picture states its own size, so the check is made for each tag and not just
        // when the decoder opens.
        auto size = flv1PictureSize(payload);
        if (!size)
            return outcome(size.error());
        if (!sizeOk(*size))
            return outcome(sizeError(*size));
        if (!d->ctx) {
            if (auto s = start(VideoCodec::Flv1, {}); !s)
                return outcome(s.error());
        }
    }
    // A joining player starts at a keyframe; what comes before it cannot be shown.
    if (m_waitKey && !header->keyframe())
        return outcome(std::optional<QImage>{});
    m_waitKey = false;

    QImage picture;
    bool badSize = false;
    const int r =
        sendAndReceive(d->ctx.get(), d->packet.get(), payload, d->frames++, [&](AVFrame* f) {
            // The bitstream can announce another size than the header checked above, so the frame
            // itself is measured before it is converted.
            if (!sizeOk(QSize(f->width, f->height))) {
                badSize = true;
                return;
            }
            // If one packet yields several frames, the last one wins.
            picture = d->scaler.toImage(f);
        });
    // Tested before r, so a frame over the limit is reported as such even if the decoder failed
    // afterwards.
    if (badSize)
        return outcome(
            Error{ErrorCode::BadSize, QStringLiteral("decoded picture over the size limit")});
    if (r < 0)
        return outcome(avFail(ErrorCode::Codec,
                              QStringLiteral("%1 decoder").arg(videoCodecName(header->codec)), r));
    // The decoder may take a packet without giving a frame yet, which is not an error.
    if (picture.isNull())
        return outcome(std::optional<QImage>{});
    return outcome(std::optional<QImage>(std::move(picture)));
}

struct AudioDecoder::Impl {
    CodecPtr ctx;
    PacketPtr packet{av_packet_alloc()};
    SwrContext* swr = nullptr;
    int swrRate = 0, swrChannels = 0, swrFormat = -1;
    qint64 packets = 0;
    ~Impl() { swr_free(&swr); }
};

AudioDecoder::AudioDecoder() : d(std::make_unique<Impl>()) {}
AudioDecoder::~AudioDecoder() = default;

// Drops the resampler as well, so nothing of the old sound format is carried into the next stream.
void AudioDecoder::reset()
{
    d->ctx.reset();
    swr_free(&d->swr);
    d->swrRate = 0;
    m_codec.reset();
    m_rate = m_channels = 0;
}

Status AudioDecoder::start(const AudioTagHeader& h, QByteArrayView extradata)
{
    d->ctx.reset();
    AVCodecID id = AV_CODEC_ID_NONE;
    switch (h.codec) {
    case AudioCodec::Speex:
        id = AV_CODEC_ID_SPEEX;
        break;
    case AudioCodec::Aac:
        id = AV_CODEC_ID_AAC;
        break;
    case AudioCodec::Mp3:
    case AudioCodec::Mp3At8k:
        id = AV_CODEC_ID_MP3;
        break;
    // The three variants differ only in the rate and channels found in the tag header; one decoder
    // handles them all.
    case AudioCodec::Nellymoser16k:
    case AudioCodec::Nellymoser8k:
    case AudioCodec::Nellymoser:
        id = AV_CODEC_ID_NELLYMOSER;
        break;
    }
    int av = 0;
    CodecPtr ctx = openDecoder(id, extradata, &av);
    if (!ctx)
        return avFail(ErrorCode::Unsupported,
                      QStringLiteral("no %1 decoder").arg(audioCodecName(h.codec)), av);
    // Apart from AAC no extradata is passed, so the rate and layout have to be on the context
    // before it is opened.
    ctx->sample_rate = h.sampleRate;
    av_channel_layout_default(&ctx->ch_layout, h.channels);
    if (int r = avcodec_open2(ctx.get(), nullptr, nullptr); r < 0)
        return avFail(ErrorCode::Codec,
                      QStringLiteral("cannot open the %1 decoder").arg(audioCodecName(h.codec)), r);
    d->ctx = std::move(ctx);
    // Recorded only on success; decode() compares later tags with these two values to notice a new
    // format.
    m_rate = h.sampleRate;
    m_channels = h.channels;
    return {};
}

Result<std::optional<AudioBlock>> AudioDecoder::decode(QByteArrayView body)
{
    auto header = parseAudioTag(body);
    if (!header)
        return header.error();
    std::optional<Error> changed;
    // Compares names rather than enum values, so codecs that share a name do not count as a
    // change. A different rate between them is caught further down and restarts the decoder.
    if (m_codec && audioCodecName(*m_codec) != audioCodecName(header->codec)) {
        changed = Error{ErrorCode::CodecChanged,
                        QStringLiteral("sound changed from %1 to %2")
                            .arg(audioCodecName(*m_codec), audioCodecName(header->codec))};
        reset();
    }
    auto outcome = [&](Result<std::optional<AudioBlock>> r) -> Result<std::optional<AudioBlock>> {
        if (r.ok())
            m_codec = header->codec;
        if (changed)
            return *changed;
        return r;
    };
    const QByteArrayView payload = body.sliced(header->payloadOffset);
    if (header->codec == AudioCodec::Aac) {
        if (header->aacConfig) {
            auto config = parseAacConfig(payload);
            if (!config)
                return outcome(config.error());
            // The configuration replaces the rate and channel count of the tag header, and the
            // channels are capped at 2 to match the stereo output.
            AudioTagHeader h = *header;
            h.sampleRate = config->sampleRate;
            h.channels = qMin(config->channels, 2);
            if (auto s = start(h, payload); !s)
                return outcome(s.error());
            return outcome(std::optional<AudioBlock>{});
        }
        if (!d->ctx)
            return outcome(
                Error{ErrorCode::NoConfig, QStringLiteral("AAC frame before its configuration")});
    } else if (!d->ctx || header->sampleRate != m_rate || header->channels != m_channels) {
        // Reached only by codecs other than AAC: the first tag, or one with another rate or
        // channel count, opens a fresh decoder. An AAC tag's own rate is not compared, since its
        // configuration decides.
        if (auto s = start(*header, {}); !s)
            return outcome(s.error());
    }
    if (payload.isEmpty())
        return outcome(
            Error{ErrorCode::Truncated,
                  QStringLiteral("%1 tag without sound").arg(audioCodecName(header->codec))});

    AudioBlock out;
    std::optional<Error> bad;
    const int r =
        sendAndReceive(d->ctx.get(), d->packet.get(), payload, d->packets++, [&](AVFrame* f) {
            const int channels = f->ch_layout.nb_channels;
            // Checked on the decoded frame, as the bitstream may differ from what the tag header
            // said.
            if (f->sample_rate < 4000 || f->sample_rate > 96000 || channels < 1 || channels > 8) {
                bad =
                    Error{ErrorCode::BadRate, QStringLiteral("decoded sound at %1 Hz, %2 channels")
                                                  .arg(f->sample_rate)
                                                  .arg(channels)};
                return;
            }
            // Mono stays mono and anything wider is mixed down to stereo, so 6 channels become 2.
            const int outChannels = qMin(channels, 2);
            if (!out.pcm.isEmpty() &&
                (out.sampleRate != f->sample_rate || out.channels != outChannels))
                return; // one block, one layout; a switch inside one packet drops the rest
            // The resampler is kept between packets and rebuilt only when the frame's rate,
            // channel count or sample format differs from what it was set up for.
            if (!d->swr || d->swrRate != f->sample_rate || d->swrChannels != channels ||
                d->swrFormat != f->format) {
                swr_free(&d->swr);
                AVChannelLayout outLayout{};
                av_channel_layout_default(&outLayout, outChannels);
                // Input and output rates are equal, so this changes only the sample format and the
                // channel layout.
                if (swr_alloc_set_opts2(&d->swr, &outLayout, AV_SAMPLE_FMT_S16, f->sample_rate,
                                        &f->ch_layout, AVSampleFormat(f->format), f->sample_rate, 0,
                                        nullptr) < 0 ||
                    swr_init(d->swr) < 0) {
                    // Freed and set to null, so the next frame tries to build it again instead of
                    // using one that failed to initialise.
                    swr_free(&d->swr);
                    bad =
                        Error{ErrorCode::Codec, QStringLiteral("cannot convert the decoded sound")};
                    return;
                }
                d->swrRate = f->sample_rate;
                d->swrChannels = channels;
                d->swrFormat = f->format;
            }
            out.sampleRate = f->sample_rate;
            out.channels = outChannels;
            const int room = swr_get_out_samples(d->swr, f->nb_samples);
            const qsizetype at = out.pcm.size();
            // Grows the block by the most the conversion may write, at 2 bytes per sample and
            // channel: room for 1024 stereo samples is 4096 bytes. The resize after the conversion
            // trims it to what was written, and a negative result adds nothing.
            out.pcm.resize(at + qsizetype(qMax(room, 0)) * 2 * outChannels);
            // Taken after the resize, which may move the data. Earlier frames of this packet lie
            // before `at` and are kept.
            uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.pcm.data() + at)};
            const int got = swr_convert(
                d->swr, dst, room, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
            out.pcm.resize(at + qsizetype(qMax(got, 0)) * 2 * outChannels);
        });
    // One bad frame discards the whole block, including sound already converted from the same
    // packet.
    if (bad)
        return outcome(*bad);
    if (r < 0)
        return outcome(avFail(ErrorCode::Codec,
                              QStringLiteral("%1 decoder").arg(audioCodecName(header->codec)), r));
    // A decoder may accept its first packets without giving sound, so this is an empty result and
    // not an error.
    if (out.pcm.isEmpty())
        return outcome(std::optional<AudioBlock>{});
    return outcome(std::optional<AudioBlock>(std::move(out)));
}

} // namespace zb::media
