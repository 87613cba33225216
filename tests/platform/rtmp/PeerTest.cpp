// Our RTMP layer against real peers on loopback: nginx with its RTMP module, ffmpeg, ffprobe,
// rtmpdump and tshark, each started here and stopped by its PID.
#include "MediaClip.h"
#include "NginxRtmp.h"
#include "PeerProcess.h"
#include "Wait.h"
#include "platform/rtmp/Connection.h"
#include "platform/rtmp/Server.h"
#include "platform/rtmp/Stream.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zb::rtmp {
namespace {

using amf::Value;
using test::ClipCodecs;
using test::FlvTag;
using test::PeerProcess;
using test::waitUntil;

// Fixed paths: a tool missing from its place fails the test that starts it instead of skipping it.
const QString kFfmpeg = QStringLiteral("/usr/bin/ffmpeg");
const QString kFfprobe = QStringLiteral("/usr/bin/ffprobe");
const QString kRtmpdump = QStringLiteral("/usr/bin/rtmpdump");

struct Probe {
    QStringList codecs;
    double duration = 0;
};

// Runs ffprobe twice over the target, once for the codec names and once for the packet times in
// seconds. A target it cannot read yields no codecs and a duration of 0.
Probe probe(const QString& target)
{
    Probe p;
    const QString codecs = test::runTool(
        kFfprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_name"), QStringLiteral("-of"),
                   QStringLiteral("csv=p=0"), target});
    for (const QString& line : codecs.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        p.codecs << line.trimmed();
    // Sorted so that the result does not depend on stream order; lists compared with it must be
    // alphabetical, as in aac before h264.
    p.codecs.sort();
    // The last packet's time, since a live recording carries no duration of its own.
    const QString times =
        test::runTool(kFfprobe, {QStringLiteral("-v"), QStringLiteral("error"),
                                 QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time"),
                                 QStringLiteral("-of"), QStringLiteral("csv=p=0"), target});
    // Takes the highest time and not the last line, because audio and video packets interleave.
    // Times of 0.0, 2.96 and 2.94 give 2.96, and text that is not a number counts as 0.
    for (const QString& line : times.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        p.duration = qMax(p.duration, line.trimmed().toDouble());
    return p;
}

// Connects, creates a stream and publishes it; null on failure.
Stream* startPublishing(Connection& c, const QString& url, const QString& name)
{
    QStringList codes;
    QObject::connect(&c, &Connection::statusCode, [&codes](const QString& s) { codes << s; });
    // Any status code ends the wait, a refusal included; isConnected() then decides, and the
    // collected codes explain the failure.
    if (!c.connectTo(url) || !waitUntil([&] { return !codes.isEmpty(); }) || !c.isConnected()) {
        ADD_FAILURE() << "connect to " << url.toStdString() << ": "
                      << codes.join(u',').toStdString();
        return nullptr;
    }
    Stream* s = c.createStream();
    QStringList streamCodes;
    QObject::connect(s, &Stream::statusCode,
                     [&streamCodes](const QString& code) { streamCodes << code; });
    s->publish(name);
    if (!waitUntil([&] { return !streamCodes.isEmpty(); }) ||
        streamCodes.first() != code::PublishStart) {
        ADD_FAILURE() << "publish: " << streamCodes.join(u',').toStdString();
        return nullptr;
    }
    // The handlers refer to local lists, so both are detached before the stream is handed back.
    // The null receiver drops every connection to the signal, so a caller should attach its own
    // statusCode handlers only after this returns.
    QObject::disconnect(s, &Stream::statusCode, nullptr, nullptr);
    QObject::disconnect(&c, &Connection::statusCode, nullptr, nullptr);
    return s;
}

// Sends the clip's tags at `speed` times real time, as a camera would.
void sendClip(Stream& s, const std::vector<FlvTag>& tags, double speed = 2.0)
{
    QElapsedTimer clock;
    clock.start();
    for (const FlvTag& tag : tags) {
        // At speed 2 a tag stamped 1000 ms goes out once 500 ms have passed. The result is
        // ignored, so after ten seconds of waiting the tag is sent anyway. The timestamps
        // themselves are not scaled, so the receiver still sees the clip's full duration.
        waitUntil([&] { return clock.elapsed() * speed >= tag.timestamp; }, 10000);
        if (tag.type == Audio) {
            s.sendAudio(tag.timestamp, tag.body);
        } else if (tag.type == Video) {
            s.sendVideo(tag.timestamp, tag.body);
        } else if (tag.type == DataAmf0) {
            // A tag's body holds the handler name and its values. Putting @setDataFrame in front
            // asks the server to keep them as the stream's metadata. A failed decode leaves only
            // this function, so the calling test runs on with the failure recorded.
            auto values = decodeData(tag.body, false, {});
            ASSERT_TRUE(values.ok());
            Args args{QStringLiteral("@setDataFrame")};
            args.insert(args.end(), values->begin(), values->end());
            s.sendData(args, tag.timestamp);
        }
    }
}

// ffmpeg arguments that publish two seconds of an H.264+AAC test pattern, in real time, to url.
QStringList testPatternPublisher(const QString& url)
{
    // Both generated inputs are endless, so -t 2 is what ends the run. At 25 frames a second that
    // makes 50 video frames, with a keyframe at least every 25; the tests' thresholds rest on
    // these numbers.
    return {QStringLiteral("-v"),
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
            url};
}

// Each test gets a new fixture and so an nginx with an empty log, which lets the counts of log
// lines refer to that test alone.
class Nginx : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(nginx.start());
    }
    // The text is appended as it stands, so it must bring its own slash: "/clip", not "clip".
    QString url(const QString& rest = {}) const { return nginx.url() + rest; }

