#include "platform/rtmp/Chunk.h"

namespace zb::rtmp {

namespace {

constexpr quint32 kExtendedMarker = 0xFFFFFF;

quint32 be24(const char* p)
{
    return (quint32(quint8(p[0])) << 16) | (quint32(quint8(p[1])) << 8) | quint32(quint8(p[2]));
}
quint32 be32(const char* p)
{
    return (quint32(quint8(p[0])) << 24) | be24(p + 1);
}
quint32 le32(const char* p)
{
    return quint32(quint8(p[0])) | (quint32(quint8(p[1])) << 8) | (quint32(quint8(p[2])) << 16) |
           (quint32(quint8(p[3])) << 24);
}
void putBe24(QByteArray& out, quint32 v)
{
    const char b[3] = {char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 3);
}
void putBe32(QByteArray& out, quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}
void putLe32(QByteArray& out, quint32 v)
{
    const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    out.append(b, 4);
}
int basicHeaderSize(quint32 csid)
{
    return csid < 64 ? 1 : csid < 320 ? 2 : 3;
}
void putBasicHeader(QByteArray& out, int fmt, quint32 csid)
{
    if (csid < 64) {
        out.append(char((fmt << 6) | csid));
    } else if (csid < 320) {
        const char b[2] = {char(fmt << 6), char(csid - 64)};
        out.append(b, 2);
    } else {
        const quint32 id = csid - 64;
        const char b[3] = {char((fmt << 6) | 1), char(id & 0xFF), char(id >> 8)};
        out.append(b, 3);
    }
}

} // namespace

ChunkReader::ChunkReader(const Limits& limits) : m_limits(limits) {}

void ChunkReader::reset()
{
    if (m_feeding) {
        m_resetRequested = true;
        return;
    }
    clear();
}

void ChunkReader::clear()
{
    m_resetRequested = false;
    m_input.clear();
    m_pos = 0;
    m_chunkSize = 128;
    m_buffered = 0;
    m_streams.clear();
    m_error.clear();
}

bool ChunkReader::fail(QString why)
{
    if (m_error.isEmpty())
        m_error = std::move(why);
    return false;
}

bool ChunkReader::feed(QByteArrayView bytes)
{
    if (failed())
        return false;
    m_input.append(bytes);
    m_feeding = true;
    while (!m_resetRequested && readChunk()) {
    }
    m_feeding = false;
    if (m_resetRequested) {
        clear();
        return true;
    }
    if (failed()) {
        m_input.clear();
        m_pos = 0;
        return false;
    }
    // What is left is less than one chunk.
    m_input.remove(0, m_pos);
    m_pos = 0;
    return true;
}

bool ChunkReader::readChunk()
{
    const char* p = m_input.constData() + m_pos;
    const qsizetype avail = m_input.size() - m_pos;
    if (avail < 1)
        return false;
    const int fmt = quint8(p[0]) >> 6;
    quint32 csid = quint8(p[0]) & 0x3F;
    qsizetype at = 1;
    if (csid == 0) {
        if (avail < 2)
            return false;
        csid = 64 + quint8(p[1]);
        at = 2;
    } else if (csid == 1) {
        if (avail < 3)
            return false;
        csid = 64 + quint8(p[1]) + 256 * quint32(quint8(p[2]));
        at = 3;
    }
    static constexpr int kHeaderSize[4] = {11, 7, 3, 0};
    if (avail < at + kHeaderSize[fmt])
        return false;

    auto found = m_streams.find(csid);
    if (found == m_streams.end()) {
        if (fmt != 0)
            return fail(QStringLiteral("chunk stream %1 starts without a full header").arg(csid));
        if (int(m_streams.size()) >= m_limits.maxChunkStreams)
            return fail(QStringLiteral("more than %1 chunk streams").arg(m_limits.maxChunkStreams));
    }
    StreamState fresh;
    StreamState& st = found == m_streams.end() ? fresh : found->second;

    const char* h = p + at;
    quint32 field = 0;
    quint32 length = st.length;
    quint8 type = st.type;
    quint32 streamId = st.streamId;
    bool extended = st.extended;
    if (fmt <= 2) {
        field = be24(h);
        extended = field == kExtendedMarker;
    }
    if (fmt <= 1) {
        length = be24(h + 3);
        type = quint8(h[6]);
    }
    if (fmt == 0)
        streamId = le32(h + 7);
    at += kHeaderSize[fmt];
    if (extended) {
        if (avail < at + 4)
            return false;
        field = be32(p + at);
        at += 4;
    }

    const bool continuing = st.received > 0;
    if (continuing && fmt != 3) {
        // The peer gave up on the message in progress; start over with this one.
        m_buffered -= st.partial.size();
        st.partial = QByteArray();
        st.received = 0;
    }
    const bool starting = st.received == 0;
    if (starting && qsizetype(length) > m_limits.maxMessageLength)
        return fail(QStringLiteral("message of %1 bytes over the limit of %2")
                        .arg(length)
                        .arg(m_limits.maxMessageLength));

    const quint32 chunkBytes = qMin(m_chunkSize, length - (starting ? 0 : st.received));
    if (avail < at + qsizetype(chunkBytes))
        return false;

    // The chunk is complete: commit its header.
    if (found == m_streams.end())
        found = m_streams.emplace(csid, StreamState{}).first;
    StreamState& s = found->second;
    if (starting) {
        switch (fmt) {
        case 0:
            s.timestamp = field;
            s.delta = field;
            break;
        case 1:
        case 2:
            s.delta = field;
            s.timestamp += field;
            break;
        default:
            if (extended)
                s.delta = field;
            s.timestamp += s.delta;
            break;
        }
        s.length = length;
        s.type = type;
        s.streamId = streamId;
        s.extended = extended;
        s.haveHeader = true;
        s.partial.reserve(qMin<qsizetype>(length, 64 << 10));
    }
    if (m_buffered + chunkBytes > m_limits.maxBufferedBytes)
        return fail(QStringLiteral("more than %1 bytes of partial messages").arg(m_limits.maxBufferedBytes));
    s.partial.append(p + at, chunkBytes);
    s.received += chunkBytes;
    m_buffered += chunkBytes;
    m_pos += at + chunkBytes;

    if (s.received < s.length)
        return true;

    Message message;
    message.type = s.type;
    message.streamId = s.streamId;
    message.timestamp = s.timestamp;
    message.csid = csid;
    message.payload = std::move(s.partial);
    s.partial = QByteArray();
    m_buffered -= s.received;
    s.received = 0;

    if (message.type == SetChunkSize) {
        if (message.payload.size() < 4)
            return fail(QStringLiteral("short Set Chunk Size"));
        const quint32 size = be32(message.payload.constData());
        if (size == 0 || (size & 0x80000000u) || size > m_limits.maxChunkSize)
            return fail(QStringLiteral("bad chunk size %1").arg(size));
        m_chunkSize = size;
    } else if (message.type == Abort) {
        if (message.payload.size() < 4)
            return fail(QStringLiteral("short Abort"));
        auto aborted = m_streams.find(be32(message.payload.constData()));
        if (aborted != m_streams.end()) {
            m_buffered -= aborted->second.partial.size();
            aborted->second.partial = QByteArray();
            aborted->second.received = 0;
        }
    }
    if (m_handler)
        m_handler(message);
    return !failed();
}

void ChunkWriter::reset()
{
    m_chunkSize = 128;
    m_last.clear();
}

bool ChunkWriter::write(const Message& message, QByteArray& out)
{
    return write(message.type, message.streamId, message.timestamp, message.csid, message.payload, out);
}

bool ChunkWriter::write(quint8 type, quint32 streamId, quint32 timestamp, quint32 csid, QByteArrayView payload,
                        QByteArray& out)
{
    if (payload.size() > kMaxMessageLength)
        return false;
    Last& last = m_last[csid];
    const auto length = quint32(payload.size());
    int fmt = 0;
    quint32 field = timestamp;
    if (last.valid && streamId == last.streamId && timestamp >= last.timestamp) {
        const quint32 delta = timestamp - last.timestamp;
        field = delta;
        if (length != last.length || type != last.type)
            fmt = 1;
        else if (delta != last.delta || delta >= kExtendedMarker)
            fmt = 2;  // a type-3 start would leave the extended field's meaning to the peer
        else
            fmt = 3;
    }
    const bool extended = field >= kExtendedMarker;
    const int basic = basicHeaderSize(csid);
    static constexpr int kHeaderSize[4] = {11, 7, 3, 0};
    const int ext = extended ? 4 : 0;
    const quint32 chunks = length == 0 ? 1 : (length + m_chunkSize - 1) / m_chunkSize;
    out.reserve(out.size() + basic + kHeaderSize[fmt] + ext + length + (chunks - 1) * (basic + ext));

    putBasicHeader(out, fmt, csid);
    if (fmt <= 2)
        putBe24(out, extended ? kExtendedMarker : field);
    if (fmt <= 1) {
        putBe24(out, length);
        out.append(char(type));
    }
    if (fmt == 0)
        putLe32(out, streamId);
    if (extended)
        putBe32(out, field);

    quint32 sent = 0;
    while (true) {
        const quint32 n = qMin(m_chunkSize, length - sent);
        out.append(payload.data() + sent, n);
        sent += n;
        if (sent >= length)
            break;
        putBasicHeader(out, 3, csid);
        if (extended)
            putBe32(out, field);
    }

    last.timestamp = timestamp;
    last.delta = field;
    last.length = length;
    last.type = type;
    last.streamId = streamId;
    last.valid = true;
    return true;
}

} // namespace zb::rtmp
