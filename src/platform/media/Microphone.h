#pragma once

#include "platform/media/Encode.h"

#include <memory>

#include <QString>

class QAudioSource;
class QIODevice;

namespace zb::media {

// A sound source giving 16-bit PCM. Gain 0-100 as a capture microphone takes it: 50 leaves
// the signal as captured, 0 silences it, 100 doubles it (clipped).
class Microphone {
public:
    virtual ~Microphone() = default;
    virtual QString name() const = 0;
    virtual int sampleRate() const = 0;
    virtual int channels() const { return 1; }
    // The sound since the last read: generators give exactly `ms`, a device what it has (up
    // to `ms`).
    AudioBlock read(int ms);
    void setGain(int gain) { m_gain = qBound(0, gain, 100); }
    int gain() const { return m_gain; }

protected:
    virtual AudioBlock capture(int ms) = 0;

private:
    int m_gain = 50;
};

// A steady sine tone.
class ToneMicrophone : public Microphone {
public:
    explicit ToneMicrophone(double frequency = 440, double amplitude = 0.3, int sampleRate = 16000);
    QString name() const override { return QStringLiteral("tone"); }
    int sampleRate() const override { return m_rate; }

protected:
    AudioBlock capture(int ms) override;

private:
    double m_frequency, m_amplitude;
    int m_rate;
    qint64 m_sample = 0;
};

class SilentMicrophone : public Microphone {
public:
    explicit SilentMicrophone(int sampleRate = 16000) : m_rate(sampleRate) {}
    QString name() const override { return QStringLiteral("silence"); }
    int sampleRate() const override { return m_rate; }

protected:
    AudioBlock capture(int ms) override;

private:
    int m_rate;
};

// The default audio input of Qt Multimedia, 16 kHz mono where the device takes it. Null from
// openDefault() where the machine has no input device.
class QtMicrophone : public Microphone {
public:
    static std::unique_ptr<QtMicrophone> openDefault();
    ~QtMicrophone() override;
    QString name() const override { return m_name; }
    int sampleRate() const override { return m_rate; }
    int channels() const override { return m_channels; }

protected:
    AudioBlock capture(int ms) override;

private:
    QtMicrophone() = default;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice* m_io = nullptr;
    QString m_name;
    int m_rate = 16000;
    int m_channels = 1;
};

} // namespace zb::media
