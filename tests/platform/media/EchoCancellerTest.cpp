// The microphone's echo canceller against a synthetic room: what the speakers play comes back
// into the microphone late and quieter, and must not go out again.
#include "platform/media/EchoCanceller.h"

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

using namespace zb::media;

namespace {

constexpr int kRate = 16000;
constexpr int kBlock = kRate / 50; // 20 ms, as sound arrives from a stream

QByteArray pcm(const std::vector<qint16>& s)
{
    return QByteArray(reinterpret_cast<const char*>(s.data()), qsizetype(s.size() * 2));
}

double energy(const QByteArray& b, qsizetype fromSample = 0)
{
    const auto* s = reinterpret_cast<const qint16*>(b.constData());
    double e = 0;
    for (qsizetype i = fromSample; i < b.size() / 2; ++i)
        e += double(s[i]) * s[i];
    return e;
}

double db(double ratio)
{
    return 10 * std::log10(ratio);
}

class EchoRoom : public ::testing::Test {
protected:
    void SetUp() override { FarEnd::instance().clear(); }
    void TearDown() override { FarEnd::instance().clear(); }

    // Plays `seconds` of speaker sound through the room while the near end adds its own; the
    // microphone hears the speakers `delayMs` later at half the level. Returns what went in and
    // what came out of the canceller.
    std::pair<QByteArray, QByteArray> run(EchoCanceller& canceller, double seconds,
                                          double speakerLevel, double nearLevel, int delayMs)
    {
        std::mt19937 random(7);
        std::normal_distribution<double> noise(0, 1);
        const int total = int(seconds * kRate);
        const int delay = kRate * delayMs / 1000;
        std::vector<qint16> far(static_cast<size_t>(total)), near(static_cast<size_t>(total));
        for (int i = 0; i < total; ++i) {
            far[size_t(i)] = qint16(std::clamp(noise(random) * speakerLevel, -32767.0, 32767.0));
            const double echo = i >= delay ? 0.5 * far[size_t(i - delay)] : 0;
            const double own = nearLevel * std::sin(2 * M_PI * 300 * i / kRate);
            near[size_t(i)] = qint16(std::clamp(echo + own, -32767.0, 32767.0));
        }
        QByteArray in, out;
        for (int at = 0; at + kBlock <= total; at += kBlock) {
            AudioBlock played;
            played.sampleRate = kRate;
            played.pcm = pcm({far.begin() + at, far.begin() + at + kBlock});
            FarEnd::instance().push(played, 1.0);
            const QByteArray block = pcm({near.begin() + at, near.begin() + at + kBlock});
            in += block;
            out += canceller.process(block);
        }
        return {in, out};
    }
};

TEST_F(EchoRoom, TheSpeakersEchoDoesNotGoOutAgain)
{
    EchoCanceller canceller(kRate, EchoOptions{});
    const auto [in, out] = run(canceller, 8, 3000, 0, 100);
    // After the filter has settled: the last two seconds.
    const qsizetype tail = in.size() / 2 - 2 * kRate;
    const double kept = energy(out, tail) / energy(in, tail);
    EXPECT_LT(db(kept), -20) << db(kept) << " dB of the echo left";
}

TEST_F(EchoRoom, NearTalkWithSilentSpeakersPassesAsSpoken)
{
    EchoCanceller canceller(kRate, EchoOptions{});
    const auto [in, out] = run(canceller, 3, 0, 4000, 100);
    const qsizetype tail = in.size() / 2 - kRate;
    // No noise removal: a steady voice is not mistaken for noise.
    EXPECT_NEAR(db(energy(out, tail) / energy(in, tail)), 0, 1);
}

TEST_F(EchoRoom, ShortSoundWaitsForAWholeFrame)
{
    EchoCanceller canceller(kRate, EchoOptions{});
    const int frame = canceller.frameSamples();
    EXPECT_TRUE(canceller.process(QByteArray(qsizetype(frame - 1) * 2, '\0')).isEmpty());
    EXPECT_EQ(canceller.process(QByteArray(4, '\0')).size(), qsizetype(frame) * 2);
}

struct OptionRow {
    const char* name;
    int rate;
    EchoOptions options;
    int frame, filter;
    bool autoGain;
    int suppressDb, activeDb;
};
void PrintTo(const OptionRow& r, std::ostream* os)
{
    *os << r.name;
}

class Options : public ::testing::TestWithParam<OptionRow> {};

TEST_P(Options, MapOntoTheCanceller)
{
    const OptionRow& r = GetParam();
    EchoCanceller c(r.rate, r.options);
    EXPECT_EQ(c.frameSamples(), r.frame);
    EXPECT_EQ(c.filterSamples(), r.filter);
    EXPECT_EQ(c.autoGain(), r.autoGain);
    EXPECT_EQ(c.echoSuppressDb(), r.suppressDb);
    EXPECT_EQ(c.echoSuppressActiveDb(), r.activeDb);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Options,
    ::testing::Values(
        OptionRow{
            "TheSettingsAt44kHz", 44100, {256, true, true, false}, 1024, 11289, false, -40, -15},
        OptionRow{"At16kHz", 16000, {256, true, true, false}, 256, 4096, false, -40, -15},
        OptionRow{"WithoutNonLinearProcessing",
                  16000,
                  {256, true, false, false},
                  256,
                  4096,
                  false,
                  -40,
                  0},
        OptionRow{"WithoutSuppression", 16000, {128, false, true, true}, 256, 2048, true, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FarEndReference, KeepsTheNewestSecondAsMonoAtItsRate)
{
    FarEnd& far = FarEnd::instance();
    far.setRate(kRate);
    far.clear();
    // Two seconds of loud stereo at 48 kHz, half volume.
    AudioBlock played;
    played.sampleRate = 48000;
    played.channels = 2;
    std::vector<qint16> stereo(static_cast<size_t>(48000 * 2 * 2), qint16(8000));
    played.pcm = pcm(stereo);
    far.push(played, 0.5);
    EXPECT_EQ(far.pending(), kRate * FarEnd::kKeepMs / 1000);

    std::vector<qint16> got(static_cast<size_t>(kRate / 2));
    far.take(got.data(), int(got.size()));
    EXPECT_NEAR(got[got.size() / 2], 4000, 40);
    // What was never played reads as silence.
    far.clear();
    std::vector<qint16> silence(8, qint16(1));
    far.take(silence.data(), 8);
    EXPECT_EQ(silence, std::vector<qint16>(8, qint16(0)));
}

// A device that gives a tone in stereo, three times louder on the right: the canceller hears
// it mixed down.
class StereoMicrophone : public Microphone {
public:
    QString name() const override { return QStringLiteral("stereo"); }
    int sampleRate() const override { return kRate; }
    int channels() const override { return 2; }

protected:
    AudioBlock capture(int ms) override
    {
        AudioBlock b;
        b.sampleRate = kRate;
        b.channels = 2;
        const int n = kRate * ms / 1000;
        std::vector<qint16> s(static_cast<size_t>(n * 2));
        for (int i = 0; i < n; ++i, ++m_at) {
            const double wave = std::sin(2 * M_PI * 300 * m_at / kRate);
            s[size_t(2 * i)] = qint16(std::lround(1000 * wave));
            s[size_t(2 * i + 1)] = qint16(std::lround(3000 * wave));
        }
        b.pcm = pcm(s);
        return b;
    }

private:
    qint64 m_at = 0;
};

TEST_F(EchoRoom, AStereoDeviceComesOutMonoAtItsRate)
{
    EchoCancellingMicrophone mic(std::make_shared<StereoMicrophone>(), EchoOptions{});
    EXPECT_EQ(mic.name(), QStringLiteral("stereo (echo cancelling)"));
    QByteArray sound;
    for (int i = 0; i < 50; ++i) {
        const AudioBlock out = mic.read(20);
        EXPECT_EQ(out.channels, 1);
        EXPECT_EQ(out.sampleRate, kRate);
        EXPECT_EQ(out.samples() % mic.canceller().frameSamples(), 0);
        sound += out.pcm;
    }
    // The mix's level: a 2000-peak tone, with nothing played to take out of it.
    const qsizetype n = sound.size() / 2;
    ASSERT_GT(n, kRate / 2);
    const double rms = std::sqrt(energy(sound, n - kRate / 2) / double(kRate / 2));
    EXPECT_NEAR(rms, 2000 / std::sqrt(2.0), 150);
}

} // namespace
