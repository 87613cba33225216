// The own stream through nginx-rtmp: ffprobe reads the codec, size and rate the camera was
// fitted to, and a new budget re-tunes the encoder where a recording shows it. nginx, ffprobe
// and rtmpdump are started here on loopback and stopped by their PIDs.
#include "NginxRtmp.h"
#include "PeerProcess.h"
#include "TempDir.h"
#include "Wait.h"
#include "module/core/ModuleState.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/video/publish/MyCam.h"
#include "module/video/publish/MyCameras.h"
#include "module/video/publish/MyMicrophone.h"
#include "module/video/publish/StreamPublishControl.h"
#include "platform/media/Camera.h"
#include "platform/media/LiveCamera.h"
#include "platform/media/LivePublisher.h"
#include "platform/media/Microphone.h"
#include "platform/rtmp/Connection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumo;
using zb::test::PeerProcess;
using zb::test::waitUntil;

namespace {

const QString kOwnId = QStringLiteral("a00000000000000000000000000000a1");
// Built from kOwnId, so it must stay below it: globals in one file are initialised in order of
// definition.
const QString kOwnStream = kOwnId + QStringLiteral("_flv");
const QString kFfprobe = QStringLiteral("/usr/bin/ffprobe");

// One synthetic front camera at the size given.
class OneCamera : public zb::media::CameraList {
public:
    explicit OneCamera(QSize size) : m_size(size) {}
    std::vector<zb::media::CameraInfo> cameras() const override
    {
        return {{QStringLiteral("front"), QStringLiteral("front"), 0}};
    }
    zb::media::Result<std::unique_ptr<zb::media::CameraSource>> open(int) const override
    {
        auto c = std::make_unique<zb::media::SyntheticCamera>();
        (void)c->setMode(m_size, 24);
        return std::unique_ptr<zb::media::CameraSource>(std::move(c));
    }

private:
    QSize m_size;
};

// Real time passes for capture and encoding.
void run(int ms)
{
    QElapsedTimer t;
    t.start();
    // The condition ends the wait after ms; the larger limit is a ceiling that should not be
    // reached.
    waitUntil([&] { return t.elapsed() >= ms; }, ms + 5000);
}

// Each test gets a fresh nginx, the own user and a tone microphone. The player is started first
// and seen by nginx, and only then does goLive publish, so the player is there from the start of
// the stream.
class NginxPublish : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetModuleState();
        ASSERT_TRUE(nginx.start());

        My::setInfo(User::make(kOwnId));
        MyMicrophone::setSource([](int rate) {
            return std::shared_ptr<zb::media::Microphone>(
                std::make_shared<zb::media::ToneMicrophone>(440, 0.3, rate));
        });
    }
    void TearDown() override
    {
        // The publisher goes before the connection it sends on. Both tests already destroy it to
        // end the stream, so this call matters when a test stops early.
        StreamPublishControl::destroy();
        connection.close();
        resetModuleState();
    }
    QString url(const QString& name = {}) const { return nginx.url(name); }
    void waitForPlayer() { ASSERT_TRUE(nginx.waitForPlayer(kOwnStream)); }
    // The camera on, then the own stream published on our connection to nginx.
    void goLive(QSize cameraSize)
    {
        // The order matters: the camera list has to be in place before a camera is opened, and the
        // connection has to be up before publishing. A failed ASSERT returns from this helper, not
        // from the test that called it.
        MyCameras::setList(std::make_shared<OneCamera>(cameraSize));
        ASSERT_TRUE(connection.connectTo(url()));
        ASSERT_TRUE(waitUntil([&] { return connection.isConnected(); }));
        ASSERT_TRUE(MyCam::getCamera());
        MyCam::turnOnMyStream();
        StreamPublishControl::publish(connection);
        ASSERT_TRUE(StreamPublishControl::publishing());
    }
    // Needs a live publisher, so read it after goLive and before destroy.
    QSize encodedSize() const { return StreamPublishControl::publisher()->videoSettings().size; }

    zb::test::TempDataDir dataDir;
    QTemporaryDir dir;
    zb::test::NginxRtmp nginx;
    zb::rtmp::Connection connection;
};

// Returns the first stream of the type, or an empty object whose fields read as empty text or 0,
// so a missing stream fails the caller's comparisons.
QJsonObject streamOf(const QString& json, const QString& type)
{
    const QJsonArray streams =
        QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("streams")).toArray();
    for (const QJsonValue& v : streams)
        if (v.toObject().value(QStringLiteral("codec_type")).toString() == type)
            return v.toObject();
    return {};
}