    QTemporaryDir dir;
    test::NginxRtmp nginx;
};

// The name becomes the suffix of the test's name, so it must hold only letters, digits or
// underscores. The expected codecs are in alphabetical order, to match the sorted results.
struct ClipCase {
    const char* name;
    ClipCodecs codecs;
    QStringList expectCodecs;
};

class NginxPublish : public Nginx, public ::testing::WithParamInterface<ClipCase> {};

// Publishes a three-second clip through nginx to two readers at once: ffprobe names the codecs
// from the live stream, while rtmpdump records a file that is probed afterwards for codecs and
// duration.
TEST_P(NginxPublish, ReadBackWithRightCodecsAndDuration)
{
    QString error;
    const std::vector<FlvTag> clip = test::encodeClip(GetParam().codecs, 3.0, &error);
    ASSERT_FALSE(clip.empty()) << error.toStdString();

    // Both readers wait on the live stream before it is published.
    const QString dumpFile = dir.filePath(QStringLiteral("dump.flv"));
    PeerProcess rtmpdump, ffprobe;
    ASSERT_TRUE(
        rtmpdump.start(kRtmpdump, {QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("-r"),
                                   url(QStringLiteral("/clip")), QStringLiteral("-o"), dumpFile}));
    ASSERT_TRUE(ffprobe.start(kFfprobe, {QStringLiteral("-v"), QStringLiteral("error"),
                                         QStringLiteral("-show_entries"),
                                         QStringLiteral("stream=codec_name"), QStringLiteral("-of"),
                                         QStringLiteral("csv=p=0"), url(QStringLiteral("/clip"))}));
    // Two notices, one for each reader. Publishing before both have subscribed could cost a reader
    // the start of the clip and shorten the recording.
    ASSERT_TRUE(
        waitUntil([&] { return nginx.logged(QStringLiteral("play: name='clip'"), 2); }, 30000));

    Connection c;
    Stream* s = startPublishing(c, url(), QStringLiteral("clip"));
    ASSERT_TRUE(s);
    EXPECT_TRUE(nginx.logged(QStringLiteral("publish: name='clip'"), 1));
    EXPECT_TRUE(c.peerUsedDigest()); // nginx checked our digest and answered with its own
    sendClip(*s, clip);
    // close() still delivers the last frames; nginx passes them on before the unpublish notice
    // (publish_notify), on which rtmpdump leaves.
    s->close();
    c.close();

    ASSERT_TRUE(ffprobe.waitFinished(20000));
    QStringList live = ffprobe.output().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    live.sort();
    EXPECT_EQ(live, GetParam().expectCodecs);
    EXPECT_TRUE(rtmpdump.waitFinished(20000));
    // Does nothing if rtmpdump has already left; otherwise it ends the process so that the file is
    // no longer being written when it is probed.
    rtmpdump.stop();

    const Probe dumped = probe(dumpFile);
    EXPECT_EQ(dumped.codecs, GetParam().expectCodecs);
    // Half a second of slack either way around three seconds. The value is the time at which the
    // last packet starts, so it normally falls a little short of the full length.
    EXPECT_GT(dumped.duration, 2.5);
    EXPECT_LT(dumped.duration, 3.5);
}

