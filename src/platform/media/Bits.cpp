/*
 * Reads just enough of an H.264 or Sorenson H.263 header, bit by bit, to learn the picture size
 * without a decoder. The H.264 parser first strips the emulation bytes, then walks the fields
 * before the size in order, because many have variable lengths and cannot be skipped by offset. A
 * read past the end yields zero and sets a failure flag that is not cleared, so the parsers can
 * test it once after their last read. Limits on the size are left to the caller.
 */
#include "platform/media/Bits_p.h"

#include <algorithm>

#include <QByteArray>

namespace zb::media::detail {

namespace {

class BitReader {
public:
    explicit BitReader(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    bool failed() const { return m_failed; }
    // Takes bits from the most significant end of each byte; n may be 0, which yields 0 and moves
    // nothing.
    quint32 bits(int n)
    {
        quint32 v = 0;
        for (int i = 0; i < n; ++i) {
            if (m_pos >= m_bytes.size() * 8) {
                m_failed = true;
                return 0;
            }
            v = v << 1 | ((quint8(m_bytes[m_pos / 8]) >> (7 - m_pos % 8)) & 1);
            ++m_pos;
        }
        return v;
    }
    // Unsigned Exp-Golomb code: n zeros, a one, then n more bits, worth 2^n - 1 plus those bits.
    // 00101 has two zeros, so it gives 3 + 1 = 4. With more than 31 zeros the value would not fit
    // 32 bits, which counts as a failure.
    quint32 ue()
    {
        int zeros = 0;
        while (!m_failed && bits(1) == 0) {
            if (++zeros > 31) {
                m_failed = true;
                return 0;
            }
        }
        return m_failed ? 0 : (quint32((1ull << zeros) - 1) + bits(zeros));
    }
    // Maps the unsigned codes 1, 2, 3, 4 to 1, -1, 2, -2.
    qint32 se()
    {
        const quint32 v = ue();
        return v & 1 ? qint32((v + 1) / 2) : -qint32(v / 2);
    }

private:
    QByteArray m_bytes;
    qsizetype m_pos = 0;
    bool m_failed = false;
};

// Drops the emulation prevention bytes (00 00 03 -> 00 00).
QByteArray rbsp(QByteArrayView nal)
{
    QByteArray out;
    out.reserve(nal.size());
    int zeros = 0;
    for (char c : nal) {
        if (zeros >= 2 && c == 3) {
            zeros = 0;
            continue;
        }
        // The count restarts after a dropped byte, so in 00 00 03 00 00 03 both threes go.
        zeros = c == 0 ? zeros + 1 : 0;
        out.append(c);
    }
    return out;
}

Error cut()
{
    return Error{ErrorCode::Truncated, QStringLiteral("sequence parameter set cut off")};
}

} // namespace

Result<QSize> spsPictureSize(QByteArrayView sps)
{
    if (sps.size() < 4)
        return cut();
    BitReader r(rbsp(sps.sliced(1)));
    const quint32 profile = r.bits(8);
    r.bits(16); // constraint flags, level
    r.ue();     // id
    quint32 chroma = 1;
    static constexpr quint32 kHigh[] = {100, 110, 122, 244, 44,  83, 86,
                                        118, 128, 138, 139, 134, 135};
    // Only these profiles carry the chroma format, bit depths and scaling lists. For the others
    // the fields are absent, and chroma keeps its default of 1, meaning 4:2:0.
    if (std::find(std::begin(kHigh), std::end(kHigh), profile) != std::end(kHigh)) {
        chroma = r.ue();
        if (chroma > 3)
            return Error{ErrorCode::BadHeader, QStringLiteral("chroma format %1").arg(chroma)};
        if (chroma == 3)
            r.bits(1);
        r.ue();
        r.ue();
        r.bits(1);
        if (r.bits(1)) {
            for (int i = 0; i < (chroma != 3 ? 8 : 12) && !r.failed(); ++i) {
                if (!r.bits(1))
                    continue;
                const int size = i < 6 ? 16 : 64;
                int last = 8, next = 8;
                for (int j = 0; j < size && !r.failed(); ++j) {
                    // Each list entry is coded as a difference from the last one: 8 with a
                    // difference of -3 gives 5. Once next becomes 0 the rest of the list has no
                    // bits in the stream, so reading on would misplace every later field.
                    if (next != 0)
                        next = (last + r.se() + 256) % 256;
                    last = next == 0 ? last : next;
                }
            }
        }
    }
    r.ue(); // log2 of the frame number's range
    const quint32 pocType = r.ue();
    if (pocType == 0) {
        r.ue();
    } else if (pocType == 1) {
        r.bits(1);
        r.se();
        r.se();
        const quint32 cycle = r.ue();
        if (cycle > 255)
            return Error{ErrorCode::BadHeader,
                         QStringLiteral("%1 reference frames in a cycle").arg(cycle)};
        for (quint32 i = 0; i < cycle && !r.failed(); ++i)
            r.se();
    } else if (pocType > 2) {
        return Error{ErrorCode::BadHeader, QStringLiteral("picture order type %1").arg(pocType)};
    }
    r.ue();
    r.bits(1);
    const quint64 mbWidth = quint64(r.ue()) + 1;
    const quint64 mapHeight = quint64(r.ue()) + 1;
    const quint32 frameOnly = r.bits(1);
    if (!frameOnly)
        r.bits(1);
    r.bits(1);
    quint64 cropX = 0, cropY = 0;
    if (r.bits(1)) {
        // Crop offsets count chroma samples, not pixels: 4:2:0 halves both directions and 4:2:2
        // only the width. Field-coded streams double the vertical unit again.
        const quint64 unitX = chroma == 1 || chroma == 2 ? 2 : 1;
        const quint64 unitY = (chroma == 1 ? 2 : 1) * (2 - frameOnly);
        cropX = (quint64(r.ue()) + r.ue()) * unitX;
        cropY = (quint64(r.ue()) + r.ue()) * unitY;
    }
    if (r.failed())
        return cut();
    // For 1080 lines, 68 macroblock rows give 1088, and a bottom crop of 4 units of 2 lines
    // removes 8. With frameOnly 0 the same picture has 34 rows, doubled here, and a crop of 2
    // units of 4.
    const quint64 fullW = mbWidth * 16, fullH = mapHeight * 16 * (2 - frameOnly);
    // A crop larger than the picture gives 0 rather than a negative side. The cap of 1 << 20 keeps
    // the value within int while leaving it far above kMaxSide, so a size check still refuses it.
    const qint64 w = qint64(fullW) - qint64(qMin(cropX, fullW));
    const qint64 h = qint64(fullH) - qint64(qMin(cropY, fullH));
    return QSize(int(qMin<qint64>(w, 1 << 20)), int(qMin<qint64>(h, 1 << 20)));
}

Result<QSize> flv1PictureSize(QByteArrayView picture)
{
    // The longest header read below is 17 + 5 + 8 + 3 + 32 = 65 bits, so 16 bytes are enough and
    // the rest of the picture is not copied.
    BitReader r(picture.first(qMin<qsizetype>(picture.size(), 16)).toByteArray());
    if (r.bits(17) != 1)
        return Error{ErrorCode::BadHeader, QStringLiteral("no Sorenson picture start code")};
    const quint32 version = r.bits(5);
    if (version > 1)
        return Error{ErrorCode::BadHeader, QStringLiteral("Sorenson version %1").arg(version)};
    r.bits(8); // temporal reference
    static constexpr int kSizes[][2] = {{0, 0},    {0, 0},     {352, 288}, {176, 144},
                                        {128, 96}, {320, 240}, {160, 120}};
    const quint32 code = r.bits(3);
    QSize size;
    if (code == 0 || code == 1) {
        const int n = code == 0 ? 8 : 16;
        // The width is read in its own statement because the order in which constructor arguments
        // are evaluated is not fixed, and the width comes first in the stream.
        const int w = int(r.bits(n));
        size = QSize(w, int(r.bits(n)));
    } else if (code < 7) {
        size = QSize(kSizes[code][0], kSizes[code][1]);
    } else {
        return Error{ErrorCode::BadHeader, QStringLiteral("Sorenson size code 7")};
    }
    if (r.failed())
        return Error{ErrorCode::Truncated, QStringLiteral("Sorenson picture header cut off")};
    return size;
}

} // namespace zb::media::detail
