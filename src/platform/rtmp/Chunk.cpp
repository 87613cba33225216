/*
 * Turns an RTMP byte stream into messages and messages into chunks. On the way in, feed() buffers
 * bytes and runs readChunk() until a chunk is incomplete, a fault is found or a reset is asked
 * for; a finished message passes applyControl() before the handler sees it. On the way out,
 * write() compares each message with the last one on the same chunk stream and leaves out header
 * fields that repeat. Both directions keep state per chunk stream id and start with chunks of 128
 * bytes, so each side must change its chunk size at the same place in the stream.
 */
#include "platform/rtmp/Chunk.h"

namespace zb::rtmp {

namespace {

// In the 24-bit timestamp field this value means that the real one follows in 32 bits.
constexpr quint32 kExtendedMarker = 0xFFFFFF;
constexpr int kHeaderSize[4] = {11, 7, 3, 0}; // message header bytes of chunk types 0-3

quint32 be24(const char* p)
{
    return (quint32(quint8(p[0])) << 16) | (quint32(quint8(p[1])) << 8) | quint32(quint8(p[2]));
}
quint32 be32(const char* p)
{
    return (quint32(quint8(p[0])) << 24) | be24(p + 1);
}
// The message stream id is the one little-endian field in the header.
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
        // The low byte goes first: id 400 becomes 336, sent as 0x50 0x01, and is read back as 64 +
        // 80 + 256. 65599 is the largest id that fits.
        const quint32 id = csid - 64;
        const char b[3] = {char((fmt << 6) | 1), char(id & 0xFF), char(id >> 8)};
        out.append(b, 3);
    }
}

} // namespace

ChunkReader::ChunkReader(const Limits& limits) : m_limits(limits) {}

void ChunkReader::reset()
{
    // A handler calls this from inside feed(), which still works on the buffer and the chunk
    // streams; feed() clears them once its loop has ended.
    if (m_feeding) {
        m_resetRequested = true;
        return;
    }
    clear();
}

// Back to the state of a new connection, the error included; the limits and the handler stay.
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
    // The first fault is the one kept. The answer is false so that callers can return it directly.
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
    // False from readChunk() means either too few bytes or a fault; failed() tells them apart
    // after the loop.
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

// The header is read into a local copy, and m_pos moves only when the whole chunk is there. A
// chunk cut off by the end of the input is therefore parsed again from its first byte on the next
// feed().
bool ChunkReader::readChunk()
{
    const char* p = m_input.constData() + m_pos;
    const qsizetype avail = m_input.size() - m_pos;
    ChunkHeader h;
    if (!readBasicHeader(p, avail, h))
        return false;
    auto found = m_streams.find(h.csid);
    if (found == m_streams.end() && !admitStream(h))
        return false;
    // Stands in for a chunk stream not seen before, so that an incomplete first chunk leaves no
    // entry in the map.
    StreamState fresh;
    StreamState& st = found == m_streams.end() ? fresh : found->second;
    if (!readMessageHeader(p, avail, st, h))
        return false;

    if (st.received > 0 && h.fmt != 3)
        dropPartial(st); // the peer gave up on the message in progress; start over with this one
    // No payload yet means a new message. One of length 0 starts and is delivered within the same
    // chunk.
    const bool starting = st.received == 0;
    // Checked on the declared length, before waiting for the payload or reserving room for it.
    if (starting && qsizetype(h.length) > m_limits.maxMessageLength)
        return fail(QStringLiteral("message of %1 bytes over the limit of %2")
                        .arg(h.length)
                        .arg(m_limits.maxMessageLength));
    // A message of 300 bytes at chunk size 128 arrives as 128, 128 and 44. received stays below
    // length while a message is in progress, so the subtraction cannot wrap.
    const quint32 chunkBytes = qMin(m_chunkSize, h.length - st.received);
    if (avail < h.size + qsizetype(chunkBytes))
        return false;

    // The chunk is complete: commit its header.
    if (found == m_streams.end())
        found = m_streams.emplace(h.csid, StreamState{}).first;
    StreamState& s = found->second;
    if (starting)
        startMessage(s, h);
    if (m_buffered + chunkBytes > m_limits.maxBufferedBytes)
        return fail(QStringLiteral("more than %1 bytes of partial messages")
                        .arg(m_limits.maxBufferedBytes));
    s.partial.append(p + h.size, chunkBytes);
    s.received += chunkBytes;
    m_buffered += chunkBytes;
    m_pos += h.size + chunkBytes;

    if (s.received < s.length)
        return true;
    return deliver(s, h.csid);
}

