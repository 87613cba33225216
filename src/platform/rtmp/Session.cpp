/*
 * Turns received bytes into messages and outgoing messages into chunked bytes. feed runs the chunk
 * reader, which calls onMessage for what it completes; that updates the session's state, answers
 * pings and bandwidth requests, then hands the message to the handler. Outgoing messages are
 * framed into m_out by send and leave through flush, while sendFramed bypasses that buffer. The
 * byte counters cover one connection, so reset clears them together with the state of both chunk
 * directions but keeps limits, writers and handler.
 */
#include "platform/rtmp/Session.h"

namespace zb::rtmp {

namespace {
quint32 be32(const char* p)
{
    return (quint32(quint8(p[0])) << 24) | (quint32(quint8(p[1])) << 16) |
           (quint32(quint8(p[2])) << 8) | quint32(quint8(p[3]));
}
void putBe32(char* p, quint32 v)
{
    p[0] = char(v >> 24);
    p[1] = char(v >> 16);
    p[2] = char(v >> 8);
    p[3] = char(v);
}
} // namespace

Session::Session(const Limits& limits) : m_limits(limits), m_reader(limits)
{
    // The lambda holds this, so the session has to stay at one address while its reader is in use.
    m_reader.setHandler([this](Message& m) { onMessage(m); });
}

void Session::setLimits(const Limits& limits)
{
    m_limits = limits;
    m_reader.setLimits(limits);
}

void Session::reset()
{
    m_reader.reset();
    m_writer_.reset();
    m_out.clear();
    m_ackWindow = 0;
    m_bytesIn = m_lastAckAt = m_bytesOut = 0;
    m_peerAck = m_peerBandwidth = 0;
}

bool Session::feed(QByteArrayView bytes)
{
    m_bytesIn += quint64(bytes.size());
    const bool ok = m_reader.feed(bytes);
    // At most one acknowledgement goes out per feed. With a window of 1000, two feeds of 600 bytes
    // send one after the second, carrying 1200, and the next is due at 2200.
    if (ok && m_ackWindow > 0 && m_bytesIn - m_lastAckAt >= m_ackWindow) {
        m_lastAckAt = m_bytesIn;
        char b[4];
        putBe32(b, quint32(m_bytesIn)); // the sequence number wraps at 2^32
        send(Acknowledgement, 0, 0, ControlStream, QByteArrayView(b, 4));
    }
    return ok;
}

void Session::onMessage(Message& m)
{
    const char* p = m.payload.constData();
    const qsizetype n = m.payload.size();
    switch (m.type) {
    case Acknowledgement:
        if (n >= 4)
            m_peerAck = be32(p);
        break;
    case WindowAckSize:
        if (n >= 4)
            m_ackWindow = be32(p);
        break;
    case SetPeerBandwidth:
        if (n >= 4) {
            const quint32 size = be32(p);
            // Answers only a changed size, so a peer repeating its request gets no second reply.
            if (size != m_peerBandwidth) {
                m_peerBandwidth = size;
                sendWindowAckSize(size);
            }
        }
        break;
    case UserControl:
        if (n >= 6 && ((quint8(p[0]) << 8) | quint8(p[1])) == PingRequest)
            sendUserControl(PingResponse, be32(p + 2));
        break;
    default:
        break;
    }
    // Control messages handled above go up as well, after the state they change is updated.
    if (m_handler)
        m_handler(m);
}

void Session::flush()
{
    m_bytesOut += quint64(m_out.size());
    // The writer gets a view of m_out, which is valid only during this call.
    if (m_writer)
        m_writer(m_out);
    m_out.clear(); // keeps its capacity for the next message
}

bool Session::send(quint8 type, quint32 streamId, quint32 timestamp, quint32 csid,
                   QByteArrayView payload)
{
    if (!m_writer_.write(type, streamId, timestamp, csid, payload, m_out))
        return false;
    flush();
    return true;
}

void Session::sendFramed(const QByteArray& chunks, quint8 type, quint32 streamId, quint32 timestamp,
                         quint32 csid, quint32 length)
{
    // These bytes did not pass through m_writer_, so it is told their header fields; later chunk
    // headers may depend on the previous message.
    m_writer_.noteFramed(type, streamId, timestamp, csid, length);
    m_bytesOut += quint64(chunks.size());
    if (m_sharedWriter)
        m_sharedWriter(chunks);
    else if (m_writer)
        m_writer(chunks);
}

void Session::setChunkSize(quint32 size)
{
    size = qBound<quint32>(1, size, 0x7FFFFFFF);
    char b[4];
    putBe32(b, size);
    // The announcement must still be framed at the old size, because the peer switches only after
    // reading it.
    send(SetChunkSize, 0, 0, ControlStream, QByteArrayView(b, 4));
    m_writer_.setChunkSize(size);
}

void Session::sendWindowAckSize(quint32 size)
{
    char b[4];
    putBe32(b, size);
    send(WindowAckSize, 0, 0, ControlStream, QByteArrayView(b, 4));
}

void Session::sendPeerBandwidth(quint32 size, quint8 limitType)
{
    char b[5];
    putBe32(b, size);
    b[4] = char(limitType);
    send(SetPeerBandwidth, 0, 0, ControlStream, QByteArrayView(b, 5));
}

void Session::sendUserControl(quint16 event, quint32 value, quint32 extra, bool hasExtra)
{
    char b[10];
    b[0] = char(event >> 8);
    b[1] = char(event);
    putBe32(b + 2, value);
    if (hasExtra)
        putBe32(b + 6, extra);
    send(UserControl, 0, 0, ControlStream, QByteArrayView(b, hasExtra ? 10 : 6));
}

} // namespace zb::rtmp
