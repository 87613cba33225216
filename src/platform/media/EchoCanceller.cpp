/*
 * Sound sent to the speakers is mixed to mono, resampled and queued in the one shared FarEnd, and
 * microphone sound has that reference subtracted from it frame by frame. EchoCancellingMicrophone
 * reads its device, mixes down to mono and hands the samples to EchoCanceller, which pulls an
 * equal number of samples from FarEnd for each frame. Creating a canceller sets FarEnd's rate to
 * its own, because the filter needs both signals at one rate. FarEnd guards its ring, rate and
 * resampler with a lock, so pushing and taking may happen on different threads.
 */
#include "platform/media/EchoCanceller.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <speex/speex_resampler.h>

namespace zb::media {

namespace {

// Suppression levels of the residual echo, in dB: speex's defaults when on.
constexpr int kSuppressDb = -40;
constexpr int kSuppressActiveDb = -15;

// About 20 ms, a power of two so the canceller's transforms stay cheap.
int frameFor(int rate)
{
    // The power of two nearest on a log scale: 16000 Hz gives 320 samples, log2 about 8.3, so 256
    // (16 ms); 44100 Hz gives 882, log2 about 9.8, so 1024 (23 ms).
    const double ideal = std::log2(std::max(1, rate) * 0.02);
    // The exponent has a floor of 6, so a frame has at least 64 samples however low the rate.
    return 1 << std::max(6, int(std::lround(ideal)));
}

} // namespace

// ---------------------------------------------------------------- FarEnd

struct FarEnd::Converter {
    SpeexResamplerState* state = nullptr;
    // The source rate the resampler was built for; push compares it to decide whether the state
    // still fits.
    int from = 0;
    ~Converter()
    {
        if (state)
            speex_resampler_destroy(state);
    }
};

FarEnd& FarEnd::instance()
{
    static FarEnd far;
    return far;
}

// A rate of zero or less, or the current one, changes nothing, so the queued sound survives a
// second canceller at the same rate.
void FarEnd::setRate(int rate)
{
    std::lock_guard lock(m_lock);
    if (rate <= 0 || rate == m_rate)
        return;
    m_rate = rate;
    m_ring.clear();
    m_head = m_size = 0;
    // The resampler has the old target rate built in, so it goes too and push makes a new one when
    // needed.
    m_converter.reset();
}

int FarEnd::rate() const
{
    std::lock_guard lock(m_lock);
    return m_rate;
}

// The mixdown runs on local data before the lock is taken; the lock then covers the resampler and
// the ring.
void FarEnd::push(const AudioBlock& played, double volume)
{
    const int channels = played.channels;
    const int frames = played.samples();
    if (channels <= 0 || frames <= 0 || played.sampleRate <= 0)
        return;
    const auto* in = reinterpret_cast<const qint16*>(played.pcm.constData());
    // Dividing by the channel count here turns the sum below into an average. With the volume
    // capped at 1 the result fits 16 bits: two channels at 32767 sum to 65534, times 0.5 is 32767.
    const double gain = std::clamp(volume, 0.0, 1.0) / channels;
    std::vector<qint16> mono(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        int sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += in[i * channels + c];
        mono[size_t(i)] = qint16(std::lround(sum * gain));
    }

    std::lock_guard lock(m_lock);
    std::vector<qint16> converted;
    const std::vector<qint16>* samples = &mono;
    if (played.sampleRate != m_rate) {
        // The resampler is kept between blocks because it carries filter history over their
        // borders; a new one for each block would break the sound's continuity.
        if (!m_converter || m_converter->from != played.sampleRate) {
            m_converter = std::make_unique<Converter>();
            int error = 0;
            m_converter->state = speex_resampler_init(1, spx_uint32_t(played.sampleRate),
                                                      spx_uint32_t(m_rate), 3, &error);
            m_converter->from = played.sampleRate;
            if (!m_converter->state) {
                m_converter.reset();
                return;
            }
        }
        // The expected output plus 16 samples of slack for rounding: 441 frames from 44100 to
        // 16000 Hz give 160 + 16 = 176. The vector is cut to the real count after the call.
        converted.resize(size_t(qint64(frames) * m_rate / played.sampleRate + 16));
        spx_uint32_t inLen = spx_uint32_t(frames);
        spx_uint32_t outLen = spx_uint32_t(converted.size());
        speex_resampler_process_int(m_converter->state, 0, mono.data(), &inLen, converted.data(),
                                    &outLen);
        converted.resize(outLen);
        samples = &converted;
    }
    const size_t capacity = size_t(m_rate) * kKeepMs / 1000;
    // setRate empties the ring, so the first push after it allocates here, as does the very first
    // push.
    if (m_ring.size() != capacity) {
        m_ring.assign(capacity, 0);
        m_head = m_size = 0;
    }
    // The write position is head plus size, wrapped. Once the ring is full that is the oldest
    // sample's slot, so it is overwritten and the head moves on by one.
    for (qint16 s : *samples) {
        m_ring[(m_head + m_size) % capacity] = s;
        if (m_size < capacity)
            ++m_size;
        else
            m_head = (m_head + 1) % capacity;
    }
}

// `out` must have room for `count` samples; a negative count writes nothing. An empty ring is
// never used as a divisor, since n is then 0 and both modulo steps are skipped.
void FarEnd::take(qint16* out, int count)
{
    std::lock_guard lock(m_lock);
    const size_t n = std::min(size_t(std::max(0, count)), m_size);
    for (size_t i = 0; i < n; ++i)
        out[i] = m_ring[(m_head + i) % m_ring.size()];
    if (n > 0) {
        m_head = (m_head + n) % m_ring.size();
        m_size -= n;
    }
    std::fill(out + n, out + std::max(0, count), qint16(0));
}

int FarEnd::pending() const
{
    std::lock_guard lock(m_lock);
    return int(m_size);
}

void FarEnd::clear()
{
    std::lock_guard lock(m_lock);
    // Only the positions are reset: the ring's storage, the rate and the resampler stay for the
    // next push.
    m_head = m_size = 0;
}

// ---------------------------------------------------------------- EchoCanceller

struct EchoCanceller::Impl {
    SpeexEchoState* echo = nullptr;
    SpeexPreprocessState* pre = nullptr;
    ~Impl()
    {
        // The preprocessor may hold a pointer to the echo state, so it is destroyed first.
        if (pre)
            speex_preprocess_state_destroy(pre);
        if (echo)
            speex_echo_state_destroy(echo);
    }
};

// The initializers rely on the order in which the members are declared: the frame and filter
// lengths are computed from the already bounded m_rate. At 16000 Hz a 256 ms path gives 4096
// samples.
EchoCanceller::EchoCanceller(int rate, const EchoOptions& options)
    : d(std::make_unique<Impl>()), m_rate(std::max(8000, rate)), m_frame(frameFor(m_rate)),
      m_filter(int(qint64(m_rate) * std::max(1, options.echoPathMs) / 1000))
{
    d->echo = speex_echo_state_init(m_frame, m_filter);
    speex_echo_ctl(d->echo, SPEEX_ECHO_SET_SAMPLING_RATE, &m_rate);
    d->pre = speex_preprocess_state_init(m_frame, m_rate);
    // Only the echo's residue is the preprocessor's job here; the sound is otherwise sent as
    // captured, without noise removal.
    int off = 0;
    speex_preprocess_ctl(d->pre, SPEEX_PREPROCESS_SET_DENOISE, &off);
    int agc = options.autoGain ? 1 : 0;
    speex_preprocess_ctl(d->pre, SPEEX_PREPROCESS_SET_AGC, &agc);
    if (options.echoSuppression) {
        // Attaching the echo state is what turns residual suppression on; echoSuppressDb later
        // reads this link to tell whether it is active.
        speex_preprocess_ctl(d->pre, SPEEX_PREPROCESS_SET_ECHO_STATE, d->echo);
        int quiet = kSuppressDb;
        // 0 dB leaves the residue unattenuated in speex's active case, while the quiet case keeps
        // its own level.
        int active = options.nonLinearProcessing ? kSuppressActiveDb : 0;
        speex_preprocess_ctl(d->pre, SPEEX_PREPROCESS_SET_ECHO_SUPPRESS, &quiet);
        speex_preprocess_ctl(d->pre, SPEEX_PREPROCESS_SET_ECHO_SUPPRESS_ACTIVE, &active);
    }
    FarEnd::instance().setRate(m_rate);
}

EchoCanceller::~EchoCanceller() = default;

bool EchoCanceller::autoGain() const
{
    int on = 0;
    speex_preprocess_ctl(d->pre, SPEEX_PREPROCESS_GET_AGC, &on);
    return on != 0;
}

int EchoCanceller::echoSuppressDb() const
{
    SpeexEchoState* attached = nullptr;
    speex_preprocess_ctl(d->pre, SPEEX_PREPROCESS_GET_ECHO_STATE, &attached);
    if (!attached)
        return 0;
    int db = 0;
    speex_preprocess_ctl(d->pre, SPEEX_PREPROCESS_GET_ECHO_SUPPRESS, &db);
    return db;
}

int EchoCanceller::echoSuppressActiveDb() const
{
    // The preprocessor has a level of its own even with no echo state attached, so 0 is reported
    // when suppression is off.
    if (echoSuppressDb() == 0)
        return 0;
    int db = 0;
    speex_preprocess_ctl(d->pre, SPEEX_PREPROCESS_GET_ECHO_SUPPRESS_ACTIVE, &db);
    return db;
}

// Output can be shorter or longer than the input, or empty. With 256-sample frames, 1300 waiting
// bytes make two frames, 1024 bytes out, and 276 bytes stay for the next call.
QByteArray EchoCanceller::process(const QByteArray& near)
{
    m_waiting += near;
    const qsizetype frameBytes = qsizetype(m_frame) * 2;
    const qsizetype frames = m_waiting.size() / frameBytes;
    QByteArray out(frames * frameBytes, Qt::Uninitialized);
    std::vector<qint16> far(static_cast<size_t>(m_frame));
    FarEnd& reference = FarEnd::instance();
    for (qsizetype f = 0; f < frames; ++f) {
        // The reference must not trail the echo it explains: what waits is kept to a quarter of
        // the echo path, so the filter's window still covers the speakers' and the capture's
        // delay.
        const int late = reference.pending() - std::max(2 * m_frame, m_filter / 4);
        // The oldest surplus is read and thrown away. At 16000 Hz with a 4096-sample filter the
        // limit is max(512, 1024) = 1024, so 1500 pending samples lose 476.
        if (late > 0) {
            std::vector<qint16> drop(static_cast<size_t>(late));
            reference.take(drop.data(), late);
        }
        reference.take(far.data(), m_frame);
        const auto* in = reinterpret_cast<const spx_int16_t*>(m_waiting.constData()) + f * m_frame;
        auto* o = reinterpret_cast<spx_int16_t*>(out.data()) + f * m_frame;
        // The preprocessor runs second and in place, on the canceller's output, since its residue
        // estimate comes from the echo state just updated with this frame.
        speex_echo_cancellation(d->echo, in, far.data(), o);
        speex_preprocess_run(d->pre, o);
    }
    m_waiting.remove(0, frames * frameBytes);
    return out;
}

// ---------------------------------------------------------------- EchoCancellingMicrophone

EchoCancellingMicrophone::EchoCancellingMicrophone(std::shared_ptr<Microphone> device,
                                                   const EchoOptions& options)
    : m_device(std::move(device)), m_canceller(m_device->sampleRate(), options)
{
}

QString EchoCancellingMicrophone::name() const
{
    return m_device->name() + QStringLiteral(" (echo cancelling)");
}

// The block returned need not last `ms`: the canceller gives out whole frames only and keeps the
// rest.
AudioBlock EchoCancellingMicrophone::capture(int ms)
{
    AudioBlock in = m_device->read(ms);
    if (in.channels > 1) {
        // The canceller is mono: the channels are mixed down first.
        const int frames = in.samples();
        const auto* s = reinterpret_cast<const qint16*>(in.pcm.constData());
        QByteArray mono(qsizetype(frames) * 2, Qt::Uninitialized);
        auto* m = reinterpret_cast<qint16*>(mono.data());
        for (int i = 0; i < frames; ++i) {
            int sum = 0;
            for (int c = 0; c < in.channels; ++c)
                sum += s[i * in.channels + c];
            m[i] = qint16(sum / in.channels);
        }
        in.pcm = std::move(mono);
        in.channels = 1;
    }
    AudioBlock out;
    out.sampleRate = in.sampleRate;
    out.channels = 1;
    out.pcm = m_canceller.process(in.pcm);
    return out;
}

} // namespace zb::media