bool ChunkReader::readBasicHeader(const char* p, qsizetype avail, ChunkHeader& h) const
{
    if (avail < 1)
        return false;
    h.fmt = quint8(p[0]) >> 6;
    h.csid = quint8(p[0]) & 0x3F;
    h.size = 1;
    // 0 and 1 are no ids themselves but say that one or two more bytes hold the id, counted from
    // 64.
    if (h.csid == 0) {
        if (avail < 2)
            return false;
        h.csid = 64 + quint8(p[1]);
        h.size = 2;
    } else if (h.csid == 1) {
        if (avail < 3)
            return false;
        h.csid = 64 + quint8(p[1]) + 256 * quint32(quint8(p[2]));
        h.size = 3;
    }
    // The message header too, before anything is decided about the chunk stream.
    return avail >= h.size + kHeaderSize[h.fmt];
}

// Chunk types 1 to 3 borrow fields from an earlier header, so a new chunk stream has to open with
// type 0. Entries stay until clear(), so the limit counts the distinct ids used since then.
bool ChunkReader::admitStream(const ChunkHeader& h)
{
    if (h.fmt != 0)
        return fail(QStringLiteral("chunk stream %1 starts without a full header").arg(h.csid));
    if (int(m_streams.size()) >= m_limits.maxChunkStreams)
        return fail(QStringLiteral("more than %1 chunk streams").arg(m_limits.maxChunkStreams));
    return true;
}

bool ChunkReader::readMessageHeader(const char* p, qsizetype avail, const StreamState& st,
                                    ChunkHeader& h) const
{
    // readBasicHeader() has already made sure that these bytes are there; only the extended field
    // needs another check.
    const char* m = p + h.size;
    h.length = st.length;
    h.type = st.type;
    h.streamId = st.streamId;
    // A type 3 chunk has no field of its own to hold the marker, so it inherits whether four
    // extended bytes follow.
    h.extended = st.extended;
    if (h.fmt <= 2) {
        h.field = be24(m);
        h.extended = h.field == kExtendedMarker;
    }
    if (h.fmt <= 1) {
        h.length = be24(m + 3);
        h.type = quint8(m[6]);
    }
    if (h.fmt == 0)
        h.streamId = le32(m + 7);
    h.size += kHeaderSize[h.fmt];
    if (h.extended) {
        if (avail < h.size + 4)
            return false;
        h.field = be32(p + h.size);
        h.size += 4;
    }
    return true;
}

// Only the payload goes. The header fields stay, since later chunks of types 1 to 3 still build on
// them.
void ChunkReader::dropPartial(StreamState& st)
{
    m_buffered -= st.partial.size();
    st.partial = QByteArray();
    st.received = 0;
}

// Runs once per message, on its first chunk. Type 0 leaves its timestamp as the delta too, so a
// type 3 start right after a message at 1000 lands on 2000.
void ChunkReader::startMessage(StreamState& s, const ChunkHeader& h)
{
    switch (h.fmt) {
    case 0:
        s.timestamp = h.field;
        s.delta = h.field;
        break;
    case 1:
    case 2:
        s.delta = h.field;
        s.timestamp += h.field;
        break;
    default:
        // Without the extended field a type 3 header carries no value, and h.field is just 0; the
        // stored delta is used instead.
        if (h.extended)
            s.delta = h.field;
        s.timestamp += s.delta;
        break;
    }
    s.length = h.length;
    s.type = h.type;
    s.streamId = h.streamId;
    s.extended = h.extended;
    s.haveHeader = true;
    // Capped at 64 KiB, so a large declared length costs no memory until its bytes arrive.
    s.partial.reserve(qMin<qsizetype>(h.length, 64 << 10));
}