// flv1 is ffprobe's name for the Sorenson H.263 video used in FLV.
INSTANTIATE_TEST_SUITE_P(
    Codecs, NginxPublish,
    ::testing::Values(
        ClipCase{"H264Aac", ClipCodecs::H264Aac, {QStringLiteral("aac"), QStringLiteral("h264")}},
        ClipCase{
            "H263Speex", ClipCodecs::H263Speex, {QStringLiteral("flv1"), QStringLiteral("speex")}}),
    [](const auto& info) { return std::string(info.param.name); });

// The reverse direction: our client subscribes first and ffmpeg publishes afterwards, so the very
// first video message can be checked.
TEST_F(Nginx, PlaysWhatFfmpegPublishes)
{
    Connection c;
    QStringList codes;
    QObject::connect(&c, &Connection::statusCode, [&](const QString& s) { codes << s; });
    ASSERT_TRUE(c.connectTo(url()));
    // A status code without a connection also ends the wait, so a refusal is reported at once with
    // its code.
    ASSERT_TRUE(waitUntil([&] { return c.isConnected() || codes.size() > 0; }));
    ASSERT_TRUE(c.isConnected()) << codes.join(u',').toStdString();
    Stream* s = c.createStream();
    std::vector<std::pair<quint32, QByteArray>> videos;
    int audios = 0;
    QObject::connect(s, &Stream::video,
                     [&](quint32 ts, const QByteArray& body) { videos.emplace_back(ts, body); });
    QObject::connect(s, &Stream::audio, [&](quint32, const QByteArray&) { ++audios; });
    s->setBufferTime(0);
    s->play(QStringLiteral("cam"));
    ASSERT_TRUE(waitUntil([&] { return nginx.logged(QStringLiteral("play: name='cam'"), 1); }));

    PeerProcess ffmpeg;
    ASSERT_TRUE(ffmpeg.start(kFfmpeg, testPatternPublisher(url(QStringLiteral("/cam")))));
    ASSERT_TRUE(ffmpeg.waitFinished(40000));
    EXPECT_EQ(ffmpeg.process().exitCode(), 0) << ffmpeg.errors().toStdString();
    // ffmpeg may exit before its last messages have reached us. The result is ignored because the
    // checks below set the real limit, with room for a few missing frames.
    waitUntil([&] { return videos.size() >= 50; }, 10000);

    // Fatal, because the lines below index the first two messages.
    ASSERT_GE(videos.size(), 40u);
    EXPECT_GT(audios, 40);
    EXPECT_EQ(quint8(videos[0].second[0]), 0x17); // AVC keyframe…
    EXPECT_EQ(videos[0].second[1], 0);            // …carrying the decoder configuration
    // Equal timestamps are allowed, since the decoder configuration and the first frame can share
    // one.
    for (size_t i = 1; i < videos.size(); ++i)
        EXPECT_LE(videos[i - 1].first, videos[i].first) << i;
    // Measured from the message after the configuration. Fifty frames 40 ms apart span 49 * 40 =
    // 1960 ms, so 1800 leaves four frames of slack.
    EXPECT_GE(videos.back().first - videos[1].first, 1800u);
}

