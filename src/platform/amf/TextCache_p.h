#pragma once

#include <QString>
#include <QtEndian>

#include <array>
#include <cstring>
#include <memory>

namespace zb::amf::detail {

// Short texts (names, ids, codes) repeat from message to message; a small direct-mapped cache
// hands back the QString made last time, so a repeated text costs no allocation. One cache
// per thread serves every decoder on it, so a decoder made per message still benefits.
class TextCache {
public:
    static constexpr qsizetype kMaxLength = 32;

    static TextCache& forThisThread();

    QString get(const char* p, qsizetype n)
    {
        if (n == 0)
            return QString();
        if (n > kMaxLength)
            return QString::fromUtf8(p, n);
        if (!m_entries)
            m_entries = std::make_unique<std::array<Entry, kSlots>>();
        // The slot comes from the length and the first and last eight bytes; memcmp decides.
        quint64 head = 0, tail = 0;
        if (n >= 8) {
            head = qFromUnaligned<quint64>(p);
            tail = qFromUnaligned<quint64>(p + n - 8);
        } else {
            for (qsizetype i = 0; i < n; ++i)
                head = (head << 8) | quint8(p[i]);
        }
        quint64 h = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ quint64(n);
        h ^= h >> 29;
        Entry& e = (*m_entries)[size_t(h * 0x94D049BB133111EBull >> 57) & (kSlots - 1)];
        if (e.length == n && std::memcmp(e.bytes, p, size_t(n)) == 0)
            return e.text;
        e.text = QString::fromUtf8(p, n);
        e.length = n;
        std::memcpy(e.bytes, p, size_t(n));
        return e.text;
    }

private:
    static constexpr size_t kSlots = 128;
    struct Entry {
        qsizetype length = -1;
        char bytes[kMaxLength];
        QString text;
    };
    std::unique_ptr<std::array<Entry, kSlots>> m_entries;
};

} // namespace zb::amf::detail