bool ChunkReader::deliver(StreamState& s, quint32 csid)
{
    Message message;
    message.type = s.type;
    message.streamId = s.streamId;
    message.timestamp = s.timestamp;
    message.csid = csid;
    // The chunk stream is made ready for its next message before any handler runs, and m_buffered
    // again matches the partial payloads held.
    message.payload = std::move(s.partial);
    s.partial = QByteArray();
    m_buffered -= s.received;
    s.received = 0;

    // Comes before the handler, which thus sees the new chunk size already in force and gets no
    // control message that was refused.
    if (!applyControl(message))
        return false;
    if (m_handler)
        m_handler(message);
    return !failed();
}

bool ChunkReader::applyControl(const Message& message)
{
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
        // The payload names the chunk stream whose unfinished message is dropped; an unknown id is
        // ignored.
        auto aborted = m_streams.find(be32(message.payload.constData()));
        if (aborted != m_streams.end())
            dropPartial(aborted->second);
    }
    return true;
}

bool ChunkWriter::frame(quint8 type, quint32 streamId, quint32 timestamp, quint32 csid,
                        QByteArrayView payload, quint32 chunkSize, QByteArray& out)
{
    ChunkWriter fresh; // no earlier header: the first chunk carries all of its own
    fresh.setChunkSize(chunkSize);
    return fresh.write(type, streamId, timestamp, csid, payload, out);
}

// The values must be those of the block sent. Without this call the next write() on csid would
// count its delta from an older message than the peer does.
void ChunkWriter::noteFramed(quint8 type, quint32 streamId, quint32 timestamp, quint32 csid,
                             quint32 length)
{
    Last& last = m_last[csid];
    last.timestamp = timestamp;
    last.delta = timestamp; // what a full header leaves as the delta, as write() keeps it
    last.length = length;
    last.type = type;
    last.streamId = streamId;
    last.valid = true;
}

void ChunkWriter::reset()
{
    m_chunkSize = 128;
    m_last.clear();
}

bool ChunkWriter::write(const Message& message, QByteArray& out)
{
    return write(message.type, message.streamId, message.timestamp, message.csid, message.payload,
                 out);
}

bool ChunkWriter::write(quint8 type, quint32 streamId, quint32 timestamp, quint32 csid,
                        QByteArrayView payload, QByteArray& out)
{
    if (payload.size() > kMaxMessageLength)
        return false;
    // The first use of a chunk stream creates an entry that is not valid, which leads to a full
    // header. A payload refused above leaves no entry.
    Last& last = m_last[csid];
    const auto length = quint32(payload.size());
    int fmt = 0;
    quint32 field = timestamp;
    // A delta cannot be negative, so a timestamp that goes back, or another message stream, takes
    // a full header.
    if (last.valid && streamId == last.streamId && timestamp >= last.timestamp) {
        const quint32 delta = timestamp - last.timestamp;
        field = delta;
        // With equal length and type, messages at 1000, 1040 and 1080 go out as types 0, 2 and 3:
        // the delta of 40 first differs from the stored 1000, then repeats.
        if (length != last.length || type != last.type)
            fmt = 1;
        else if (delta != last.delta || delta >= kExtendedMarker)
            fmt = 2; // a type-3 start would leave the extended field's meaning to the peer
        else
            fmt = 3;
    }
    const bool extended = field >= kExtendedMarker;
    const int basic = basicHeaderSize(csid);
    const int ext = extended ? 4 : 0;
    // Rounds up: 300 bytes at chunk size 128 make 3 chunks. An empty payload still needs one to
    // carry the header.
    const quint32 chunks = length == 0 ? 1 : (length + m_chunkSize - 1) / m_chunkSize;
    out.reserve(out.size() + basic + kHeaderSize[fmt] + ext + length +
                (chunks - 1) * (basic + ext));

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
        // Repeated in each continuation, because ChunkReader expects it there once the message's
        // header had it.
        if (extended)
            putBe32(out, field);
    }

    last.timestamp = timestamp;
    // After a full header this is the timestamp itself, matching what startMessage() stores on the
    // reading side.
    last.delta = field;
    last.length = length;
    last.type = type;
    last.streamId = streamId;
    last.valid = true;
    return true;
}

} // namespace zb::rtmp
