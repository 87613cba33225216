// Our encoded stream through nginx-rtmp to ffprobe, and ffmpeg's stream through nginx-rtmp
// to our decoders; every peer started here on loopback and stopped by its PID.
#include "MediaTestUtil.h"
#include "NginxRtmp.h"
#include "PeerProcess.h"
#include "Wait.h"
#include "platform/media/Microphone.h"
#include "platform/media/Workers.h"
#include "platform/rtmp/Connection.h"
#include "platform/rtmp/Stream.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zb::media {
namespace {

using zb::test::PeerProcess;
using zb::test::waitUntil;

const QString kFfmpeg = QStringLiteral("/usr/bin/ffmpeg");
const QString kFfprobe = QStringLiteral("/usr/bin/ffprobe");
const QString kRtmpdump = QStringLiteral("/usr/bin/rtmpdump");

// Gives each test its own server and scratch directory.
class Nginx : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // server that did not start.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(nginx.start());
    }
    QString url(const QString& name = {}) const { return nginx.url(name); }
    // ASSERT needs a function that returns void and leaves only that function: after a failure
    // here the test is marked as failed but its body continues.
    void waitForPlayer(const QString& name) { ASSERT_TRUE(nginx.waitForPlayer(name)); }

    // Holds the recordings and reference pictures, and is removed together with the fixture.
    QTemporaryDir dir;
    zb::test::NginxRtmp nginx;
};

// The synthetic camera and a tone through our threaded encoder onto a published stream,
// paced in real time like a camera.
class Publisher {
public:
    // Handlers are attached before the encoder is started, so neither an early tag nor an early
    // failure is missed. The camera is set to the encoder's size and frame rate. The clock starts
    // last, and all timestamps count from that moment.
    Publisher(rtmp::Stream* stream, VideoSettings video)
        : m_stream(stream), m_camera(), m_video(video)
    {
        EXPECT_TRUE(m_camera.setMode(video.size, video.fps).ok());
        // The check matters after finish(), which clears the pointer: a tag that arrives late is
        // then dropped instead of being sent on a closed stream.
        QObject::connect(&m_encoder, &Encoder::videoTag, [this](const MediaTag& t) {
            if (m_stream)
                m_stream->sendVideo(t.timestamp, t.body);
        });
        QObject::connect(&m_encoder, &Encoder::audioTag, [this](const MediaTag& t) {
            if (m_stream)
                m_stream->sendAudio(t.timestamp, t.body);
        });
        QObject::connect(&m_encoder, &Encoder::failed,
                         [](const Error& e) { ADD_FAILURE() << e.message.toStdString(); });
        m_encoder.startVideo(video);
        m_encoder.startAudio();
        m_clock.start();
    }
    Encoder& encoder() { return m_encoder; }
    // Can be called several times. Clock, frame number and sound position live in members, so the
    // next call continues the same timeline and the caller may retune the encoder in between.
    void run(int ms)
    {
        const qint64 until = m_clock.elapsed() + ms;
        while (m_clock.elapsed() < until) {
            // Computed from the frame number instead of adding a step each time, so rounding does
            // not pile up: at 24 fps frame 1 is due at 41 ms and frame 24 at exactly 1000, where
            // 24 steps of 41 would give 984.
            const qint64 at = m_frame * 1000 / m_video.fps;
            waitUntil([&] { return m_clock.elapsed() >= at; }, 5000);
            m_encoder.pushPicture(*m_camera.grab(), quint32(at));
            // Sound is kept at least 40 ms ahead of the picture in 20 ms blocks. Frame 0 pushes
            // the blocks at 0 and 20; frame 1, at 41 ms, pushes 40, 60 and 80 to get past 81.
            while (m_soundMs < at + 40) {
                m_encoder.pushSound(m_mic.read(20), quint32(m_soundMs));
                m_soundMs += 20;
            }
            ++m_frame;
        }
    }
    // Ends the publication and is meant to be called once, as the last step: it leaves `m_stream`
    // null, and a second call would use that null pointer.
    void finish()
    {
        // Let the worker hand over what it still holds.
        QElapsedTimer t;
        t.start();
        // The condition is the time alone, so this waits a little over 300 ms whatever the encoder
        // does; 1000 is just the upper limit.
        waitUntil([&] { return t.elapsed() > 300; }, 1000);
        m_stream->close();
        m_stream = nullptr;
    }

private:
    // Not owned: finish() closes the stream but does not delete it. Null means that tags are to be
    // dropped.
    rtmp::Stream* m_stream;
    SyntheticCamera m_camera;
    ToneMicrophone m_mic{440, 0.3, 44100};
    VideoSettings m_video;
    Encoder m_encoder;
    QElapsedTimer m_clock;
    qint64 m_frame = 0;
    // Timestamp of the next sound block, counted apart from the frames because 20 ms blocks and
    // frame times do not line up.
    qint64 m_soundMs = 0;
};

