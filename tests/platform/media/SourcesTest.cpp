// Camera and microphone sources: the synthetic camera's picture, camera lists with their
// mounting angles, a file read through FFmpeg, tone and silence, gain.
#include "MediaTestUtil.h"
#include "PeerProcess.h"
#include "platform/media/Camera.h"
#include "platform/media/Microphone.h"
#include "platform/media/VideoFrames.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zb::media {
namespace {

// Each channel may differ from the reference colour by at most 15, because the comparison is
// strict: red passes from 209 to 239. The slack leaves room for slight shading.
bool skin(QRgb c)
{
    return std::abs(qRed(c) - 224) < 16 && std::abs(qGreen(c) - 172) < 16 &&
           std::abs(qBlue(c) - 138) < 16;
}

// Share of skin-coloured pixels inside and outside a rectangle.
std::pair<double, double> skinShare(const QImage& image, QRect face)
{
    // Pixels are counted in four totals, skin and all, inside and outside. The divisors are raised
    // to at least 1, so a rectangle that is empty or covers the whole picture gives a share of 0
    // instead of dividing zero by zero.
    qint64 in = 0, inAll = 0, out = 0, outAll = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const bool inside = face.contains(x, y);
            const bool s = skin(image.pixel(x, y));
            (inside ? inAll : outAll)++;
            if (s)
                (inside ? in : out)++;
        }
    return {double(in) / qMax<qint64>(inAll, 1), double(out) / qMax<qint64>(outAll, 1)};
}

TEST(SyntheticCamera, MovingPictureWithAFace)
{
    SyntheticCamera camera;
    ASSERT_TRUE(camera.setMode({320, 240}, 24).ok());
    auto first = camera.grab();
    auto second = camera.grab();
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(first->size(), QSize(320, 240));
    // The counter is the number of the next frame: two grabs gave frames 0 and 1, so it now reads
    // 2. That is why picture(0) below must equal the first grab.
    EXPECT_EQ(camera.frame(), 2);
    EXPECT_GT(test::meanDiff(*first, *second), 0.5) << "consecutive frames must differ";
    EXPECT_EQ(camera.picture(0), *first) << "a frame depends only on its number";

    for (qint64 n : {0, 37, 120}) {
        const QRect face = camera.faceRect(n);
        // The rectangle has to lie wholly within the picture, or part of the face would be cut off
        // and the shares below would be taken over pixels that don't exist.
        EXPECT_TRUE(QRect(QPoint(), camera.size()).contains(face)) << n;
        const auto [inside, outside] = skinShare(camera.picture(n), face);
        // The inner bound is loose because a face need not fill its rectangle. The outer one is
        // tight, so the background can't hold much skin colour; together they show that faceRect
        // matches what picture draws for the same number.
        EXPECT_GT(inside, 0.4) << n;
        EXPECT_LT(outside, 0.01) << n;
    }
    // At 24 frames a second, frames 0 and 48 are two seconds apart.
    EXPECT_NE(camera.faceRect(0), camera.faceRect(48)) << "the face moves";
}

TEST(SyntheticCamera, ModeBounds)
{
    SyntheticCamera camera;
    // A camera has a usable size before any call to setMode.
    EXPECT_EQ(camera.size(), QSize(640, 480));
    // An odd height is accepted as it stands and isn't rounded to an even one.
    ASSERT_TRUE(camera.setMode({424, 565}, 24).ok());
    auto p = camera.grab();
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->size(), QSize(424, 565));
    // One size has a zero side, one a negative side, and one has positive sides that are too
    // large. All three must be refused with the same code.
    for (QSize bad : {QSize(0, 480), QSize(640, -1), QSize(16384, 16384)}) {
        auto s = camera.setMode(bad, 24);
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error().code, ErrorCode::BadSize);
    }
    // A refused mode leaves the last good one in force.
    EXPECT_EQ(camera.size(), QSize(424, 565));
}

TEST(CameraLists, CountAndMountingAngle)
{
    // The third value of each entry is the mounting angle, which orientation returns by index.
    SyntheticCameras list({{QStringLiteral("back0"), QStringLiteral("back"), 90},
                           {QStringLiteral("front1"), QStringLiteral("front"), 270}});
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.orientation(0), 90);
    EXPECT_EQ(list.orientation(1), 270);
    // An index past either end gives 0, which is also a valid angle, so a caller can't use the
    // angle to tell whether a camera exists.
    EXPECT_EQ(list.orientation(2), 0);
    EXPECT_EQ(list.orientation(-1), 0);
    auto camera = list.open(1);
    ASSERT_TRUE(camera.ok());
    EXPECT_EQ((*camera)->name(), QStringLiteral("front1"));
    // Unlike orientation, open reports a bad index as an error.
    auto none = list.open(2);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().code, ErrorCode::Device);
    EXPECT_EQ(SyntheticCameras({}).count(), 0);
}

