#pragma once

#include <QString>

#include <array>
#include <cstring>
#include <memory>

namespace zb::amf::detail {

// Short texts (names, ids, codes) repeat from message to message; a small direct-mapped cache
// hands back the QString made last time, so a repeated text costs no allocation. Setting it up
// costs more than a single message saves, so only decoders that are reused switch it on.
class TextCache {
public:
    static constexpr qsizetype kMaxLength = 32;

    void enable()
    {
        if (!m_entries)
            m_entries = std::make_unique<std::array<Entry, kSlots>>();
    }

    QString get(const char* p, qsizetype n)
    {
        if (n == 0)
            return QString();
        if (n > kMaxLength || !m_entries)
            return QString::fromUtf8(p, n);
        quint32 h = 2166136261u;
        for (qsizetype i = 0; i < n; ++i)
            h = (h ^ quint8(p[i])) * 16777619u;
        Entry& e = (*m_entries)[(h ^ (h >> 15)) & (kSlots - 1)];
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
