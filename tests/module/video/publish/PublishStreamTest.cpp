// The own stream on the stand-in's stream server: publishing, dropping, the sign-out, the
// reconnect, a refused name and the buffer feedback; and the encoders' handling of sound that
// FLV cannot carry.
#include "PublishFixture.h"
#include "module/session/FMSResponse.h"
#include "module/video/publish/PublishWiring.h"
#include "platform/media/LiveCamera.h"
#include "platform/media/LivePublisher.h"
#include "platform/rtmp/Stream.h"

using namespace lumo;
using namespace lumo::test;
namespace rc = zb::rtmp::code;

namespace {

// Name under which the server lists the signed-in user's stream; the checks of the server's side
// look for exactly this string.
const QString kOwnStream = kOwnId + QStringLiteral("_flv");

class PublishStream : public PublishFixture {
protected:
    // Polls the server's list instead of the client's own flag, because a publish or its end
    // reaches the server later than the call that caused it. onAir(false) also holds for a stream
    // that never went out, so it shows a removal only after onAir(true) has passed.
    bool onAir(bool wanted)
    {
        return zb::test::waitUntil(
            [&] { return publishedStreams().contains(kOwnStream) == wanted; });
    }
    // Brings up the connection, then the camera, then the broadcast, and returns once both sides
    // agree that it is live. A failed ASSERT leaves only this helper, not the calling test, so
    // tests that go on to use the publisher check the pointer themselves.
    void goLive()
    {
        ASSERT_TRUE(connectLive());
        ASSERT_TRUE(MyCam::getCamera());
        MyCam::turnOnMyStream();
        ASSERT_TRUE(onAir(true));
        EXPECT_TRUE(StreamPublishControl::publishing());
    }
    // Receiver for the Qt connections the tests make; those end when it is destroyed with the
    // fixture.
    QObject context;
};

TEST_F(PublishStream, CameraOnPublishesAndDestroyTakesTheStreamOff)
{
    goLive();
    ASSERT_TRUE(StreamPublishControl::publisher());
    EXPECT_EQ(StreamPublishControl::publisher()->camera(), MyCam::myCam());
    EXPECT_EQ(StreamPublishControl::publisher()->microphone(), MyMicrophone::microphone());
    StreamPublishControl::destroy();
    // The client's side is cleared inside destroy(), so it is read without waiting; only the
    // server's list has to be polled.
    EXPECT_EQ(StreamPublishControl::outputStream(), nullptr);
    EXPECT_FALSE(StreamPublishControl::publishing());
    EXPECT_TRUE(onAir(false)) << "the server still has the stream";
}

TEST_F(PublishStream, SignOutNeverLeavesTheOldStreamOnAir)
{
    // The test never calls destroy() itself, so the stream can only end through the handlers
    // installed here, which must be in place before the signal is emitted.
    wirePublishing(&context);
    goLive();
    emit FMSRequest::nsClient().signedOut();
    EXPECT_TRUE(onAir(false));
    EXPECT_FALSE(StreamPublishControl::publishing());
}

TEST_F(PublishStream, StreamReconnectPublishesAgain)
{
    wirePublishing(&context);
    goLive();
    standin.dropLive();
    ASSERT_TRUE(zb::test::waitUntil([] { return FMSRequest::liveReconnectPending(); }));
    // The server lets the dropped publisher's name go before the client comes back.
    ASSERT_TRUE(onAir(false));
    EXPECT_EQ(StreamPublishControl::outputStream(), nullptr);
    // Step by step: one long advance would also run out the new connect's own timeout.
    for (int i = 0; i < 200 && FMSRequest::liveReconnectPending(); ++i)
        clock.advance(100);
    // The loop gives up after 200 steps of 100 ms, 20 s on the manual clock. This check tells a
    // finished reconnect from one that merely ran out of steps.
    ASSERT_FALSE(FMSRequest::liveReconnectPending());
    ASSERT_TRUE(onAir(true));
    EXPECT_TRUE(StreamPublishControl::publishing());
}

// A guest without an id, or nobody signed in, publishes nothing after the reconnect.
TEST_F(PublishStream, ReconnectWithoutSignedInUserPublishesNothing)
{
    wirePublishing(&context);
    ASSERT_TRUE(MyCam::getCamera());
    // The user is cleared before connecting, so the connection comes up with a camera ready but
    // nobody to publish as.
    My::setInfo(nullptr);
    ASSERT_TRUE(connectLive());
    EXPECT_EQ(StreamPublishControl::outputStream(), nullptr);
}

TEST_F(PublishStream, CameraOffKeepsTheStreamWithoutPictureOrSound)
{
    goLive();
    MyCam::turnOffMyStream();
    EXPECT_TRUE(StreamPublishControl::publishing());
    ASSERT_TRUE(StreamPublishControl::publisher());
    EXPECT_EQ(StreamPublishControl::publisher()->camera(), nullptr);
    EXPECT_EQ(StreamPublishControl::publisher()->microphone(), nullptr);
    // Serves as a marker: the call is made after the camera went off, so once the server has
    // counted it, a stream still in the list was really kept and is not just about to vanish.
    FMSRequest::liveNc().call(QStringLiteral("checkBandwidth"), {});
    ASSERT_TRUE(zb::test::waitUntil(
        [&] { return standin.callCount(QStringLiteral("checkBandwidth")) == 1; }));
    EXPECT_TRUE(publishedStreams().contains(kOwnStream));
}

TEST_F(PublishStream, AttachAfterDestroyWithoutCameraMakesAnUnpublishedStream)
{
    ASSERT_TRUE(connectLive());
    // Clears whatever stream connecting may have left, so the one found below was made by
    // attachDevice().
    StreamPublishControl::destroy();
    StreamPublishControl::attachDevice();
    EXPECT_NE(StreamPublishControl::outputStream(), nullptr);
    EXPECT_FALSE(StreamPublishControl::publishing());
    EXPECT_EQ(StreamPublishControl::publisher(), nullptr);
    EXPECT_TRUE(publishedStreams().isEmpty());
}

TEST_F(PublishStream, WhileTheConnectionIsDownNothingIsMade)
{
    // connectLive() is left out on purpose: camera and switch-on alone must not create a stream
    // object.
    ASSERT_TRUE(MyCam::getCamera());
    MyCam::turnOnMyStream();
    EXPECT_EQ(StreamPublishControl::outputStream(), nullptr);
    EXPECT_FALSE(StreamPublishControl::publishing());
}

TEST_F(PublishStream, RefusedNameStopsTheEncoders)
{
    // A second client takes the name first. The wait for onAir(true) has to come before our own
    // connection, or the two publishes would race and ours might win.
    zb::rtmp::Connection other;
    ASSERT_TRUE(other.connectTo(standin.liveUrl()));
    ASSERT_TRUE(zb::test::waitUntil([&] { return other.isConnected(); }));
    other.createStream()->publish(kOwnStream);
    ASSERT_TRUE(onAir(true));

    QStringList refused;
    QObject::connect(StreamPublishControl::notifier(), &StreamPublishControl::publishRefused,
                     &context, [&refused](const QString& name) { refused << name; });
    ASSERT_TRUE(connectLive());
    ASSERT_TRUE(MyCam::getCamera());
    MyCam::turnOnMyStream();
    ASSERT_TRUE(zb::test::waitUntil([] { return StreamPublishControl::refused(); }));
    // Comparing the whole list checks the name and also that the signal came exactly once.
    EXPECT_EQ(refused, QStringList{kOwnStream});
    ASSERT_TRUE(StreamPublishControl::publisher());
    EXPECT_EQ(StreamPublishControl::publisher()->camera(), nullptr);
    EXPECT_EQ(StreamPublishControl::publisher()->microphone(), nullptr);
    EXPECT_TRUE(FMSRequest::liveReconnectPending()) << "the stream connection starts over";
}

// One status code fed in at bandwidth start, with the bandwidth expected afterwards.
struct FeedbackRow {
    const char* name;
    int start;
    QString code;
    int after;
};

// Lets GoogleTest show the row's name in its messages instead of a dump of the struct's bytes.
void PrintTo(const FeedbackRow& row, std::ostream* os)
{
    *os << row.name;
}

class Feedback : public PublishStream, public ::testing::WithParamInterface<FeedbackRow> {};

TEST_P(Feedback, BufferStatusMovesTheBandwidthByHalfAPercent)
{
    const FeedbackRow& row = GetParam();
    ASSERT_TRUE(connectLive());
    StreamPublishControl::attachDevice();
    ASSERT_TRUE(StreamPublishControl::outputStream());
    StreamPublishControl::setBandwidth(row.start);
    // The status is emitted directly on the stream, so no real buffer has to fill or run dry.
    emit StreamPublishControl::outputStream()->statusCode(row.code);
    EXPECT_EQ(StreamPublishControl::bandwidth(), row.after);
}

// Half a percent of 2000 is 10, hence 1990 on a full buffer and 2010 on an empty one. At 1500 a
// step down would give 1492.5 and at 3500 a step up 3517.5; both leave the range, so the value
// stays put.
INSTANTIATE_TEST_SUITE_P(
    Rows, Feedback,
    ::testing::Values(FeedbackRow{"FullAtTheMinimum", 1500, rc::BufferFull, 1500},
                      FeedbackRow{"EmptyAtTheMaximum", 3500, rc::BufferEmpty, 3500},
                      FeedbackRow{"FullSteps", 2000, rc::BufferFull, 1990},
                      FeedbackRow{"EmptySteps", 2000, rc::BufferEmpty, 2010},
                      FeedbackRow{"OtherCodesAreIgnored", 2000, rc::PlayStart, 2000}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the encoders, on the process clock ----

struct RateRow {
    const char* name;
    int rate;
    // True if sound at this capture rate is expected to reach the audio tags; it selects the
    // branch the test takes.
    bool carried;
};

void PrintTo(const RateRow& row, std::ostream* os)
{
    *os << row.name;
}

class SoundRate : public ::testing::TestWithParam<RateRow> {};

// Speex goes out at 16 kHz whatever the capture rate; a rate no resampler takes is refused
// with an error, the sound is dropped and the picture goes on.
TEST_P(SoundRate, SoundFlvCannotCarryIsRefusedAndThePictureGoesOn)
{
    const RateRow& row = GetParam();
    zb::media::LivePublisher publisher;
    auto source = std::make_unique<zb::media::SyntheticCamera>();
    ASSERT_TRUE(source->setMode({160, 120}, 24).ok());
    zb::media::LiveCamera camera(std::move(source), 0, QStringLiteral("front"));
    int video = 0, audio = 0;
    std::vector<zb::media::Error> errors;
    QObject::connect(&publisher, &zb::media::LivePublisher::videoTag,
                     [&](const zb::media::MediaTag&) { ++video; });
    QObject::connect(&publisher, &zb::media::LivePublisher::audioTag,
                     [&](const zb::media::MediaTag& tag) {
                         auto header = zb::media::parseAudioTag(tag.body);
                         // An ASSERT in a lambda returns only from the lambda: a tag that does not
                         // parse fails the test and is not counted.
                         ASSERT_TRUE(header.ok());
                         EXPECT_EQ(header->codec, zb::media::AudioCodec::Speex);
                         EXPECT_EQ(header->sampleRate, 16000);
                         ++audio;
                     });
    QObject::connect(&publisher, &zb::media::LivePublisher::failed,
                     [&](const zb::media::Error& e) { errors.push_back(e); });
    publisher.attachCamera(&camera);
    publisher.attachMicrophone(std::make_shared<zb::media::ToneMicrophone>(440, 0.3, row.rate));
    if (row.carried) {
        ASSERT_TRUE(zb::test::waitUntil([&] { return audio >= 10 && video >= 10; }));
        // The streamed message is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(errors.empty()) << errors.front().message.toStdString();
        EXPECT_NE(publisher.microphone(), nullptr);
    } else {
        // Waits for ten pictures as well as the error, so a refusal that also stopped the video
        // would time out here.
        ASSERT_TRUE(zb::test::waitUntil([&] { return !errors.empty() && video >= 10; }));
        EXPECT_EQ(errors.front().code, zb::media::ErrorCode::BadRate);
        EXPECT_FALSE(errors.front().message.isEmpty());
        // The publisher has let go of the refused microphone by itself; the test never detaches
        // it.
        EXPECT_EQ(publisher.microphone(), nullptr);
        EXPECT_EQ(audio, 0);
    }
    // The camera is declared after the publisher and so is destroyed first. Detaching it keeps the
    // publisher from holding a pointer to a dead camera.
    publisher.attachCamera(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Rows, SoundRate,
                         ::testing::Values(RateRow{"CaptureAt44100", 44100, true},
                                           RateRow{"CaptureAt16000", 16000, true},
                                           RateRow{"TooLowToResample", 1000, false},
                                           RateRow{"TooHighToResample", 400000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
