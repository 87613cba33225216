#pragma once

#include "platform/media/Encode.h"
#include "platform/media/Microphone.h"

#include <memory>
#include <mutex>
#include <vector>

#include <QString>

namespace zb::media {

// What went to the speakers, kept as mono at one rate for the echo cancellers to subtract. The
// newest second is kept; an empty reference reads as silence.
class FarEnd {
public:
    static constexpr int kKeepMs = 1000;

    static FarEnd& instance();

    // The rate the reference is kept at; changing it drops what was kept.
    void setRate(int rate);
    int rate() const;
    // Sound as the speakers were given it, at `volume`.
    void push(const AudioBlock& played, double volume);
    // The oldest `count` samples not read yet, zeros where there are none.
    void take(qint16* out, int count);
    int pending() const;
    void clear();

private:
    FarEnd() = default;
    struct Converter;

    mutable std::mutex m_lock;
    int m_rate = 16000;
    std::vector<qint16> m_ring;
    size_t m_head = 0, m_size = 0;
    std::unique_ptr<Converter> m_converter;
};

// The options of an echo-cancelling microphone.
struct EchoOptions {
    int echoPathMs = 256;
    // Residual echo left by the filter is suppressed.
    bool echoSuppression = true;
    // Stronger suppression while the far end talks, at the cost of clipping double talk.
    bool nonLinearProcessing = true;
    bool autoGain = false;
};

// Speex's adaptive echo canceller over one mono stream: the far end's sound, taken from FarEnd,
// is removed from the near end's. Works on fixed frames of about 20 ms at the near end's rate;
// sound short of a frame waits for the next call.
class EchoCanceller {
public:
    EchoCanceller(int rate, const EchoOptions& options);
    ~EchoCanceller();
    EchoCanceller(const EchoCanceller&) = delete;
    EchoCanceller& operator=(const EchoCanceller&) = delete;

    int rate() const { return m_rate; }
    int frameSamples() const { return m_frame; }
    // The filter's length in samples, from the echo path.
    int filterSamples() const { return m_filter; }
    bool autoGain() const;
    int echoSuppressDb() const;
    int echoSuppressActiveDb() const;

    // Mono 16-bit sound in; what is processed so far out, a whole number of frames.
    QByteArray process(const QByteArray& near);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    int m_rate, m_frame, m_filter;
    QByteArray m_waiting;
};

// A device microphone with the echo of the speakers taken out: mono at the device's rate.
class EchoCancellingMicrophone : public Microphone {
public:
    EchoCancellingMicrophone(std::shared_ptr<Microphone> device, const EchoOptions& options);
    QString name() const override;
    int sampleRate() const override { return m_device->sampleRate(); }
    const EchoCanceller& canceller() const { return m_canceller; }

protected:
    AudioBlock capture(int ms) override;

private:
    std::shared_ptr<Microphone> m_device;
    EchoCanceller m_canceller;
};

} // namespace zb::media