// Connects `c` and starts publishing `name`, waiting for the server's answer to each step. Returns
// null after recording a test failure, so callers have to check the result before using it.
rtmp::Stream* publish(rtmp::Connection& c, const QString& url, const QString& name)
{
    QStringList codes;
    QObject::connect(&c, &rtmp::Connection::statusCode, [&codes](const QString& s) { codes << s; });
    // The order counts: the request must be accepted, then a first status code must arrive, and
    // only then does isConnected() tell whether that code was a success or a refusal.
    if (!c.connectTo(url) || !waitUntil([&] { return !codes.isEmpty(); }) || !c.isConnected()) {
        ADD_FAILURE() << "connect: " << codes.join(u',').toStdString();
        return nullptr;
    }
    // The handler writes into the local list, while the connection lives on after this function,
    // so it is detached here. With null as receiver this removes every handler of the signal,
    // including one that a caller had attached.
    QObject::disconnect(&c, &rtmp::Connection::statusCode, nullptr, nullptr);
    rtmp::Stream* s = c.createStream();
    QStringList streamCodes;
    // Attached before publish() is called, so the answer cannot come unseen.
    QObject::connect(s, &rtmp::Stream::statusCode,
                     [&streamCodes](const QString& code) { streamCodes << code; });
    s->publish(name);
    // Only the first code decides; anything but PublishStart counts as a failure and is listed in
    // the message.
    if (!waitUntil([&] { return !streamCodes.isEmpty(); }) ||
        streamCodes.first() != rtmp::code::PublishStart) {
        ADD_FAILURE() << "publish: " << streamCodes.join(u',').toStdString();
        return nullptr;
    }
    QObject::disconnect(s, &rtmp::Stream::statusCode, nullptr, nullptr);
    return s;
}

// Text that is not valid JSON gives an empty array and no error, because Qt's JSON accessors
// return empty values for what is absent.
QJsonArray probeStreams(const QString& json)
{
    return QJsonDocument::fromJson(json.toUtf8())
        .object()
        .value(QStringLiteral("streams"))
        .toArray();
}

// The first stream of the given type, or an empty object. Reading a field of the empty object
// gives an empty string or 0, so a missing stream shows up as failed comparisons.
QJsonObject streamOf(const QJsonArray& streams, const QString& type)
{
    for (const QJsonValue& v : streams)
        if (v.toObject().value(QStringLiteral("codec_type")).toString() == type)
            return v.toObject();
    return {};
}

struct PublishCase {
    const char* name;
    VideoCodec codec;
    // The name that ffprobe prints for this codec, compared as text.
    const char* ffprobeCodec;
};

void PrintTo(const PublishCase& c, std::ostream* os)
{
    *os << c.name;
}

// Nginx already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class NginxPublish : public Nginx, public ::testing::WithParamInterface<PublishCase> {};

