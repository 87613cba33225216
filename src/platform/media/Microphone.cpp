/*
 * Makes blocks of 16-bit PCM from a computed sine, from zeros or from the default input device.
 * Callers go through read(), which limits the length, has the subclass's capture() fill the block
 * and then applies the gain in place, so no source deals with gain itself.
 */
#include "platform/media/Microphone.h"

#include <cmath>

#include <QAudioSource>
#include <QMediaDevices>
#include <QtMath>

namespace zb::media {

AudioBlock Microphone::read(int ms)
{
    AudioBlock b = capture(qBound(0, ms, 10000));
    if (m_gain == 50)
        return b;
    auto* s = reinterpret_cast<qint16*>(b.pcm.data());
    const qsizetype n = b.pcm.size() / 2;
    for (qsizetype i = 0; i < n; ++i)
        s[i] = qint16(qBound(-32768, s[i] * m_gain / 50, 32767));
    return b;
}

ToneMicrophone::ToneMicrophone(double frequency, double amplitude, int sampleRate)
    : m_frequency(frequency), m_amplitude(qBound(0.0, amplitude, 1.0)), m_rate(sampleRate)
{
}

AudioBlock ToneMicrophone::capture(int ms)
{
    AudioBlock b;
    b.sampleRate = m_rate;
    b.channels = 1;
    const qsizetype n = qsizetype(m_rate) * ms / 1000;
    b.pcm.resize(n * 2);
    auto* s = reinterpret_cast<qint16*>(b.pcm.data());
    // m_sample runs on across calls, so the sine keeps its phase and consecutive blocks join
    // without a click.
    for (qsizetype i = 0; i < n; ++i, ++m_sample)
        s[i] = qint16(std::lround(32767 * m_amplitude *
                                  std::sin(2 * M_PI * m_frequency * double(m_sample) / m_rate)));
    return b;
}

AudioBlock SilentMicrophone::capture(int ms)
{
    AudioBlock b;
    b.sampleRate = m_rate;
    b.channels = 1;
    b.pcm = QByteArray(qsizetype(m_rate) * ms / 1000 * 2, '\0');
    return b;
}

std::unique_ptr<QtMicrophone> QtMicrophone::openDefault()
{
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull())
        return {};
    QAudioFormat format;
    format.setSampleRate(16000);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    // A device that refuses 16 kHz mono is tried at its own rate and channel count, still as Int16
    // because read() scales the bytes as qint16.
    if (!device.isFormatSupported(format)) {
        format = device.preferredFormat();
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            return {};
    }
    std::unique_ptr<QtMicrophone> m(new QtMicrophone);
    m->m_source = std::make_unique<QAudioSource>(device, format);
    m->m_io = m->m_source->start();
    if (!m->m_io)
        return {};
    m->m_name = device.description();
    m->m_rate = format.sampleRate();
    m->m_channels = format.channelCount();
    return m;
}

QtMicrophone::~QtMicrophone()
{
    if (m_source)
        m_source->stop();
}

AudioBlock QtMicrophone::capture(int ms)
{
    AudioBlock b;
    b.sampleRate = m_rate;
    b.channels = m_channels;
    const qint64 most = qint64(m_rate) * ms / 1000 * 2 * m_channels;
    b.pcm = m_io ? m_io->read(most) : QByteArray();
    // Keeps whole frames only: with two channels a frame is 4 bytes, so 10 bytes become 8.
    b.pcm.resize(b.pcm.size() / (2 * m_channels) * (2 * m_channels));
    return b;
}

} // namespace zb::media
