#pragma once

#include <cstring>

#include <QByteArray>
#include <QStringView>
#include <QtEndian>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zb::amf::detail {

// Length of the ASCII run at the start of [p, end): names, ids and codes are mostly ASCII, so
// the converters below skip such runs several units at a time.
inline qsizetype asciiPrefix(const char16_t* p, const char16_t* end)
{
    const char16_t* const begin = p;
#if defined(__SSE2__)
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    while (end - p >= 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int ascii =
            _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), _mm_setzero_si128()));
        if (ascii != 0xFFFF)
            return (p - begin) + qCountTrailingZeroBits(quint32(~ascii)) / 2;
        p += 8;
    }
#endif
    while (end - p >= 4) {
        quint64 four;
        std::memcpy(&four, p, sizeof four);
        if (four & 0xFF80FF80FF80FF80ull)
            break;
        p += 4;
    }
    while (p < end && *p < 0x80)
        ++p;
    return p - begin;
}

// UTF-8 length of UTF-16 text; a lone surrogate counts as U+FFFD, as Qt writes it.
inline qsizetype utf8Length(QStringView s)
{
    qsizetype n = 0;
    const char16_t* p = s.utf16();
    const char16_t* end = p + s.size();
    while (p < end) {
        const qsizetype ascii = asciiPrefix(p, end);
        p += ascii;
        n += ascii;
        if (p == end)
            break;
        const char16_t c = *p++;
        if (c < 0x80)
            n += 1;
        else if (c < 0x800)
            n += 2;
        else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            ++p;
            n += 4;
        } else
            n += 3;
    }
    return n;
}

// Writes the text as UTF-8 at d, which has room for utf8Length(s) bytes; returns the end.
inline char* writeUtf8(char* out, QStringView s)
{
    auto* d = reinterpret_cast<unsigned char*>(out);
    const char16_t* p = s.utf16();
    const char16_t* end = p + s.size();
#if defined(__SSE2__)
    // While everything so far was ASCII, output offsets equal input offsets, so the last block
    // may overlap the one before it instead of finishing unit by unit.
    const __m128i high = _mm_set1_epi16(short(0xFF80));
    const auto isAscii = [&](__m128i units) {
        return _mm_movemask_epi8(
                   _mm_cmpeq_epi16(_mm_and_si128(units, high), _mm_setzero_si128())) == 0xFFFF;
    };
    const qsizetype n = s.size();
    if (n >= 8) {
        qsizetype i = 0;
        for (; i + 8 <= n; i += 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            if (!isAscii(units))
                break;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(units, units));
        }
        if (i == n)
            return out + n;
        if (i + 8 > n) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 8));
            if (isAscii(units)) {
                _mm_storel_epi64(reinterpret_cast<__m128i*>(d + n - 8),
                                 _mm_packus_epi16(units, units));
                return out + n;
            }
        }
        p += i;
        d += i;
    } else if (n >= 4) {
        const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + n - 4));
        if (isAscii(_mm_or_si128(head, tail))) {
            const int headBytes = _mm_cvtsi128_si32(_mm_packus_epi16(head, head));
            const int tailBytes = _mm_cvtsi128_si32(_mm_packus_epi16(tail, tail));
            std::memcpy(d, &headBytes, 4);
            std::memcpy(d + n - 4, &tailBytes, 4);
            return out + n;
        }
    }
#endif
    while (p < end) {
#if defined(__SSE2__)
        while (end - p >= 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            if (!isAscii(units))
                break;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(units, units));
            p += 8;
            d += 8;
        }
        if (end - p >= 4) {
            const __m128i units = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
            if (isAscii(units)) {
                const int bytes = _mm_cvtsi128_si32(_mm_packus_epi16(units, units));
                std::memcpy(d, &bytes, 4);
                p += 4;
                d += 4;
            }
        }
#else
        while (end - p >= 4 && (p[0] | p[1] | p[2] | p[3]) < 0x80) {
            d[0] = static_cast<unsigned char>(p[0]);
            d[1] = static_cast<unsigned char>(p[1]);
            d[2] = static_cast<unsigned char>(p[2]);
            d[3] = static_cast<unsigned char>(p[3]);
            p += 4;
            d += 4;
        }
