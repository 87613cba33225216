#pragma once

#include "platform/amf/NamePool_p.h"
#include "platform/amf/Utf8_p.h"

#include <memory>
#include <utility>

#include <QByteArray>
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
    Q_ALWAYS_INLINE void get(const char* p, qsizetype n, QString& out)
    {
        if (quint64(n - 1) >= quint64(kMaxLength)) { // empty, or too long to keep
            uncached(p, n, out);
            return;
        }
        Entry& e = entry(p, n);
        if (Q_UNLIKELY(e.text.isNull()))
            makeText(e, p);
        out = QString(e.text);
    }

    // The same for a member or class name: cached ones come from the name pool while it has
    // room, so they cost no reference count either.
    Q_ALWAYS_INLINE void name(const char* p, qsizetype n, QString& out)
    {
        if (quint64(n - 1) >= quint64(kMaxLength)) {
            uncached(p, n, out);
            return;
        }
        out = cachedName(p, n);
    }
    // The same for 0 < n <= kMaxLength, as the cache's own text: valid until the next lookup.
    Q_ALWAYS_INLINE const QString& cachedName(const char* p, qsizetype n)
    {
        Entry& e = entry(p, n);
        // Made here first, or first made for a value.
        if (Q_UNLIKELY(e.text.isNull() || (e.text.data_ptr().isMutable() && !NamePool::full())))
            makeName(e, p);
        return e.text;
    }

    // The bytes themselves, shared, when writing the text as UTF-8 again gives them back (see
    // isVerbatimUtf8()); false otherwise, and out is untouched.
    Q_ALWAYS_INLINE bool bytes(const char* p, qsizetype n, QByteArray& out)
    {
        if (quint64(n - 1) >= quint64(kMaxLength))
            return uncachedBytes(p, n, out);
        Entry& e = entry(p, n);
        if (Q_UNLIKELY(e.bytes.isNull() && !e.notVerbatim))
            makeBytes(e, p);
        if (e.notVerbatim)
            return false;
        out = QByteArray(e.bytes);
        return true;
    }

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
    static constexpr size_t kSets = 256;
    static constexpr size_t kDefaultMembers = 8;
    static constexpr size_t kMaxMemberHint = 64;
    static constexpr size_t kCounts = 64;

    struct Key {
        quint64 length = ~quint64(0);
        quint64 words[4] = {};
    };
    // The text and the bytes are made when first asked for.
    struct Entry {
        Key key;
        QString text;
        QByteArray bytes;
        bool notVerbatim = false;
    };
    struct Set {
        Entry ways[2];
    };
    struct Count {
        const QChar* text = nullptr;
        quint32 count = 0;
    };

    // The entry of the n bytes at p, 0 < n <= kMaxLength.
    Q_ALWAYS_INLINE Entry& entry(const char* p, qsizetype n)
    {
        // Four overlapping loads hold every byte of a text up to 32 bytes, so with the length
        // they are the whole key: comparing them is comparing the texts. Up to 16 bytes, the
        // last two words are neither made nor compared.
        quint64 w0, w1 = 0, w2 = 0, w3 = 0;
        if (n >= 8) {
            w0 = load64(p);
            w1 = load64(p + n - 8);
            if (n > 16) {
                w2 = load64(p + 8);
                w3 = load64(p + n - 16);
            }
        } else if (n >= 4) {
            w0 = quint64(load32(p)) << 32 | load32(p + n - 4);
        } else {
            w0 = quint64(quint8(p[0])) << 16 | quint64(quint8(p[n / 2])) << 8 | quint8(p[n - 1]);
        }
        const quint64 length = quint64(n);
        const quint64 h = (w0 ^ (w1 * 0xC2B2AE3D27D4EB4Full) ^ length) * 0x9E3779B97F4A7C15ull;
        Set& set = m_sets[size_t(h >> 56) & (kSets - 1)];
        const auto same = [&](const Key& k) {
            if (((k.length ^ length) | (k.words[0] ^ w0) | (k.words[1] ^ w1)) != 0)
                return false;
            return length <= 16 || ((k.words[2] ^ w2) | (k.words[3] ^ w3)) == 0;
        };
        if (same(set.ways[0].key))
            return set.ways[0];
        if (same(set.ways[1].key))
            return set.ways[1];
        return insert(set, Key{length, {w0, w1, w2, w3}});
    }

    static size_t slotOf(const QString& s)
    {
        return (quintptr(s.constData()) >> 4 ^ quintptr(s.size())) & (kCounts - 1);
    }

    static Q_NEVER_INLINE void uncached(const char* p, qsizetype n, QString& out)
    {
        if (n == 0)
            out.clear();
        else
            out = QString::fromUtf8(p, n);
    }

    static Q_NEVER_INLINE bool uncachedBytes(const char* p, qsizetype n, QByteArray& out)
    {
        if (n == 0 || !isVerbatimUtf8(p, n))
            return false;
        out = QByteArray(p, n);
        return true;
    }

    // Two ways per set, the newest first, so two hot texts that share a set both stay.
    static Q_NEVER_INLINE Entry& insert(Set& set, const Key& key)
    {
        set.ways[1] = std::move(set.ways[0]);
        set.ways[0] = Entry{key, {}, {}, false};
        return set.ways[0];
    }

    static Q_NEVER_INLINE void makeText(Entry& e, const char* p)
    {
        e.text = QString::fromUtf8(p, qsizetype(e.key.length));
    }

    static Q_NEVER_INLINE void makeName(Entry& e, const char* p)
    {
        if (!NamePool::get(p, qsizetype(e.key.length), e.text) && e.text.isNull())
            e.text = QString::fromUtf8(p, qsizetype(e.key.length));
    }

    static Q_NEVER_INLINE void makeBytes(Entry& e, const char* p)
    {
        const qsizetype n = qsizetype(e.key.length);
        if (isVerbatimUtf8(p, n))
            e.bytes = QByteArray(p, n);
        else
            e.notVerbatim = true;
    }

    static quint64 load64(const char* p) { return qFromUnaligned<quint64>(p); }
    static quint32 load32(const char* p) { return qFromUnaligned<quint32>(p); }

    // Made with the cache, so a lookup never checks for it; the cache itself lives in
    // thread-local storage, which stays small.
    std::unique_ptr<Set[]> m_sets = std::make_unique<Set[]>(kSets);
    Count m_counts[kCounts];
};

} // namespace zb::amf::detail
