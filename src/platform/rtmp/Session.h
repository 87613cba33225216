#pragma once

#include "platform/rtmp/Chunk.h"

#include <functional>

#include <QByteArray>
#include <QByteArrayView>

namespace zb::rtmp {

// User control event types.
enum UserControlEvent : quint16 {
    StreamBegin = 0,
    StreamEof = 1,
    StreamDry = 2,
    SetBufferLength = 3,
    StreamIsRecorded = 4,
    PingRequest = 6,
    PingResponse = 7,
};

// One side of an RTMP conversation after the handshake, without a socket: bytes in, messages
// out; messages in, bytes out. It answers the protocol's own housekeeping (acknowledgements,
// pings, chunk size) and passes everything else up.
class Session {
public:
    using Writer = std::function<void(QByteArrayView)>;
    using Handler = std::function<void(Message&)>;

    explicit Session(const Limits& limits = {});

    void setWriter(Writer writer) { m_writer = std::move(writer); }
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    void setLimits(const Limits& limits);
    const Limits& limits() const { return m_limits; }

    // False once the peer broke the protocol or a limit (see error()).
    bool feed(QByteArrayView bytes);
    bool failed() const { return m_reader.failed(); }
    QString error() const { return m_reader.error(); }
    void reset();

    // One write per message; false (and nothing written) for a payload too long to frame.
    bool send(quint8 type, quint32 streamId, quint32 timestamp, quint32 csid,
              QByteArrayView payload);
    bool send(const Message& m) { return send(m.type, m.streamId, m.timestamp, m.csid, m.payload); }
    // A message already framed by ChunkWriter::frame at this session's chunk size; the block
    // itself goes to the shared writer (unless none is set), so several sessions can hold it.
    void sendFramed(const QByteArray& chunks, quint8 type, quint32 streamId, quint32 timestamp,
                    quint32 csid, quint32 length);
    void setSharedWriter(std::function<void(const QByteArray&)> writer)
    {
        m_sharedWriter = std::move(writer);
    }

    // Tells the peer and switches our outgoing chunk size.
    void setChunkSize(quint32 size);
    void sendWindowAckSize(quint32 size);
    void sendPeerBandwidth(quint32 size, quint8 limitType);
    void sendUserControl(quint16 event, quint32 value, quint32 extra = 0, bool hasExtra = false);

    quint32 inChunkSize() const { return m_reader.chunkSize(); }
    quint32 outChunkSize() const { return m_writer_.chunkSize(); }
    quint32 ackWindow() const { return m_ackWindow; }
    quint64 bytesIn() const { return m_bytesIn; }
    quint64 bytesOut() const { return m_bytesOut; }
    quint32 peerAcknowledged() const { return m_peerAck; }
    quint32 peerBandwidth() const { return m_peerBandwidth; }

private:
    void onMessage(Message& m);
    void flush();

    Limits m_limits;
    ChunkReader m_reader;
    ChunkWriter m_writer_;
    Writer m_writer;
    std::function<void(const QByteArray&)> m_sharedWriter;
    Handler m_handler;
    QByteArray m_out;
    quint32 m_ackWindow = 0; // 0: the peer asked for no acknowledgements
    quint64 m_bytesIn = 0;
    quint64 m_lastAckAt = 0;
    quint64 m_bytesOut = 0;
    quint32 m_peerAck = 0;
    quint32 m_peerBandwidth = 0;
};

} // namespace zb::rtmp
