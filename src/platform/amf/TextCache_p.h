#pragma once

#include <array>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/amf/NamePool_p.h"

#include <QString>
#include <QtEndian>

namespace zb::amf::detail {

// Short texts (names, ids, codes) repeat from message to message; a small cache hands back the
// QString made last time, so a repeated text costs no allocation. One cache per thread serves
// every decoder on it, so a decoder made per message still benefits.
class TextCache {
public:
    static constexpr qsizetype kMaxLength = 32;

    static TextCache& forThisThread();

    // Sets out to the text of the UTF-8 bytes [p, p + n).
    Q_ALWAYS_INLINE void get(const char* p, qsizetype n, QString& out) { lookup<false>(p, n, out); }
    // The same for a member or class name: cached ones come from the name pool while it has
    // room, so they cost no reference count either.
    Q_ALWAYS_INLINE void name(const char* p, qsizetype n, QString& out) { lookup<true>(p, n, out); }

    // The member count last seen for an object whose first member had this (cached) name,
    // by the text's address; only ever a size hint.
    size_t memberCount(const QString& firstName) const
    {
        const Count& c = m_counts[slotOf(firstName)];
        return c.text == firstName.constData() ? c.count : kDefaultMembers;
    }
    void setMemberCount(const QString& firstName, size_t count)
    {
        Count& c = m_counts[slotOf(firstName)];
        c.text = firstName.constData();
        c.count = quint32(qMin(count, kMaxMemberHint));
    }

private:
    static constexpr size_t kDefaultMembers = 8;
    static constexpr size_t kMaxMemberHint = 64;
    static constexpr size_t kCounts = 64;
    struct Count {
        const QChar* text = nullptr;
        quint32 count = 0;
    };
    static size_t slotOf(const QString& s)
    {
        return (quintptr(s.constData()) >> 4 ^ quintptr(s.size())) & (kCounts - 1);
    }

    template <bool kName> Q_ALWAYS_INLINE void lookup(const char* p, qsizetype n, QString& out)
    {
        if (quint64(n - 1) >= quint64(kMaxLength)) { // empty, or too long to keep
            uncached(p, n, out);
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
            key.words[0] =
                quint64(quint8(p[0])) << 16 | quint64(quint8(p[n / 2])) << 8 | quint8(p[n - 1]);
        }
        const quint64 h = (key.words[0] ^ (key.words[1] * 0xC2B2AE3D27D4EB4Full) ^ key.length) *
                          0x9E3779B97F4A7C15ull;
        Set& set = m_sets[size_t(h >> 56) & (kSets - 1)];
        Entry* hit = set.ways[0].key.sameAs(key)   ? &set.ways[0]
                     : set.ways[1].key.sameAs(key) ? &set.ways[1]
                                                   : nullptr;
        if (!hit) {
            insert(set, key, p, kName, out);
            return;
        }
        if constexpr (kName) {
            if (!pooled(hit->text) && !NamePool::full()) // first seen as a value
                toPool(*hit, p);
        }
        out = QString(hit->text);
    }

    static constexpr size_t kSets = 256;
    struct Key {
        quint64 length = ~quint64(0);
        quint64 words[4] = {};
        // Without early exits: the words of a miss usually differ only in the last one. Texts
        // up to 16 bytes, most names, leave the last two words zero.
        bool sameAs(const Key& o) const
        {
            if (((length ^ o.length) | (words[0] ^ o.words[0]) | (words[1] ^ o.words[1])) != 0)
                return false;
            return length <= 16 || ((words[2] ^ o.words[2]) | (words[3] ^ o.words[3])) == 0;
        }
    };
    struct Entry {
        Key key;
        QString text;
    };
    struct Set {
        Entry ways[2];
    };

    static Q_NEVER_INLINE void uncached(const char* p, qsizetype n, QString& out)
    {
        if (n == 0)
            out.clear();
        else
            out = QString::fromUtf8(p, n);
    }

    static bool pooled(const QString& text) { return !text.data_ptr().isMutable(); }

    // Two ways per set, the newest first, so two hot texts that share a set both stay.
    static Q_NEVER_INLINE void insert(Set& set, const Key& key, const char* p, bool name,
                                      QString& out)
    {
        set.ways[1] = std::move(set.ways[0]);
        set.ways[0].key = key;
        const qsizetype n = qsizetype(key.length);
        if (!name || !NamePool::get(p, n, set.ways[0].text))
            set.ways[0].text = QString::fromUtf8(p, n);
        out = QString(set.ways[0].text);
    }

    static Q_NEVER_INLINE void toPool(Entry& entry, const char* p)
    {
        NamePool::get(p, qsizetype(entry.key.length), entry.text);
    }

    static quint64 load64(const char* p) { return qFromUnaligned<quint64>(p); }
    static quint32 load32(const char* p) { return qFromUnaligned<quint32>(p); }

    // Made with the cache, so a lookup never checks for it; the cache itself lives in
    // thread-local storage, which stays small.
    std::unique_ptr<Set[]> m_sets = std::make_unique<Set[]>(kSets);
    Count m_counts[kCounts];
};

} // namespace zb::amf::detail
