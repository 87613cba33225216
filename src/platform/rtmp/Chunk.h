#pragma once

#include "platform/amf/Result.h"

#include <functional>
#include <unordered_map>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace zb::rtmp {

// Message type ids.
enum MessageType : quint8 {
    SetChunkSize = 1,
    Abort = 2,
    Acknowledgement = 3,
    UserControl = 4,
    WindowAckSize = 5,
    SetPeerBandwidth = 6,
    Audio = 8,
    Video = 9,
    DataAmf3 = 15,
    SharedObjectAmf3 = 16,
    CommandAmf3 = 17,
    DataAmf0 = 18,
    SharedObjectAmf0 = 19,
    CommandAmf0 = 20,
    Aggregate = 22,
};

// Chunk stream ids we send on.
enum ChunkStream : quint32 {
    ControlStream = 2,
    CommandStream = 3,
    StreamCommandStream = 5,
    AudioStream = 6,
    VideoStream = 7,
    DataStream = 8,
};

struct Message {
    quint8 type = 0;
    quint32 streamId = 0;
    quint32 timestamp = 0;
    quint32 csid = CommandStream;
    QByteArray payload;
};

// What one connection accepts from its peer; every one is a setting.
struct Limits {
    qsizetype maxMessageLength = 8 << 20;  // one message's declared length
    int maxChunkStreams = 64;              // chunk streams with state at once
    qsizetype maxBufferedBytes = 32 << 20; // partial messages held across all chunk streams
    quint32 maxChunkSize = 0xFFFFFF;       // largest chunk size the peer may set
    qint64 connectTimeoutMs = 10000;       // from the socket to an answered connect
    qint64 lingerMs = 5000;                // a closed connection's unsent bytes get this long
    int maxStreams = 64;                   // server role: streams one connection holds at once
    int maxSharedObjects = 256;            // server role: shared objects one connection may use
    qsizetype maxQueuedBytes = 8 << 20; // unsent bytes before a publisher or player misses frames
    amf::Limits amf;
};

// Reassembles messages from chunks. Set Chunk Size and Abort act inside the reader, since they
// change how the very next chunk is read; they are passed on as well.
class ChunkReader {
public:
    using Handler = std::function<void(Message&)>;

    explicit ChunkReader(const Limits& limits = {});
    void setLimits(const Limits& limits) { m_limits = limits; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    // False once the peer broke the protocol or a limit; error() says how. Messages completed
    // before the fault were delivered.
    bool feed(QByteArrayView bytes);
    // Forgets all state. Called from a message handler, it stops the feed in progress: the
    // rest of those bytes belonged to the old connection.
    void reset();

    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    quint32 chunkSize() const { return m_chunkSize; }
    int chunkStreamCount() const { return int(m_streams.size()); }
    // Bytes of partial messages held right now.
    qsizetype bufferedBytes() const { return m_buffered; }

private:
    struct StreamState {
        quint32 timestamp = 0;
        quint32 delta = 0;
        quint32 length = 0;
        quint32 streamId = 0;
        quint8 type = 0;
        bool extended = false;
        bool haveHeader = false;
        QByteArray partial;
        quint32 received = 0; // payload bytes of the message in progress
    };
    // One chunk's header, read against its chunk stream's state.
    struct ChunkHeader {
        int fmt = 0;
        quint32 csid = 0;
        qsizetype size = 0; // bytes read so far: basic header, message header, extended field
        quint32 field = 0;  // the timestamp (type 0) or its delta
        quint32 length = 0;
        quint32 streamId = 0;
        quint8 type = 0;
        bool extended = false;
    };
    // Parses one chunk at m_pos; returns false when more bytes are needed or on error.
    bool readChunk();
    // Its steps. The readers answer false while the header is not all there yet.
    bool readBasicHeader(const char* p, qsizetype avail, ChunkHeader& h) const;
    bool admitStream(const ChunkHeader& h);
    bool readMessageHeader(const char* p, qsizetype avail, const StreamState& st,
                           ChunkHeader& h) const;
    void dropPartial(StreamState& st);
    void startMessage(StreamState& s, const ChunkHeader& h);
    bool deliver(StreamState& s, quint32 csid);
    bool applyControl(const Message& message);
    bool fail(QString why);
    void clear();

    Limits m_limits;
    bool m_feeding = false;
    bool m_resetRequested = false;
    Handler m_handler;
    QByteArray m_input;
    qsizetype m_pos = 0;
    quint32 m_chunkSize = 128;
    qsizetype m_buffered = 0;
    std::unordered_map<quint32, StreamState> m_streams;
    QString m_error;
};

// Splits messages into chunks with the shortest header each allows. One message becomes one
// contiguous block of bytes, sized before it is filled.
class ChunkWriter {
public:
    void setChunkSize(quint32 size) { m_chunkSize = size; }
    quint32 chunkSize() const { return m_chunkSize; }
    void reset();

    // Appends the chunks of the message to out. A payload over the 24-bit length field
    // (kMaxMessageLength) cannot be framed: nothing is written and the answer is false.
    static constexpr qsizetype kMaxMessageLength = 0xFFFFFF;
    bool write(const Message& message, QByteArray& out);
    bool write(quint8 type, quint32 streamId, quint32 timestamp, quint32 csid,
               QByteArrayView payload, QByteArray& out);

    // The chunks of one message that lean on no earlier header: a full header, then the
    // continuations. One such block can go to every connection with that chunk size.
    static bool frame(quint8 type, quint32 streamId, quint32 timestamp, quint32 csid,
                      QByteArrayView payload, quint32 chunkSize, QByteArray& out);
    // A block framed that way went out on csid: later headers there are relative to it.
    void noteFramed(quint8 type, quint32 streamId, quint32 timestamp, quint32 csid, quint32 length);

private:
    struct Last {
        quint32 timestamp = 0;
        quint32 delta = 0;
        quint32 length = 0;
        quint32 streamId = 0;
        quint8 type = 0;
        bool valid = false;
    };
    quint32 m_chunkSize = 128;
    std::unordered_map<quint32, Last> m_last;
};

} // namespace zb::rtmp
