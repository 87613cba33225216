#pragma once

#include <QByteArray>
#include <QStringView>
#include <QtEndian>

namespace zb::amf::detail {

// UTF-8 length of UTF-16 text; a lone surrogate counts as U+FFFD, as Qt writes it.
inline qsizetype utf8Length(QStringView s)
{
    qsizetype n = 0;
    const char16_t* p = s.utf16();
    const char16_t* end = p + s.size();
    while (p < end) {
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
    while (p < end) {
        char32_t c = *p++;
        if (c < 0x80) {
            *d++ = static_cast<unsigned char>(c);
            continue;
        }
        if (c < 0x800) {
            *d++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *d++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
            continue;
        }
        if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            c = QChar::surrogateToUcs4(char16_t(c), *p++);
            *d++ = static_cast<unsigned char>(0xF0 | (c >> 18));
            *d++ = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
            *d++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *d++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
            continue;
        }
        if (QChar::isSurrogate(c))
            c = 0xFFFD;
        *d++ = static_cast<unsigned char>(0xE0 | (c >> 12));
        *d++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        *d++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    return reinterpret_cast<char*>(d);
}

inline quint16 readBigEndian16(const char* p) { return qFromBigEndian<quint16>(p); }
inline quint32 readBigEndian32(const char* p) { return qFromBigEndian<quint32>(p); }
inline double readDouble(const char* p) { return qFromBigEndian<double>(p); }

} // namespace zb::amf::detail
