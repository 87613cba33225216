// Writes the seed corpus: media_make_corpus <dir>
#include "platform/media/Camera.h"
#include "platform/media/Encode.h"
#include "platform/media/Microphone.h"

#include <QDir>
#include <QFile>

using namespace zb::media;

namespace {

// Writes the layout that TagFuzz.cpp reads: kind, length with the high byte first, body. The
// length has 16 bits, so a body must not exceed 65535 bytes; 300 is stored as 0x01 0x2C.
void record(QByteArray& out, bool video, const QByteArray& body)
{
    out.append(char(video ? 0 : 1));
    out.append(char(body.size() >> 8));
    out.append(char(body.size() & 0xFF));
    out.append(body);
}

void write(const QString& dir, const char* name, const QByteArray& bytes)
{
    QFile f(QDir(dir).filePath(QString::fromLatin1(name)));
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// Encodes synthetic frames into records. If the encoder does not open, the loop never runs and the
// seed is empty; a frame that fails to encode adds nothing.
QByteArray videoSeed(VideoCodec codec, int frames)
{
    auto e = VideoEncoder::open({codec, {64, 48}, 24, 100, 3});
    SyntheticCamera camera;
    (void)camera.setMode({64, 48}, 24);
    QByteArray out;
    for (int i = 0; i < frames && e; ++i) {
        auto tags = (*e)->encode(*camera.grab(), quint32(i * 42));
        for (const MediaTag& t : tags ? *tags : std::vector<MediaTag>{})
            record(out, true, t.body);
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    const QByteArray h264 = videoSeed(VideoCodec::H264, 4);
    const QByteArray flv1 = videoSeed(VideoCodec::Flv1, 4);
    write(dir, "h264", h264);
    write(dir, "flv1", flv1);
    // Makes one decoder instance meet a change of codec in mid-stream.
    write(dir, "h264-then-flv1", h264 + flv1);
    // Losing the last 30 bytes can leave a record that announces more than is there.
    write(dir, "h264-cut", h264.left(h264.size() - 30));

    auto speex = AudioEncoder::open();
    ToneMicrophone mic;
    QByteArray sound;
    if (speex) {
        // As with video, a failed encode leaves the seed without records.
        auto tags = (*speex)->encode(mic.read(60), 0);
        for (const MediaTag& t : tags ? *tags : std::vector<MediaTag>{})
            record(sound, false, t.body);
    }
    write(dir, "speex", sound);

    QByteArray aac;
    // The lengths are explicit because a zero byte inside the literal would otherwise end it.
    record(aac, false, QByteArray("\xAF\x00\x12\x10", 4));
    record(aac, false, QByteArray("\xAF\x01\x21\x10\x04\x60\x8C\x1C", 8));
    write(dir, "aac", aac);
    QByteArray others;
    record(others, false, QByteArray("\x2F\xFF\xFB\x90\x64\x00\x00\x00\x00", 9));
    record(others, false, QByteArray("\x6A", 1) + QByteArray(64, '\x11'));
    record(others, false, QByteArray("\x52", 1) + QByteArray(64, '\x22'));
    write(dir, "mp3-nellymoser", others);
    return 0;
}