// The budget 2000 fits a 1280 × 960 camera to 565 × 423 (even for the encoder).
TEST_F(NginxPublish, FfprobeReadsTheCodecSizeAndRateChosen)
{
    PeerProcess ffprobe;
    ASSERT_TRUE(ffprobe.start(
        kFfprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                   QStringLiteral("stream=codec_type,codec_name,width,height,avg_frame_rate,"
                                  "sample_rate,channels"),
                   QStringLiteral("-of"), QStringLiteral("json"), url(kOwnStream)}));
    waitForPlayer();
    // Four fifths of 2500 is the budget of 2000. At 120 pixels per unit that is 240000 pixels; for
    // a 4:3 picture the width is the root of 320000, cut to 565, and three quarters of 565, cut,
    // is 423.
    StreamPublishControl::setBandwidth(2500);
    goLive({1280, 960});
    EXPECT_EQ(MyCam::myCam()->size(), QSize(565, 423));
    const QSize encoded = encodedSize();
    EXPECT_EQ(encoded, QSize(564, 422));
    run(2500);
    // Ending the stream is what lets ffprobe finish, and its report is read after that.
    StreamPublishControl::destroy();

    ASSERT_TRUE(ffprobe.waitFinished(20000));
    const QString json = ffprobe.output();
    const QJsonObject video = streamOf(json, QStringLiteral("video"));
    const QJsonObject audio = streamOf(json, QStringLiteral("audio"));
    EXPECT_EQ(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"))
        << json.toStdString() << ffprobe.errors().toStdString();
    EXPECT_EQ(video.value(QStringLiteral("width")).toInt(), encoded.width());
    EXPECT_EQ(video.value(QStringLiteral("height")).toInt(), encoded.height());
    // The rate comes as a fraction such as 24/1. A missing field splits into one empty part, so
    // the size check must stop the test before the second part is read.
    const QStringList rate = video.value(QStringLiteral("avg_frame_rate")).toString().split(u'/');
    ASSERT_EQ(rate.size(), 2) << json.toStdString();
    EXPECT_NEAR(rate[0].toDouble() / rate[1].toDouble(), 24, 0.5) << json.toStdString();
    EXPECT_EQ(audio.value(QStringLiteral("codec_name")).toString(), QStringLiteral("speex"));
    EXPECT_EQ(audio.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("16000"));
    EXPECT_EQ(audio.value(QStringLiteral("channels")).toInt(), 1);
}

// From the lowest budget (no cap, 489 × 366) to the highest (a cap of 2800 × 128 bytes per
// second and a larger picture): a new sequence header, the new size and more bytes per frame.
TEST_F(NginxPublish, BandwidthChangeRetunesTheEncoder)
{
    const QString dump = dir.filePath(QStringLiteral("dump.flv"));
    PeerProcess rtmpdump;
    ASSERT_TRUE(rtmpdump.start(QStringLiteral("/usr/bin/rtmpdump"),
                               {QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("-r"),
                                url(kOwnStream), QStringLiteral("-o"), dump}));
    waitForPlayer();
    // Four fifths of 1500 is 1200, which is raised to the floor of 1500; there the camera runs
    // uncapped, shown as bandwidth 0.
    StreamPublishControl::setBandwidth(1500);
    goLive({1280, 960});
    const QSize low = encodedSize();
    EXPECT_EQ(MyCam::myCam()->bandwidth(), 0);
    EXPECT_EQ(MyCam::myCam()->size(), QSize(489, 366));
    run(2500);
    StreamPublishControl::setBandwidth(3500);
    EXPECT_EQ(MyCam::myCam()->bandwidth(), 2800 * 128);
    const QSize high = MyCam::myCam()->size();
    // 2800 × 120 is 336000 pixels against 180000 before, a factor of about 1.87, so asking for
    // more than 1.5 leaves room for rounding.
    EXPECT_GT(high.width() * high.height(), 3 * low.width() * low.height() / 2);
    run(2500);
    const QSize highEncoded = encodedSize();
    // Clearing the lowest bit rounds an odd side down to even, as 489 becomes 488.
    ASSERT_EQ(highEncoded, QSize(high.width() & ~1, high.height() & ~1));
    // The recording has to be finished before ffprobe opens the file, hence destroy, close and
    // wait come first.
    StreamPublishControl::destroy();
    connection.close();
    EXPECT_TRUE(rtmpdump.waitFinished(20000));
    rtmpdump.stop();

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
    for (const QJsonValue& v : QJsonDocument::fromJson(json.toUtf8())
                                   .object()
                                   .value(QStringLiteral("frames"))
                                   .toArray()) {
        const QJsonObject f = v.toObject();
        // Times and packet sizes are read as JSON strings, width and height as numbers.
        // QJsonValue::toInt on a string value would give 0, so the strings are converted through
        // QString.
        frames.push_back({f.value(QStringLiteral("pts_time")).toString().toDouble(),
                          f.value(QStringLiteral("width")).toInt(),
                          f.value(QStringLiteral("height")).toInt(),
                          f.value(QStringLiteral("pkt_size")).toString().toInt()});
    }
    // Two phases of 2.5 seconds at 24 frames per second make about 120 frames; more than half of
    // them is enough to compare.
    ASSERT_GT(frames.size(), 60u) << json.toStdString();
    EXPECT_EQ(QSize(frames.front().w, frames.front().h), low);
    EXPECT_EQ(QSize(frames.back().w, frames.back().h), highEncoded);
    // Bytes per second of the steady part of each phase.
    auto rate = [&](QSize size) {
        // The picture size tells the phases apart. A first time of -1 marks that no frame has
        // matched yet.
        double bytes = 0, first = -1, last = 0;
        for (const Frame& f : frames)
            if (QSize(f.w, f.h) == size) {
                if (first < 0)
                    first = f.t;
                last = f.t;
                bytes += f.bytes;
            }
        // With one frame or none there is no time span, so 0 is returned instead of dividing by
        // zero.
        return last > first ? bytes / (last - first) : 0.0;
    };
    const double before = rate(low), after = rate(highEncoded);
    EXPECT_GT(after, 1.5 * before) << "before " << before << " B/s, after " << after << " B/s";
}

} // namespace
