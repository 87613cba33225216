#pragma once

#include "platform/amf/Utf8_p.h"

#include <cstring>

#include <QByteArray>
#include <QStringView>
#include <QtEndian>

namespace zb::amf::detail {

// Writes straight into a QByteArray's spare capacity: while a write is open a cursor marks the
// real end, so appending a byte is a store, not a call. Leaving the outermost write sets the
// array's size to the cursor, the one call into Qt per write.
class Sink {
public:
    explicit Sink(QByteArray& out) : m_out(out) {}
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    void enter()
    {
        if (m_depth++ == 0)
            open();
    }
    void leave()
    {
        if (--m_depth == 0)
            close();
    }

    qsizetype position() const { return m_p - m_begin; }
    void rewind(qsizetype pos) { m_p = m_begin + pos; }

    // Inline on the fast path; growing is rare and stays out of line.
    Q_ALWAYS_INLINE char* need(qsizetype n)
    {
        if (m_end - m_p < n)
            grow(n);
        return m_p;
    }
    void commit(char* p) { m_p = p; }
    // The end of the room need() made.
    char* limit() const { return m_end; }

    Q_ALWAYS_INLINE void put(char c)
    {
        need(1);
        *m_p++ = c;
    }
    Q_ALWAYS_INLINE void put16(quint16 v)
    {
        need(2);
        qToBigEndian(v, m_p);
        m_p += 2;
    }
    Q_ALWAYS_INLINE void put32(quint32 v)
    {
        need(4);
        qToBigEndian(v, m_p);
        m_p += 4;
    }
    Q_ALWAYS_INLINE void putDouble(double v)
    {
        need(8);
        qToBigEndian(v, m_p);
        m_p += 8;
    }
    void putBytes(const char* data, qsizetype n)
    {
        need(n);
        if (n > 0)
            std::memcpy(m_p, data, size_t(n));
        m_p += n;
    }
    // UTF-8 of s, whose length is utf8Length(s).
    void putUtf8(QStringView s, qsizetype length)
    {
        need(length);
        m_p = writeUtf8(m_p, s);
    }

private:
    static constexpr qsizetype kMinRoom = 256;

    // What resize() does to an unshared array within its capacity, without the call: Qt keeps
    // a byte past the capacity for the terminator.
    void close()
    {
        m_out.data_ptr().size = m_p - m_begin;
        *m_p = '\0';
    }
    Q_ALWAYS_INLINE void open()
    {
        // An unshared array with room, as a message's writes leave it.
        QArrayDataPointer<char>& d = m_out.data_ptr();
        if (Q_LIKELY(!d.needsDetach())) {
            const qsizetype room = d.freeSpaceAtEnd();
            if (Q_LIKELY(room >= kMinRoom)) {
                m_begin = d.data();
                m_p = m_begin + d.size;
                m_end = m_p + room;
                return;
            }
        }
        openSlow();
    }
    Q_NEVER_INLINE void openSlow()
    {
        const qsizetype used = m_out.size();
        if (m_out.capacity() - used < kMinRoom)
            m_out.reserve(used + kMinRoom + used / 2);
        attach(used);
    }
    // The bytes past the size are allocated but outside it: a resize within the capacity of an
    // unshared array keeps them, and a reallocation keeps only the size, hence the resize to
    // the cursor before growing.
    void attach(qsizetype used)
    {
        m_begin = m_out.data(); // detaches a shared array
        m_p = m_begin + used;
        m_end = m_p + m_out.data_ptr().freeSpaceAtEnd();
    }
    Q_NEVER_INLINE void grow(qsizetype n)
    {
        const qsizetype used = m_p - m_begin;
        m_out.resize(used);
        m_out.reserve(qMax(used + n, m_out.capacity() * 2));
        attach(used);
    }

    QByteArray& m_out;
    char* m_begin = nullptr;
    char* m_p = nullptr;
    char* m_end = nullptr;
    int m_depth = 0;
};

// RAII for Sink::enter/leave around every public write.
class SinkScope {
public:
    explicit SinkScope(Sink& sink) : m_sink(sink) { m_sink.enter(); }
    ~SinkScope() { m_sink.leave(); }
    SinkScope(const SinkScope&) = delete;
    SinkScope& operator=(const SinkScope&) = delete;

private:
    Sink& m_sink;
};

} // namespace zb::amf::detail
