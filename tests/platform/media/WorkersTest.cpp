// The threaded encoder and decoder: work leaves the loop thread, results come back to it as
// queued signals, a slow encoder drops pictures rather than queueing them.
#include "platform/media/Workers.h"

#include "MediaTestUtil.h"
#include "Wait.h"
#include "platform/media/Microphone.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

namespace zb::media {
namespace {

using zb::test::waitUntil;

TEST(Workers, EncodeThenDecodeOnWorkerThreads)
{
    Encoder encoder;
    Decoder decoder;
    std::vector<MediaTag> video, audio;
    std::vector<QSize> pictures;
    std::vector<AudioBlock> sounds;
    bool offLoop = false;
    // The handlers are connected without a context object, so they run in whichever thread emits
    // the signal. That lets this check see a result emitted from a worker; the |= keeps one wrong
    // delivery on record.
    auto onLoop = [&] {
        offLoop |= QThread::currentThread() != QCoreApplication::instance()->thread();
    };
    // Every tag goes straight on to the decoder in the order it arrives, so the sequence header
    // gets there before the frames that need it.
    QObject::connect(&encoder, &Encoder::videoTag, [&](const MediaTag& t) {
        onLoop();
        video.push_back(t);
        decoder.pushVideo(t.timestamp, t.body);
    });
    QObject::connect(&encoder, &Encoder::audioTag, [&](const MediaTag& t) {
        onLoop();
        audio.push_back(t);
        decoder.pushAudio(t.timestamp, t.body);
    });
    QObject::connect(&decoder, &Decoder::picture, [&](const QImage& p, quint32) {
        onLoop();
        pictures.push_back(p.size());
    });
    QObject::connect(&decoder, &Decoder::sound, [&](const AudioBlock& s, quint32) {
        onLoop();
        sounds.push_back(s);
    });
    std::vector<Error> errors;
    QObject::connect(&encoder, &Encoder::failed, [&](const Error& e) { errors.push_back(e); });
    QObject::connect(&decoder, &Decoder::failed, [&](const Error& e) { errors.push_back(e); });

    encoder.startVideo({VideoCodec::H264, {160, 120}, 24, 300, 24});
    encoder.startAudio();
    SyntheticCamera camera;
    ASSERT_TRUE(camera.setMode({160, 120}, 24).ok());
    ToneMicrophone mic;
    int accepted = 0;
    for (int i = 0; i < 8; ++i) {
        // One picture at a time, so none is dropped here.
        ASSERT_TRUE(waitUntil([&] { return int(video.size()) >= accepted + (accepted ? 1 : 0); }));
        accepted += encoder.pushPicture(*camera.grab(), quint32(i * 42)) ? 1 : 0;
        encoder.pushSound(mic.read(40), quint32(i * 40));
    }
    // Eight pushes of 40 ms must come out as at least 14 sound blocks, so blocks in and blocks out
    // don't match one to one. Pictures do, hence the exact count.
    ASSERT_TRUE(waitUntil([&] { return pictures.size() == 8 && sounds.size() >= 14; }));
    EXPECT_EQ(accepted, 8);
    EXPECT_EQ(video.size(), 9u); // the sequence header and eight frames
    EXPECT_TRUE(video.front().config);
    EXPECT_EQ(pictures.back(), QSize(160, 120));
    EXPECT_EQ(sounds.back().sampleRate, 16000);
    EXPECT_FALSE(offLoop) << "results must arrive on the loop thread";
    // The message is evaluated only when the check fails, so front() isn't called on an empty
    // list.
    EXPECT_TRUE(errors.empty()) << errors.front().message.toStdString();

    // A size change re-opens: a new sequence header, then pictures of the new size.
    encoder.setSize({96, 64});
    // The count is taken before the push, so video[before] is the first tag the new size produces.
    const size_t before = video.size();
    // The camera still delivers 160x120; the encoder brings the picture to its own size of 96x64.
    encoder.pushPicture(*camera.grab(), 1000);
    ASSERT_TRUE(waitUntil([&] { return video.size() >= before + 2 && pictures.size() == 9; }));
    EXPECT_TRUE(video[before].config);
    EXPECT_EQ(pictures.back(), QSize(96, 64));
}

TEST(Workers, ErrorsComeBackAsSignals)
{
    Encoder encoder;
    Decoder decoder;
    std::vector<Error> errors;
    QObject::connect(&encoder, &Encoder::failed, [&](const Error& e) { errors.push_back(e); });
    QObject::connect(&decoder, &Decoder::failed, [&](const Error& e) { errors.push_back(e); });
    // A zero-sized picture can't be encoded. startVideo returns nothing to check here, so the
    // failure has to arrive through the signal.
    encoder.startVideo({VideoCodec::H264, {0, 0}, 24, 300, 24});
    // No sequence header was pushed before this data. The length is passed explicitly because the
    // data contains zero bytes, where a plain C string would end.
    decoder.pushVideo(0, QByteArray("\x27\x01\x00\x00\x00\x00\x00\x00\x05\x41", 10));
    decoder.pushAudio(0, QByteArray("\xB3\x00", 2));
    ASSERT_TRUE(waitUntil([&] { return errors.size() == 3; }));
    std::vector<ErrorCode> codes;
    for (const Error& e : errors)
        codes.push_back(e.code);
    // Encoder and decoder work independently, so their errors may arrive in any order. Sorting
    // makes the comparison stable; the expected list must follow the order of the enum.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<ErrorCode>{ErrorCode::BadSize, ErrorCode::BadRate,
                                             ErrorCode::NoConfig}));
}

TEST(Workers, ASlowEncoderDropsPicturesInsteadOfQueueing)
{
    Encoder encoder;
    int tags = 0;
    QObject::connect(&encoder, &Encoder::videoTag,
                     [&](const MediaTag& t) { tags += t.config ? 0 : 1; });
    encoder.startVideo({VideoCodec::H264, {640, 480}, 24, 800, 24});
    SyntheticCamera camera;
    // One picture is drawn ahead and reused, so the loop below spends no time on drawing and
    // outruns the encoder.
    const QImage picture = *camera.grab();
    int accepted = 0;
    // Far faster than any encoder: most of these must be refused at once.
    for (int i = 0; i < 40; ++i)
        accepted += encoder.pushPicture(picture, quint32(i)) ? 1 : 0;
    EXPECT_LT(accepted, 40);
    // An idle encoder must take at least the first picture.
    EXPECT_GE(accepted, 1);
    // Each push is either accepted or counted as dropped; with 3 accepted, the counter would read
    // 37.
    EXPECT_EQ(encoder.droppedPictures(), 40 - accepted);
    // Every accepted picture must come out as a frame: dropping happens at the push and not later.
    ASSERT_TRUE(waitUntil([&] { return tags == accepted; }));
    // Once it caught up it takes pictures again.
    EXPECT_TRUE(encoder.pushPicture(picture, 100));
    ASSERT_TRUE(waitUntil([&] { return tags == accepted + 1; }));
}

} // namespace
} // namespace zb::media
