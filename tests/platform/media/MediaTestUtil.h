/*
 * Builds bitstream fields by hand, measures pictures and sound, and drives an encoder from the
 * synthetic camera. The writer collects single bits, most significant first, and turns them into
 * bytes only when asked. The measuring functions return plain numbers for tests to hold against
 * limits, with a fixed result for input they cannot measure. The encoding helper works on the
 * caller's camera and encoder, so a second call carries on with the same two objects.
 */
#pragma once

#include "platform/media/Camera.h"
#include "platform/media/Encode.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>

namespace zb::media::test {

// Writes H.264 / H.263 header fields bit by bit.
class BitWriter {
public:
    void bits(quint64 value, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            m_bits.push_back((value >> i) & 1);
    }
    // Unsigned Exp-Golomb code: v + 1 in binary after as many zeros as it has bits beyond the
    // first. For v = 3, x is 4 (100) and `len` is 2, which gives 00100.
    void ue(quint32 v)
    {
        // Widened before the addition, since the largest 32-bit value would otherwise wrap to 0.
        const quint64 x = quint64(v) + 1;
        int len = 0;
        while ((x >> len) > 1)
            ++len;
        bits(0, len);
        bits(x, len + 1);
    }
    // With the RBSP stop bit when `trailing`.
    QByteArray bytes(bool trailing = false) const
    {
        // Works on a copy, so the padding never enters the writer and more fields can be added
        // afterwards.
        std::vector<bool> b = m_bits;
        if (trailing)
            b.push_back(true);
        while (b.size() % 8)
            b.push_back(false);
        QByteArray out;
        for (size_t i = 0; i < b.size(); i += 8) {
            int v = 0;
            for (int j = 0; j < 8; ++j)
                v = v << 1 | int(b[i + size_t(j)]);
            out.append(char(v));
        }
        return out;
    }

private:
    std::vector<bool> m_bits;
};

// Mean absolute difference per colour channel, 0-255; 255 when the sizes differ.
inline double meanDiff(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    const QImage x = a.convertToFormat(QImage::Format_RGB32),
                 y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            sum += std::abs(qRed(p[col]) - qRed(q[col])) +
                   std::abs(qGreen(p[col]) - qGreen(q[col])) +
                   std::abs(qBlue(p[col]) - qBlue(q[col]));
    }
    return sum / (3.0 * x.width() * x.height());
}

// Frequency of the first channel of 16-bit PCM from its rising zero crossings.
inline double toneFrequency(const QByteArray& pcm, int rate, int channels)
{
    const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
    // Whole frames only; an odd byte or incomplete frame at the end is dropped.
    const qsizetype n = pcm.size() / 2 / channels;
    int crossings = 0;
    // One count per cycle, so the result moves in steps of one over the duration: 2 Hz for half a
    // second of sound.
    for (qsizetype i = 1; i < n; ++i)
        if (s[(i - 1) * channels] < 0 && s[i * channels] >= 0)
            ++crossings;
    return n > 0 ? crossings * double(rate) / double(n) : 0;
}

// Root mean square over the samples of all channels together, in 16-bit units; 0 for empty input.
inline double rms(const QByteArray& pcm)
{
    const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype n = pcm.size() / 2;
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i)
        sum += double(s[i]) * s[i];
    return n > 0 ? std::sqrt(sum / double(n)) : 0;
}

// `frames` pictures of the synthetic camera at `size`, encoded; the encoder is kept for more.
inline std::vector<MediaTag> encodeFrames(VideoEncoder& encoder, SyntheticCamera& camera,
                                          int frames)
{
    std::vector<MediaTag> tags;
    for (int i = 0; i < frames; ++i) {
        // Taken before the grab and used for the timestamp: at 25 fps frame 3 is stamped 120 ms.
        const qint64 n = camera.frame();
        auto picture = camera.grab();
        EXPECT_TRUE(picture.ok());
        auto out = encoder.encode(*picture, quint32(n * 1000 / camera.fps()));
        EXPECT_TRUE(out.ok()) << (out ? "" : out.error().message.toStdString());
        // A failed encode is reported above and adds nothing, and the loop goes on with the next
        // picture.
        if (out)
            tags.insert(tags.end(), out->begin(), out->end());
    }
    return tags;
}

} // namespace zb::media::test
