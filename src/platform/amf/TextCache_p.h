#pragma once

#include <QString>
#include <QtEndian>

#include <array>
#include <cstring>
#include <memory>
#include <utility>

namespace zb::amf::detail {

// Short texts (names, ids, codes) repeat from message to message; a small cache hands back the
// QString made last time, so a repeated text costs no allocation. One cache per thread serves
// every decoder on it, so a decoder made per message still benefits.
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
        if (!m_sets)
            m_sets = std::make_unique<std::array<Set, kSets>>();
        // Four overlapping loads hold every byte of a text up to 32 bytes, so with the length
        // they are the whole key: comparing them is comparing the texts.
        Key key;
        key.length = n;
        if (n >= 8) {
            key.words[0] = load64(p);
            key.words[1] = load64(p + n - 8);
            if (n > 16) {
                key.words[2] = load64(p + 8);
                key.words[3] = load64(p + n - 16);
            }
        } else if (n >= 4) {
            key.words[0] = quint64(load32(p)) << 32 | load32(p + n - 4);
        } else {
            key.words[0] = quint64(quint8(p[0])) << 16 | quint64(quint8(p[n / 2])) << 8 | quint8(p[n - 1]);
        }
        quint64 h = (key.words[0] * 0x9E3779B97F4A7C15ull) ^ (key.words[1] * 0xC2B2AE3D27D4EB4Full) ^ quint64(n);
        h ^= h >> 29;
        Set& set = (*m_sets)[size_t((h * 0x94D049BB133111EBull) >> 56) & (kSets - 1)];
        if (set.ways[0].key == key)
            return set.ways[0].text;
        if (set.ways[1].key == key)
            return set.ways[1].text;
        // Two ways per set, the newest first, so two hot texts that share a set both stay.
        set.ways[1] = std::move(set.ways[0]);
        set.ways[0].key = key;
        set.ways[0].text = QString::fromUtf8(p, n);
        return set.ways[0].text;
    }

private:
    static constexpr size_t kSets = 256;
    struct Key {
        qsizetype length = -1;
        quint64 words[4] = {};
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Entry {
        Key key;
        QString text;
    };
    struct Set {
        Entry ways[2];
    };

    static quint64 load64(const char* p) { return qFromUnaligned<quint64>(p); }
    static quint32 load32(const char* p) { return qFromUnaligned<quint32>(p); }

    std::unique_ptr<std::array<Set, kSets>> m_sets;
};

} // namespace zb::amf::detail
