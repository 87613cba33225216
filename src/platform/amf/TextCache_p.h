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
        QString text;
        get(p, n, text);
        return text;
    }

    // Sets out to the text of the UTF-8 bytes [p, p + n).
    void get(const char* p, qsizetype n, QString& out)
    {
        if (n == 0) {
            out.clear();
            return;
        }
        if (n > kMaxLength) {
            out = QString::fromUtf8(p, n);
            return;
        }
        // Four overlapping loads hold every byte of a text up to 32 bytes, so with the length
        // they are the whole key: comparing them is comparing the texts.
        Key key;
        key.length = quint64(n);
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
        Set& set = m_sets[size_t((h * 0x94D049BB133111EBull) >> 56) & (kSets - 1)];
        if (set.ways[0].key.sameAs(key)) {
            out = QString(set.ways[0].text);
            return;
        }
        if (set.ways[1].key.sameAs(key)) {
            out = QString(set.ways[1].text);
            return;
        }
        // Two ways per set, the newest first, so two hot texts that share a set both stay.
        set.ways[1] = std::move(set.ways[0]);
        set.ways[0].key = key;
        set.ways[0].text = QString::fromUtf8(p, n);
        out = QString(set.ways[0].text);
    }

private:
    static constexpr size_t kSets = 256;
    struct Key {
        quint64 length = ~quint64(0);
        quint64 words[4] = {};
        // Without early exits: the words of a miss usually differ only in the last one.
        bool sameAs(const Key& o) const
        {
            return ((length ^ o.length) | (words[0] ^ o.words[0]) | (words[1] ^ o.words[1])
                    | (words[2] ^ o.words[2]) | (words[3] ^ o.words[3]))
                == 0;
        }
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

    // Made with the cache, so a lookup never checks for it; the cache itself lives in
    // thread-local storage, which stays small.
    std::unique_ptr<Set[]> m_sets = std::make_unique<Set[]>(kSets);
};

} // namespace zb::amf::detail