// Here ffmpeg is the server: it accepts our publisher and copies the streams to a file without
// re-encoding, so the probe sees the codecs we sent.
TEST(FfmpegServer, ReceivesWhatWePublish)
{
    QTemporaryDir dir;
    const quint16 port = test::freePort();
    const QString file = dir.filePath(QStringLiteral("got.flv"));
    PeerProcess ffmpeg;
    ASSERT_TRUE(
        ffmpeg.start(kFfmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                               QStringLiteral("-listen"), QStringLiteral("1"), QStringLiteral("-i"),
                               QStringLiteral("rtmp://127.0.0.1:%1/app/clip").arg(port),
                               QStringLiteral("-c"), QStringLiteral("copy"), file}));
    // Looks the port up in the kernel's socket table instead of connecting, because ffmpeg's
    // listen mode serves a single client and a trial connection would use it up.
    ASSERT_TRUE(waitUntil([&] { return test::isListening(port); }, 30000));

    QString error;
    const std::vector<FlvTag> clip = test::encodeClip(ClipCodecs::H264Aac, 3.0, &error);
    ASSERT_FALSE(clip.empty()) << error.toStdString();
    Connection c;
    // The address stops at the application and the stream name goes separately; together they
    // match the /app/clip that ffmpeg listens for.
    Stream* s = startPublishing(c, QStringLiteral("rtmp://127.0.0.1:%1/app").arg(port),
                                QStringLiteral("clip"));
    ASSERT_TRUE(s);
    sendClip(*s, clip, 3.0);
    s->close();
    c.close();
    // ffmpeg must have exited before the probe, so that the file is complete.
    ASSERT_TRUE(ffmpeg.waitFinished(30000)) << ffmpeg.errors().toStdString();

    const Probe got = probe(file);
    EXPECT_EQ(got.codecs, (QStringList{QStringLiteral("aac"), QStringLiteral("h264")}));
    EXPECT_GT(got.duration, 2.5);
    EXPECT_LT(got.duration, 3.5);
}

// Puts our server between two foreign programs, with ffmpeg publishing and rtmpdump playing, and
// judges the relay by the recorded file.
TEST(OurServer, RelaysFfmpegToRtmpdump)
{
    QTemporaryDir dir;
    Server server;
    ASSERT_TRUE(server.listen());
    ServerApp* app = server.addApp(QStringLiteral("live"));
    const QString url = QStringLiteral("rtmp://127.0.0.1:%1/live/cam").arg(server.port());
    const QString file = dir.filePath(QStringLiteral("relayed.flv"));

    PeerProcess rtmpdump;
    ASSERT_TRUE(rtmpdump.start(kRtmpdump, {QStringLiteral("-q"), QStringLiteral("-v"),
                                           QStringLiteral("-r"), url, QStringLiteral("-o"), file}));
    // The player must be registered before ffmpeg starts, so that the recording covers the stream
    // from its beginning.
    ASSERT_TRUE(waitUntil([&] { return app->playerCount(QStringLiteral("cam")) == 1; }, 30000));

    PeerProcess ffmpeg;
    ASSERT_TRUE(ffmpeg.start(kFfmpeg, testPatternPublisher(url)));
    bool published = false;
    QObject::connect(app, &ServerApp::published,
                     [&](const QString& name) { published = name == QLatin1String("cam"); });
    ASSERT_TRUE(waitUntil([&] { return published; }, 30000)) << ffmpeg.errors().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !ffmpeg.running(); }, 40000));
    EXPECT_EQ(ffmpeg.process().exitCode(), 0) << ffmpeg.errors().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !rtmpdump.running(); })); // it leaves on the unpublish
    rtmpdump.stop();

    const Probe got = probe(file);
    EXPECT_EQ(got.codecs, (QStringList{QStringLiteral("aac"), QStringLiteral("h264")}));
    // The test pattern lasts two seconds, so this allows half a second of loss at the ends.
    EXPECT_GT(got.duration, 1.5);
}