#endif
        // Unit by unit up to and including the next ASCII one, then the runs again: a word of
        // another script, or a short tail, stays in this loop.
        while (p < end) {
            char32_t c = *p++;
            if (c < 0x80) {
                *d++ = static_cast<unsigned char>(c);
                if (end - p >= 4)
                    break;
                continue;
            }
            if (c < 0x800) {
                *d++ = static_cast<unsigned char>(0xC0 | (c >> 6));
                *d++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
            } else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
                c = QChar::surrogateToUcs4(char16_t(c), *p++);
                *d++ = static_cast<unsigned char>(0xF0 | (c >> 18));
                *d++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
                *d++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
                *d++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
            } else {
                if (QChar::isSurrogate(c))
                    c = 0xFFFD;
                *d++ = static_cast<unsigned char>(0xE0 | (c >> 12));
                *d++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
                *d++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
            }
        }
    }
    return reinterpret_cast<char*>(d);
}

// writeUtf8 with the short ASCII texts (names, ids, codes) done in line, without the call.
Q_ALWAYS_INLINE char* writeUtf8Inline(char* out, QStringView s)
{
    const char16_t* p = s.utf16();
    const qsizetype n = s.size();
    if (n >= 1 && n <= 3) {
        // The first, middle and last units cover all three.
        if ((p[0] | p[n / 2] | p[n - 1]) < 0x80) {
            out[0] = char(p[0]);
            out[n / 2] = char(p[n / 2]);
            out[n - 1] = char(p[n - 1]);
            return out + n;
        }
    }
#if defined(__SSE2__)
    else if (n >= 4 && n <= 8) {
        const __m128i head = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + n - 4));
        const __m128i high = _mm_set1_epi16(short(0xFF80));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(head, tail), high),
                                              _mm_setzero_si128())) == 0xFFFF) {
            const int headBytes = _mm_cvtsi128_si32(_mm_packus_epi16(head, head));
            const int tailBytes = _mm_cvtsi128_si32(_mm_packus_epi16(tail, tail));
            std::memcpy(out, &headBytes, 4);
            std::memcpy(out + n - 4, &tailBytes, 4);
            return out + n;
        }
    }
#endif
    return writeUtf8(out, s);
}

// True when writing QString::fromUtf8(p, n) as UTF-8 gives back exactly these bytes, so a
// decoder may keep the bytes instead of the text: well-formed UTF-8 (no overlong forms,
// surrogates, code points past U+10FFFF or cut sequences) that does not start with a byte
// order mark, which fromUtf8 drops.
inline bool isVerbatimUtf8(const char* data, qsizetype n)
{
    const auto* s = reinterpret_cast<const unsigned char*>(data);
    const auto* const end = s + n;
    if (n >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF)
        return false;
    const auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    while (s < end) {
        while (end - s >= 8) {
            quint64 eight;
            std::memcpy(&eight, s, sizeof eight);
            if (eight & 0x8080808080808080ull)
                break;
            s += 8;
        }
        if (s == end)
            break;
        const unsigned c = *s;
        if (c < 0x80) {
            ++s;
        } else if (c < 0xC2) { // a continuation byte, or an overlong two-byte form
            return false;
        } else if (c < 0xE0) {
            if (end - s < 2 || !continuation(s[1]))
                return false;
            s += 2;
        } else if (c < 0xF0) {
            if (end - s < 3 || !continuation(s[1]) || !continuation(s[2]))
                return false;
            if ((c == 0xE0 && s[1] < 0xA0) || (c == 0xED && s[1] >= 0xA0)) // overlong, surrogate
                return false;
            s += 3;
        } else if (c < 0xF5) {
            if (end - s < 4 || !continuation(s[1]) || !continuation(s[2]) || !continuation(s[3]))
                return false;
            if ((c == 0xF0 && s[1] < 0x90) || (c == 0xF4 && s[1] >= 0x90)) // overlong, too big
                return false;
            s += 4;
        } else {
            return false;
        }
    }
    return true;
}

inline quint16 readBigEndian16(const char* p)
{
    return qFromBigEndian<quint16>(p);
}
inline quint32 readBigEndian32(const char* p)
{
    return qFromBigEndian<quint32>(p);
}
inline double readDouble(const char* p)
{
    return qFromBigEndian<double>(p);
}

} // namespace zb::amf::detail
