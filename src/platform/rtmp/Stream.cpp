/*
 * Carries one message stream over a connection, in both directions. Publish and play wait in
 * m_waiting until created supplies the id, then send their commands. Outgoing media passes
 * mayQueue, which drops frames on a backlog, and then sentMedia, which with checkBuffer compares
 * the session's byte count with the socket's unsent bytes to report a full or empty buffer.
 * Incoming messages become signals and client method calls, and aggregates are first split into
 * their parts. close stops further sending and removes the stream from the connection.
 */
#include "platform/rtmp/Stream.h"

#include "platform/rtmp/Connection.h"

#include <QPointer>

namespace zb::rtmp {

using amf::Value;

Stream::Stream(Connection* connection) : QObject(nullptr), m_connection(connection) {}

void Stream::created(quint32 id)
{
    m_id = id;
    // The id is already set, so a publish or play called from a directly connected slot runs at
    // once, ahead of the calls that were waiting.
    emit ready(id);
    // Moved out first, so m_waiting may change while the operations run.
    auto waiting = std::move(m_waiting);
    for (auto& op : waiting)
        op();
}

void Stream::whenReady(std::function<void()> op)
{
    if (m_closed)
        return;
    if (m_id)
        op();
    else
        m_waiting.push_back(std::move(op));
}

void Stream::publish(const QString& name, const QString& type)
{
    whenReady([this, name, type] {
        m_publishing = true;
        Command command;
        command.name = QStringLiteral("publish");
        command.args = {name, type};
        m_connection->sendCommand(m_id, command, StreamCommandStream);
    });
}

void Stream::play(const QString& name, double start)
{
    whenReady([this, name, start] {
        Command command;
        command.name = QStringLiteral("play");
        command.args = {name, start};
        m_connection->sendCommand(m_id, command, StreamCommandStream);
        // m_bufferMs is read when the command goes out, so a buffer time set while waiting for the
        // id is sent here.
        m_connection->session().sendUserControl(SetBufferLength, m_id, m_bufferMs, true);
    });
}

void Stream::setBufferTime(quint32 ms)
{
    m_bufferMs = ms;
    if (m_id && !m_closed && m_connection->isConnected())
        m_connection->session().sendUserControl(SetBufferLength, m_id, ms, true);
}

void Stream::close()
{
    if (m_closed)
        return;
    // Set before anything is sent, so a repeated call returns early and the send methods refuse
    // further media.
    m_closed = true;
    m_waiting.clear();
    if (m_id && m_connection->isConnected()) {
        Command closing;
        closing.name = QStringLiteral("closeStream");
        m_connection->sendCommand(m_id, closing, StreamCommandStream);
        Command deleting;
        deleting.name = QStringLiteral("deleteStream");
        deleting.args = {double(m_id)};
        // closeStream travels on the stream itself, but deleteStream goes to stream 0 and names
        // the id as its argument. A stream that never got an id sends neither.
        m_connection->sendCommand(0, deleting);
    }
    m_connection->removeStream(this);
}

bool Stream::mayQueue(quint8 type, QByteArrayView tagBody)
{
    // Codec configurations pass even over the limit, because the frames after them cannot be
    // decoded without them.
    if (type == Video ? isAvcSequenceHeader(tagBody) : isAacSequenceHeader(tagBody))
        return true;
    const QTcpSocket* socket = m_connection->socket();
    if (socket && socket->bytesToWrite() > m_connection->limits().maxQueuedBytes) {
        // A dropped audio message sets this too. Once the backlog is back at or below the limit,
        // audio resumes immediately, while video waits for a keyframe since its other frames build
        // on earlier ones.
        m_waitKeyframe = true;
        return false;
    }
    if (m_waitKeyframe && type == Video) {
        if (!isVideoKeyframe(tagBody))
            return false;
        m_waitKeyframe = false;
    }
    return true;
}

void Stream::sendAudio(quint32 timestamp, QByteArrayView tagBody)
{
    if (!m_id || m_closed || !mayQueue(Audio, tagBody))
        return;
    m_connection->sendMessage(Audio, m_id, timestamp, AudioStream, tagBody);
    sentMedia(timestamp);
}

void Stream::sendVideo(quint32 timestamp, QByteArrayView tagBody)
{
    if (!m_id || m_closed || !mayQueue(Video, tagBody))
        return;
    m_connection->sendMessage(Video, m_id, timestamp, VideoStream, tagBody);
    sentMedia(timestamp);
}

void Stream::sentMedia(quint32 timestamp)
{
    if (!m_publishing || m_bufferMs == 0 || !m_connection->socket())
        return;
    // The list empties repeatedly, and the unique connection keeps checkBuffer from being attached
    // twice to the same socket.
    if (m_unsent.empty())
        connect(m_connection->socket(), &QTcpSocket::bytesWritten, this, &Stream::checkBuffer,
                Qt::UniqueConnection);
    // bytesOut already includes this message, so the entry marks the point at which its last byte
    // has left.
    m_unsent.emplace_back(m_connection->session().bytesOut(), timestamp);
    checkBuffer();
}

void Stream::checkBuffer()
{
    QTcpSocket* socket = m_connection->socket();
    if (!socket || m_closed)
        return;
    // With 5000 bytes out and 2000 still in the socket, 3000 are sent, and entries marked 3000 or
    // lower are removed.
    const quint64 sent = m_connection->session().bytesOut() - quint64(socket->bytesToWrite());
    while (!m_unsent.empty() && m_unsent.front().first <= sent)
        m_unsent.pop_front();
    if (m_unsent.empty()) {
        // Empty is reported only after a Full, and only when nothing is left waiting; a partial
        // drain reports nothing.
        if (m_bufferFull) {
            m_bufferFull = false;
            report(kStatus, code::BufferEmpty);
        }
        return;
    }
    // Fullness is measured in media time. With a buffer of 2000 ms, an oldest timestamp of 1000
    // and a newest of 3000 report Full, once until the list has drained.
    if (!m_bufferFull && m_unsent.back().second - m_unsent.front().second >= m_bufferMs) {
        m_bufferFull = true;
        report(kStatus, code::BufferFull);
    }
}

// Raises the same two signals as a server's onStatus, so listeners handle local buffer events the
// same way.
void Stream::report(const QString& level, const QString& code)
{
    const Value info = statusInfo(level, code);
    emit status(info);
    emit statusCode(code);
}

void Stream::sendData(const Args& values, quint32 timestamp)
{
    if (!m_id || m_closed)
        return;
    QByteArray payload;
    // Values that cannot be encoded drop the whole message without a signal.
    if (auto s = encodeData(values, Encoding::Amf0, payload); !s)
        return;
    m_connection->sendMessage(DataAmf0, m_id, timestamp, DataStream, payload);
}

void Stream::handleCommand(Command& command)
{
    if (command.name == QLatin1String("onStatus")) {
        if (command.args.empty())
            return;
        const Value info = command.args.front();
        emit status(info);
        emit statusCode(info[u"code"].toString());
    }
}

void Stream::handleMessage(Message& m)
{
    switch (m.type) {
    case Audio:
        emit audio(m.timestamp, m.payload);
        break;
    case Video:
        emit video(m.timestamp, m.payload);
        break;
    case DataAmf0:
    case DataAmf3: {
        auto values = decodeData(m.payload, m.type == DataAmf3, m_connection->limits().amf);
        if (!values || values->empty())
            return;
        // A slot on data may delete this stream, so the client is looked up only if it survived.
        // The signal carries all values, while the method gets those after its name:
        // {"onMetaData", {...}} calls onMetaData with one argument.
        QPointer<Stream> alive(this);
        emit data(m.timestamp, *values);
        if (alive && m_client && values->front().isString())
            if (const ClientObject::Method* method = m_client->find(values->front().toString()))
                (*method)(Args(values->begin() + 1, values->end()));
        break;
    }
    case Aggregate: {
        // FLV tags back to back: type, size(3), timestamp(3+1), stream id(3), body, back
        // pointer(4).
        const QByteArray& p = m.payload;
        qsizetype at = 0;
        qint64 base = -1;
        while (p.size() - at >= 11) {
            const auto* u = reinterpret_cast<const uchar*>(p.constData() + at);
            const quint8 type = u[0];
            const qsizetype size = (qsizetype(u[1]) << 16) | (u[2] << 8) | u[3];
            // The fourth timestamp byte is the highest one: 00 00 10 01 reads as 0x01000010.
            const quint32 ts = (quint32(u[7]) << 24) | (quint32(u[4]) << 16) | (u[5] << 8) | u[6];
            // A tag whose body is cut short ends the loop; tags before it have already been
            // delivered.
            if (p.size() - at < 11 + size)
                break;
            if (base < 0)
                base = ts;
            Message sub;
            sub.type = type;
            sub.streamId = m.streamId;
            // Tag times are taken relative to the first tag and added to the message's own. With a
            // message at 1000 and tags at 40 and 60, the parts get 1000 and 1020.
            sub.timestamp = m.timestamp + quint32(ts - quint32(base));
            sub.payload = p.mid(at + 11, size);
            // This may step past the end when the last back pointer is absent; the remaining size
            // then turns negative and the loop stops.
            at += 11 + size + 4;
            // Other types are skipped, nested aggregates among them, so the recursion goes one
            // level deep.
            if (type == Audio || type == Video || type == DataAmf0) {
                QPointer<Stream> alive(this);
                handleMessage(sub);
                if (!alive)
                    return;
            }
        }
        break;
    }
    default:
        break;
    }
}

} // namespace zb::rtmp
