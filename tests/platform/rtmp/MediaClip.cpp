/*
 * Produces a short FLV clip in memory: it draws moving pictures and a sine tone, encodes both,
 * muxes them, and cuts the finished bytes into tags. Packets reach the muxer through one helper,
 * and the muxer's output lands in a byte array by way of a write callback, so no disk file is
 * involved. For each picture the audio is brought up to the same time. After the last one both
 * encoders are flushed, then the trailer is written and the I/O buffer emptied, because only then
 * is the byte array complete for splitting.
 */
#include "MediaClip.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cmath>
#include <memory>

namespace zb::test {

namespace {

struct Out {
    QByteArray bytes;
};

int writePacket(void* opaque, uint8_t* buf, int size)
{
    // The bytes are copied because the I/O context reuses its buffer after this callback returns.
    static_cast<Out*>(opaque)->bytes.append(reinterpret_cast<const char*>(buf), size);
    return size;
}

struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;

bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

// A null frame starts the encoder's flush, which releases the packets it still holds. Either way,
// packets are read until the encoder wants more input or has reached its end.
bool drain(AVCodecContext* enc, AVStream* st, AVFormatContext* fmt, AVFrame* frame)
{
    if (avcodec_send_frame(enc, frame) < 0)
        return false;
    AVPacket* pkt = av_packet_alloc();
    while (avcodec_receive_packet(enc, pkt) == 0) {
        // Encoder ticks become milliseconds: video frame 3 in units of 1/25 s is stamped 120.
        av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
        pkt->stream_index = st->index;
        av_interleaved_write_frame(fmt, pkt);
    }
    av_packet_free(&pkt);
    return true;
}

} // namespace

std::vector<FlvTag> parseFlv(const QByteArray& file)
{
    std::vector<FlvTag> tags;
    if (file.size() < 13 || !file.startsWith("FLV"))
        return tags;
    const auto* u = reinterpret_cast<const uchar*>(file.constData());
    // Bytes 5 to 8 give the header length, big-endian. The usual 9 plus the 4-byte size field
    // after it puts the first tag at offset 13.
    qsizetype at = (qsizetype(u[5]) << 24 | u[6] << 16 | u[7] << 8 | u[8]) + 4;
    while (file.size() - at >= 11) {
        const quint8 type = u[at] & 0x1F;
        const qsizetype size = qsizetype(u[at + 1]) << 16 | u[at + 2] << 8 | u[at + 3];
        // The fourth timestamp byte is the highest: 00 03 E8 01 reads as 0x010003E8.
        const quint32 ts =
            quint32(u[at + 7]) << 24 | quint32(u[at + 4]) << 16 | u[at + 5] << 8 | u[at + 6];
        if (file.size() - at < 11 + size)
            break;
        tags.push_back({type, ts, file.mid(at + 11, size)});
        // Step over the tag header, the body and the trailing 4-byte tag size; a 5-byte body moves
        // 20 bytes on.
        at += 11 + size + 4;
    }
    return tags;
}

std::vector<FlvTag> encodeClip(ClipCodecs codecs, double seconds, QString* error)
{
    const bool h264 = codecs == ClipCodecs::H264Aac;
    const AVCodec* vcodec = avcodec_find_encoder_by_name(h264 ? "libx264" : "flv");
    const AVCodec* acodec = avcodec_find_encoder_by_name(h264 ? "aac" : "libspeex");
    if (!vcodec || !acodec) {
        fail(error, QStringLiteral("encoder missing"));
        return {};
    }
    Out out;
    AVFormatContext* fmt = nullptr;
    avformat_alloc_output_context2(&fmt, nullptr, "flv", nullptr);
    const int fps = 25;
    const int width = 320, height = 240;

    CodecPtr venc(avcodec_alloc_context3(vcodec));
    venc->width = width;
    venc->height = height;
    venc->pix_fmt = AV_PIX_FMT_YUV420P;
    venc->time_base = AVRational{1, fps};
    venc->framerate = AVRational{fps, 1};
    venc->gop_size = fps;
    venc->bit_rate = 400000;
    venc->max_b_frames = 0;
    // Codec setup data goes into extradata rather than the packets, where the muxer finds it for
    // the sequence headers.
    venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (h264) {
        av_opt_set(venc->priv_data, "preset", "ultrafast", 0);
        av_opt_set(venc->priv_data, "tune", "zerolatency", 0);
    }
    if (avcodec_open2(venc.get(), vcodec, nullptr) < 0) {
        fail(error, QStringLiteral("cannot open video encoder"));
        avformat_free_context(fmt);
        return {};
    }

    CodecPtr aenc(avcodec_alloc_context3(acodec));
    aenc->sample_rate = h264 ? 44100 : 16000;
    aenc->sample_fmt = h264 ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&aenc->ch_layout, 1);
    aenc->bit_rate = h264 ? 64000 : 16000;
    aenc->time_base = AVRational{1, aenc->sample_rate};
    aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(aenc.get(), acodec, nullptr) < 0) {
        fail(error, QStringLiteral("cannot open audio encoder"));
        avformat_free_context(fmt);
        return {};
    }

    AVStream* vst = avformat_new_stream(fmt, nullptr);
    avcodec_parameters_from_context(vst->codecpar, venc.get());
    vst->time_base = AVRational{1, 1000};
    AVStream* ast = avformat_new_stream(fmt, nullptr);
    avcodec_parameters_from_context(ast->codecpar, aenc.get());
    ast->time_base = AVRational{1, 1000};

    // Must come from av_malloc, since the I/O context may replace this buffer. That is also why
    // the cleanup frees fmt->pb->buffer and not this pointer.
    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(65536));
    fmt->pb = avio_alloc_context(ioBuffer, 65536, 1, &out, nullptr, writePacket, nullptr);
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_write_header(fmt, nullptr) < 0) {
        fail(error, QStringLiteral("cannot write FLV header"));
        return {};
    }

    AVFrame* vframe = av_frame_alloc();
    vframe->format = AV_PIX_FMT_YUV420P;
    vframe->width = width;
    vframe->height = height;
    av_frame_get_buffer(vframe, 0);
    AVFrame* aframe = av_frame_alloc();
    aframe->format = aenc->sample_fmt;
    aframe->nb_samples = aenc->frame_size > 0 ? aenc->frame_size : 1024;
    av_channel_layout_copy(&aframe->ch_layout, &aenc->ch_layout);
    aframe->sample_rate = aenc->sample_rate;
    av_frame_get_buffer(aframe, 0);

    const int frames = int(std::lround(seconds * fps));
    const qint64 samplesTotal = qint64(seconds * aenc->sample_rate);
    qint64 samples = 0;
    for (int i = 0; i < frames; ++i) {
        // The encoder may still hold a reference to the last picture, so the frame gets its own
        // buffer before being overwritten.
        av_frame_make_writable(vframe);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                vframe->data[0][y * vframe->linesize[0] + x] = uint8_t(x + y + i * 3);
        for (int y = 0; y < height / 2; ++y)
            for (int x = 0; x < width / 2; ++x) {
                vframe->data[1][y * vframe->linesize[1] + x] = uint8_t(128 + y + i * 2);
                vframe->data[2][y * vframe->linesize[2] + x] = uint8_t(64 + x + i * 5);
            }
        vframe->pts = i;
        drain(venc.get(), vst, fmt, vframe);
        // Audio up to the same time: a 440 Hz tone.
        while (samples < samplesTotal && samples * fps < qint64(i + 1) * aenc->sample_rate) {
            // The loop compares times without dividing. At 44100 Hz and 25 fps, picture 0 lasts
            // 1764 samples, so with 1024-sample frames two are sent: 1024 * 25 is below 44100,
            // 2048 * 25 is not.
            av_frame_make_writable(aframe);
            for (int s = 0; s < aframe->nb_samples; ++s) {
                // The phase counts from the clip's start, so the tone runs on unbroken across
                // frames.
                const double v =
                    0.3 * std::sin(2 * M_PI * 440 * double(samples + s) / aenc->sample_rate);
                if (aenc->sample_fmt == AV_SAMPLE_FMT_FLTP)
                    reinterpret_cast<float*>(aframe->data[0])[s] = float(v);
                else
                    reinterpret_cast<int16_t*>(aframe->data[0])[s] = int16_t(v * 32767);
            }
            aframe->pts = samples;
            samples += aframe->nb_samples;
            drain(aenc.get(), ast, fmt, aframe);
        }
    }
    drain(venc.get(), vst, fmt, nullptr);
    drain(aenc.get(), ast, fmt, nullptr);
    av_write_trailer(fmt);
    avio_flush(fmt->pb);
    av_frame_free(&vframe);
    av_frame_free(&aframe);
    av_freep(&fmt->pb->buffer);
    avio_context_free(&fmt->pb);
    avformat_free_context(fmt);
    return parseFlv(out.bytes);
}

} // namespace zb::test