// The player is started and waited for before anything is published, so that it receives the
// stream from its beginning. Video codec and size follow the parameter and settings, while the
// sound is expected as Speex at 16 kHz mono in both cases.
TEST_P(NginxPublish, FfprobeReadsOurCodecsAndSize)
{
    const QString name = QStringLiteral("u42_flv");
    PeerProcess ffprobe;
    ASSERT_TRUE(ffprobe.start(
        kFfprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_type,codec_name,width,height,sample_rate,channels"),
                   QStringLiteral("-of"), QStringLiteral("json"), url(name)}));
    waitForPlayer(name);

    rtmp::Connection c;
    rtmp::Stream* s = publish(c, url(), name);
    ASSERT_TRUE(s);
    Publisher publisher(s, {GetParam().codec, {320, 240}, 24, 500, 24});
    publisher.run(2500);
    publisher.finish();
    c.close();

    // ffprobe prints its report when the stream has ended, so the output is read only after it has
    // exited.
    ASSERT_TRUE(ffprobe.waitFinished(20000));
    const QJsonArray streams = probeStreams(ffprobe.output());
    const QJsonObject video = streamOf(streams, QStringLiteral("video"));
    const QJsonObject audio = streamOf(streams, QStringLiteral("audio"));
    EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(),
              QString::fromLatin1(GetParam().ffprobeCodec))
        << ffprobe.output().toStdString() << ffprobe.errors().toStdString();
    EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), 320);
    EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), 240);
    EXPECT_EQ(audio.value(QStringLiteral("codec_name")).toString(), QStringLiteral("speex"));
    // ffprobe writes the sample rate as a JSON string but the width, height and channel count as
    // numbers; toInt() on a string value would give 0.
    EXPECT_EQ(audio.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("16000"));
    EXPECT_EQ(audio.value(QStringLiteral("channels")).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Codecs, NginxPublish,
                         ::testing::Values(PublishCase{"H264", VideoCodec::H264, "h264"},
                                           PublishCase{"Flv1", VideoCodec::Flv1, "flv1"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Publishes three phases on one timeline: 0 to 2 s at bitrate setting 60, 2 to 4 s at 600, and 4
// to 5.5 s at 160x120. A recording made by rtmpdump is then taken apart frame by frame to see each
// change arrive.
TEST_F(Nginx, RetunedBitrateAndSizeReachThePlayer)
{
    const QString name = QStringLiteral("retune");
    const QString dump = dir.filePath(QStringLiteral("dump.flv"));
    PeerProcess rtmpdump;
    ASSERT_TRUE(
        rtmpdump.start(kRtmpdump, {QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("-r"),
                                   url(name), QStringLiteral("-o"), dump}));
    waitForPlayer(name);

    rtmp::Connection c;
    rtmp::Stream* s = publish(c, url(), name);
    ASSERT_TRUE(s);
    Publisher publisher(s, {VideoCodec::H264, {320, 240}, 24, 60, 24});
    publisher.run(2000);
    publisher.encoder().setBitrate(600);
    publisher.run(2000);
    publisher.encoder().setSize({160, 120});
    publisher.run(1500);
    publisher.finish();
    c.close();
    EXPECT_TRUE(rtmpdump.waitFinished(20000));
    // Stopped before the file is read, so that it is no longer being written even if the wait
    // above ran out.
    rtmpdump.stop();

    // Frames as ffprobe decodes them from the recording: time, size, packet bytes.
    const QString json = zb::test::runTool(
        kFfprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                   QStringLiteral("v"), QStringLiteral("-show_entries"),
                   QStringLiteral("frame=pts_time,width,height,pkt_size"), QStringLiteral("-of"),
                   QStringLiteral("json"), dump});
    struct Frame {
        double t;
        int w, h, bytes;
    };
    std::vector<Frame> frames;
    const QJsonArray list =
        QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("frames")).toArray();
    for (const QJsonValue& v : list) {
        const QJsonObject f = v.toObject();
        // The time and packet size come as strings, hence the step through toString(); width and
        // height are numbers.
        frames.push_back({f.value(QStringLiteral("pts_time")).toString().toDouble(),
                          f.value(QStringLiteral("width")).toInt(),
                          f.value(QStringLiteral("height")).toInt(),
                          f.value(QStringLiteral("pkt_size")).toString().toInt()});
    }
    // 5.5 seconds at 24 fps make about 132 frames, so this allows for some loss. Being fatal, it
    // also guards front() and back() below against an empty list.
    ASSERT_GT(frames.size(), 100u) << json.toStdString();
    EXPECT_EQ(frames.front().w, 320);
    EXPECT_EQ(frames.front().h, 240);
    EXPECT_EQ(frames.back().w, 160);
    EXPECT_EQ(frames.back().h, 120);
    // Bytes per second in the steady half of each of the first two phases.
    auto rate = [&](double from, double to) {
        // The interval includes `from` and excludes `to`, so neighbouring intervals never count a
        // frame twice. The width test keeps frames from after the change of size out of the sum.
        double bytes = 0;
        for (const Frame& f : frames)
            if (f.t >= from && f.t < to && f.w == 320)
                bytes += f.bytes;
        return bytes / (to - from);
    };
    // Each window leaves out the first second of its phase, when the rate is still settling. The
    // settings differ tenfold, but a ratio of 2.5 is enough to pass.
    const double low = rate(1.0, 2.0), high = rate(3.0, 4.0);
    EXPECT_GT(high, 2.5 * low) << "low " << low << " B/s, high " << high << " B/s";
}

// Plays what ffmpeg publishes and compares the first decoded picture with ffmpeg's own rendering
// of the same moment, found through the timestamp. The sound is judged by its format, pitch and
// level.
TEST_F(Nginx, DecodesTheStreamFfmpegPublishes)
{
    const QString name = QStringLiteral("pattern");
    // ffmpeg's own rendering of the same pattern, frame by frame.
    QString err;
    // Writes 60 pictures, 2.4 seconds at 25 fps, which is more than the 2 seconds published later.
    // The files are numbered from 001, so frame 0 is ref001.png.
    zb::test::runTool(kFfmpeg,
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                       QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("testsrc=size=320x240:rate=25"), QStringLiteral("-frames:v"),
                       QStringLiteral("60"), dir.filePath(QStringLiteral("ref%03d.png"))},
                      30000, &err);
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("ref001.png")))) << err.toStdString();

    rtmp::Connection c;
    QStringList codes;
    QObject::connect(&c, &rtmp::Connection::statusCode, [&codes](const QString& s) { codes << s; });
    ASSERT_TRUE(c.connectTo(url()));
    ASSERT_TRUE(waitUntil([&] { return c.isConnected(); }));
    rtmp::Stream* s = c.createStream();
    Decoder decoder;
    // Connected before play() is called, so the decoder also gets the first tags, which carry the
    // codec configuration that the later ones depend on.
    QObject::connect(s, &rtmp::Stream::video, &decoder, &Decoder::pushVideo);
    QObject::connect(s, &rtmp::Stream::audio, &decoder, &Decoder::pushAudio);
    QImage first;
    quint32 firstAt = 0;
    int pictures = 0;
    QByteArray pcm;
    int rate = 0, channels = 0;
    std::vector<Error> errors;
    QObject::connect(&decoder, &Decoder::picture, [&](const QImage& p, quint32 ts) {
        // Every picture is counted, but only the first is kept, together with its timestamp for
        // choosing the reference.
        if (pictures++ == 0) {
            first = p;
            firstAt = ts;
        }
    });
    QObject::connect(&decoder, &Decoder::sound, [&](const AudioBlock& b, quint32) {
        pcm += b.pcm;
        rate = b.sampleRate;
        channels = b.channels;
    });
    QObject::connect(&decoder, &Decoder::failed, [&](const Error& e) { errors.push_back(e); });
    s->play(name);
    waitForPlayer(name);

    PeerProcess ffmpeg;
    // The option -re sends at real-time speed like a live source, -g 25 puts a key frame in at
    // least every second, and -t 2 limits the stream to about 50 pictures.
    ASSERT_TRUE(ffmpeg.start(kFfmpeg, {QStringLiteral("-v"),
                                       QStringLiteral("error"),
                                       QStringLiteral("-re"),
                                       QStringLiteral("-f"),
                                       QStringLiteral("lavfi"),
                                       QStringLiteral("-i"),
                                       QStringLiteral("testsrc=size=320x240:rate=25"),
                                       QStringLiteral("-f"),
                                       QStringLiteral("lavfi"),
                                       QStringLiteral("-i"),
                                       QStringLiteral("sine"),
                                       QStringLiteral("-t"),
                                       QStringLiteral("2"),
                                       QStringLiteral("-pix_fmt"),
                                       QStringLiteral("yuv420p"),
                                       QStringLiteral("-c:v"),
                                       QStringLiteral("libx264"),
                                       QStringLiteral("-preset"),
                                       QStringLiteral("ultrafast"),
                                       QStringLiteral("-g"),
                                       QStringLiteral("25"),
                                       QStringLiteral("-c:a"),
                                       QStringLiteral("aac"),
                                       QStringLiteral("-f"),
                                       QStringLiteral("flv"),
                                       url(name)}));
    ASSERT_TRUE(ffmpeg.waitFinished(30000)) << ffmpeg.errors().toStdString();
    // Pictures may still be on their way through the server and the decoder when ffmpeg exits. 45
    // of about 50 are enough.
    ASSERT_TRUE(waitUntil([&] { return pictures >= 45; }, 20000)) << pictures << " pictures";

    // The message is evaluated only when the check fails, which means the list is not empty and
    // front() is valid.
    EXPECT_TRUE(errors.empty()) << errors.front().message.toStdString();
    ASSERT_EQ(first.size(), QSize(320, 240));
    // A frame lasts 40 ms and the files start at 1: a first picture at 80 ms gives 80 / 40 + 1 =
    // 3, ref003.png.
    const int index = int(std::lround(firstAt / 40.0)) + 1;
    const QImage reference(
        dir.filePath(QStringLiteral("ref%1.png").arg(index, 3, 10, QLatin1Char('0'))));
    ASSERT_FALSE(reference.isNull()) << "frame " << index;
    // Encoding and colour conversion lose detail, so a small difference is allowed. A picture of
    // the wrong size would give 255 and fail.
    EXPECT_LT(test::meanDiff(first, reference), 6.0) << "first picture at " << firstAt << " ms";
    // And not a picture that would match any frame: the pattern's first and a later one differ.
    EXPECT_GT(test::meanDiff(first, QImage(dir.filePath(QStringLiteral("ref040.png")))),
              test::meanDiff(first, reference));

    // The defaults of ffmpeg's sine source: one channel at 44100 Hz, with a 440 Hz tone, which is
    // the pitch checked below.
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 1);
    ASSERT_GT(pcm.size(), 44100); // over half a second
    // Leaves out the first 8192 bytes, 4096 samples or about 93 ms, where the codec is still
    // starting up. The number must be even, or every sample would be read from the wrong byte.
    EXPECT_NEAR(test::toneFrequency(pcm.mid(8192), rate, channels), 440, 15);
    // Counting crossings ignores loudness, so a nearly silent tone would pass the check above;
    // this one asks for a real level.
    EXPECT_GT(test::rms(pcm.mid(8192)), 1500);
    s->close();
    c.close();
}

} // namespace
} // namespace zb::media