TEST(CameraLists, DesktopListsVideoDevicesAndRefusesWhatIsNoCamera)
{
    QTemporaryDir dev;
    ASSERT_TRUE(dev.isValid());
    EXPECT_EQ(DesktopCameras(dev.path()).count(), 0);
    // The files are made out of order and with one sound device among them, so the checks below
    // cover both the sorting by name and the filter on video devices.
    for (const char* name : {"video1", "video0", "audio0"}) {
        QFile f(dev.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    DesktopCameras list(dev.path());
    const std::vector<CameraInfo> cams = list.cameras();
    ASSERT_EQ(cams.size(), 2u);
    EXPECT_EQ(cams[0].id, dev.filePath(QStringLiteral("video0")));
    // A desktop camera is given a position and, below, an angle of 0, although the directory holds
    // nothing but empty files to read them from.
    EXPECT_EQ(cams[0].position, QStringLiteral("front"));
    EXPECT_EQ(list.orientation(1), 0);
    // An empty file is no V4L2 device.
    auto c = list.open(0);
    ASSERT_FALSE(c.ok());
    EXPECT_EQ(c.error().code, ErrorCode::Device);
}

TEST(FileCamera, ReadsThroughFfmpegAndLoops)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.mkv"));
    QString err;
    // The clip has ten frames, one second at ten a second. The ffv1 codec is lossless, so
    // differences between decoded pictures come from the test pattern and not from compression.
    zb::test::runTool(QStringLiteral("/usr/bin/ffmpeg"),
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                       QStringLiteral("lavfi"), QStringLiteral("-i"),
                       QStringLiteral("testsrc=size=160x120:rate=10:duration=1"),
                       QStringLiteral("-c:v"), QStringLiteral("ffv1"), path},
                      20000, &err);
    // Success is judged by the file being there; the tool's error text is printed if it isn't.
    ASSERT_TRUE(QFile::exists(path)) << err.toStdString();

    auto camera = FfmpegCamera::openFile(path);
    ASSERT_TRUE(camera.ok()) << camera.error().message.toStdString();
    EXPECT_EQ((*camera)->size(), QSize(160, 120));
    EXPECT_EQ((*camera)->fps(), 10);
    std::vector<QImage> pictures;
    // 25 grabs run past the end of the ten-frame clip twice, at index 10 and at index 20. Reaching
    // the end must not show up as an error from grab.
    for (int i = 0; i < 25; ++i) {
        auto p = (*camera)->grab();
        ASSERT_TRUE(p.ok()) << i << ": " << p.error().message.toStdString();
        pictures.push_back(*p);
    }
    EXPECT_EQ(pictures[0].size(), QSize(160, 120));
    // Frames 0 and 5 must differ, or the loop checks below would also pass for a camera that
    // repeats one still picture.
    EXPECT_GT(test::meanDiff(pictures[0], pictures[5]), 1.0);
    // Ten frames a loop: frame 10 is frame 0 again.
    EXPECT_LT(test::meanDiff(pictures[0], pictures[10]), 0.5);
    // Index 23 is in the third pass: 23 - 2 * 10 = 3.
    EXPECT_LT(test::meanDiff(pictures[3], pictures[23]), 0.5);

    // The new mode changes the size of the pictures handed out, although the clip itself stays
    // 160x120.
    ASSERT_TRUE((*camera)->setMode({80, 60}, 10).ok());
    auto small = (*camera)->grab();
    ASSERT_TRUE(small.ok());
    EXPECT_EQ(small->size(), QSize(80, 60));

    auto missing = FfmpegCamera::openFile(dir.filePath(QStringLiteral("none.mkv")));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, ErrorCode::Device);
    QFile junk(dir.filePath(QStringLiteral("junk.mkv")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 4096 equal bytes have no container header, so opening must fail even though the file exists
    // and has a matching suffix.
    junk.write(QByteArray(4096, 'x'));
    // Closing writes out the buffered bytes before FFmpeg opens the file.
    junk.close();
    EXPECT_FALSE(FfmpegCamera::openFile(junk.fileName()).ok());
}

TEST(Microphones, ToneIsContinuousAndSilenceIsZero)
{
    ToneMicrophone tone(440, 0.5, 16000);
    const AudioBlock a = tone.read(100);
    const AudioBlock b = tone.read(100);
    EXPECT_EQ(a.sampleRate, 16000);
    // 100 ms at 16000 samples a second is 1600 samples.
    EXPECT_EQ(a.samples(), 1600);
    // The two blocks are measured as one stretch of 200 ms, which holds 88 periods of the tone.
    EXPECT_NEAR(test::toneFrequency(a.pcm + b.pcm, 16000, 1), 440, 10);
    // The RMS of a sine is its peak divided by the square root of two: 16383.5 / 1.414 is about
    // 11585.
    EXPECT_NEAR(test::rms(a.pcm), 0.5 * 32767 / std::sqrt(2.0), 200);
    // No jump at the block boundary: the phase carries on.
    const auto* sa = reinterpret_cast<const qint16*>(a.pcm.constData());
    const auto* sb = reinterpret_cast<const qint16*>(b.pcm.constData());
    // The bound is the steepest step a sine can take between neighbouring samples, peak * 2 * pi *
    // frequency / rate, here about 2831. The extra 2 allows for rounding both samples to integers.
    EXPECT_LT(std::abs(sb[0] - sa[1599]), 32767 * 0.5 * 2 * M_PI * 440 / 16000 + 2);

    SilentMicrophone silence(44100);
    const AudioBlock s = silence.read(20);
    // 44100 * 20 / 1000 = 882 samples, each two bytes long in a single channel.
    EXPECT_EQ(s.samples(), 882);
    EXPECT_EQ(s.pcm, QByteArray(882 * 2, '\0'));
}

TEST(Microphones, GainScalesAroundFifty)
{
    // Gain 50 leaves the sound as it is and the factor is gain / 50, so 25 halves and 100 doubles.
    // Values outside 0 to 100 are clamped: 150 acts as 100, and -5 as 0.
    struct Row {
        int gain;
        double factor;
    };
    for (Row r :
         {Row{50, 1.0}, Row{0, 0.0}, Row{25, 0.5}, Row{100, 2.0}, Row{150, 2.0}, Row{-5, 0.0}}) {
        // Two microphones with equal settings start at the same phase, so their first blocks can
        // be compared. The amplitude of 0.2 keeps the doubled peak near 13107, well below
        // clipping.
        ToneMicrophone plain(440, 0.2, 16000), gained(440, 0.2, 16000);
        gained.setGain(r.gain);
        EXPECT_EQ(gained.gain(), qBound(0, r.gain, 100));
        EXPECT_NEAR(test::rms(gained.read(50).pcm), r.factor * test::rms(plain.read(50).pcm), 2)
            << r.gain;
    }
    // Loud sound clips instead of wrapping round.
    ToneMicrophone loud(440, 0.9, 16000);
    // The peak would be 0.9 * 2 * 32767, about 58981, which doesn't fit 16 bits. 50 ms hold 22
    // periods, so both limits are reached.
    loud.setGain(100);
    const AudioBlock b = loud.read(50);
    const auto* s = reinterpret_cast<const qint16*>(b.pcm.constData());
    const auto [lo, hi] = std::minmax_element(s, s + b.samples());
    EXPECT_EQ(*hi, 32767);
    EXPECT_EQ(*lo, -32768);
}

TEST(VideoFrames, PictureBecomesAFrameForAVideoSink)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    picture.setPixel(5, 7, qRgb(250, 1, 2));
    QVideoFrame frame = toVideoFrame(picture);
    ASSERT_TRUE(frame.isValid());
    EXPECT_EQ(frame.size(), QSize(64, 48));
    ASSERT_TRUE(frame.map(QVideoFrame::ReadOnly));
    // Rows may be padded, so row 7 is found through the frame's own line stride and not through
    // width * 4. Reading it as QRgb also checks that the frame keeps the 32-bit pixel layout.
    const auto* row = reinterpret_cast<const QRgb*>(frame.bits(0) + 7 * frame.bytesPerLine(0));
    EXPECT_EQ(qRed(row[5]), 250);
    // The neighbour still has the fill colour, so the single red pixel landed at exactly x = 5.
    EXPECT_EQ(qGreen(row[6]), 200);
    frame.unmap();
    // A null picture gives an invalid frame, which the caller can test for.
    EXPECT_FALSE(toVideoFrame(QImage()).isValid());
}

} // namespace
} // namespace zb::media