// Lets an independent decoder read our traffic: one tshark captures a session between our client
// and our server, then a second one decodes the capture to text that is searched for the expected
// fields.
TEST(Tshark, DecodesOurConnectAndCalls)
{
    QTemporaryDir dir;
    Server server;
    ASSERT_TRUE(server.listen());
    ServerApp* app = server.addApp(QStringLiteral("lumo"));
    // Returns its first argument, so the marker string crosses the wire twice, in the call and in
    // the reply.
    app->addMethod(QStringLiteral("echoLine"),
                   [](ServerClient&, const Args& a) { return a.at(0); });
    const QString capture = dir.filePath(QStringLiteral("rtmp.pcapng"));

    PeerProcess tshark;
    ASSERT_TRUE(tshark.start(QStringLiteral("/usr/bin/tshark"),
                             {QStringLiteral("-i"), QStringLiteral("lo"), QStringLiteral("-f"),
                              QStringLiteral("tcp port %1").arg(server.port()),
                              QStringLiteral("-w"), capture}));
    // Connecting before the capture runs would leave the handshake out of the file, and the
    // decoder needs it to follow the stream. The notice comes on standard error, which errors()
    // accumulates, so repeated polling loses nothing. An early exit ends the wait as well.
    ASSERT_TRUE(waitUntil(
        [&] {
            return tshark.errors().contains(QStringLiteral("Capture started")) || !tshark.running();
        },
        30000));
    ASSERT_TRUE(tshark.running()) << tshark.errors().toStdString();

    Connection c;
    QStringList codes;
    QObject::connect(&c, &Connection::statusCode, [&](const QString& s) { codes << s; });
    const Value args = Value::object({{QStringLiteral("langGroup"), QStringLiteral("en")},
                                      {QStringLiteral("gen"), 49.0},
                                      {QStringLiteral("launcPlatform"), QStringLiteral("and")}});
    ASSERT_TRUE(
        c.connectTo(QStringLiteral("rtmp://127.0.0.1:%1/lumo/nolt").arg(server.port()), {args}));
    ASSERT_TRUE(waitUntil([&] { return c.isConnected(); }));
    Value echoed;
    c.call(QStringLiteral("echoLine"), Responder{[&](const Value& v) { echoed = v; }, {}},
           {QStringLiteral("zebra-line-7"), 1234.5, true});
    // The value starts out undefined, so the first defined reply ends the wait.
    ASSERT_TRUE(waitUntil([&] { return !echoed.isUndefined(); }));
    EXPECT_EQ(echoed.toString(), QStringLiteral("zebra-line-7"));
    c.close();
    // The call and its echo are in the file once the capture wrote them out.
    waitUntil([&] {
        // Reopened on every poll because tshark is still appending. The raw bytes can be searched
        // since AMF stores strings as plain UTF-8. If the wait runs out, the checks on the decoded
        // text show what is absent.
        QFile f(capture);
        return f.open(QIODevice::ReadOnly) && f.readAll().count("zebra-line-7") >= 2;
    });
    // Ends the capture before the file is read back; on SIGTERM tshark finishes writing and closes
    // it.
    tshark.stop();

    // The server's port is not the standard RTMP one, so -d assigns the RTMP decoder to it by
    // hand; -V prints every field, which the text search relies on.
    const QString decoded = test::runTool(QStringLiteral("/usr/bin/tshark"),
                                          {QStringLiteral("-r"), capture, QStringLiteral("-d"),
                                           QStringLiteral("tcp.port==%1,rtmpt").arg(server.port()),
                                           QStringLiteral("-V")});
    for (const char* want :
         {"connect", "lumo/nolt", "langGroup", "launcPlatform", "echoLine", "zebra-line-7",
          "1234.5", "_result", "NetConnection.Connect.Success", "Set Chunk Size"})
        EXPECT_TRUE(decoded.contains(QString::fromLatin1(want))) << want;
    // Searched for together with its type, because a bare 49 could turn up anywhere in the dump.
    EXPECT_TRUE(decoded.contains(QStringLiteral("Number 49"))) << "gen";
    // On any failure in this test so far, the start of the decoded text is printed, cut to 4000
    // characters to keep the log readable.
    if (::testing::Test::HasFailure())
        std::fprintf(stderr, "%s\n", qPrintable(decoded.left(4000)));
}

} // namespace
} // namespace zb::rtmp
