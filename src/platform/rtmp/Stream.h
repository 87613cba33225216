#pragma once

#include "platform/amf/Value.h"
#include "platform/rtmp/Peer.h"

#include <deque>
#include <functional>
#include <vector>

#include <QObject>
#include <QString>

namespace zb::rtmp {

class Connection;

// A message stream on a connection: publish live or play, with audio, video and data as FLV
// tag bodies. Calls made before the server gave the stream its id wait for it. The connection
// owns its streams; when it closes or connects again they are deleted at the next turn of the
// event loop, so keep them in a QPointer.
class Stream : public QObject {
    Q_OBJECT
public:
    quint32 id() const { return m_id; }
    bool isReady() const { return m_id != 0; }
    Connection* connection() const { return m_connection; }

    void publish(const QString& name, const QString& type = QStringLiteral("live"));
    // While publishing, the buffer time bounds the media waiting for the network: reaching it
    // reports "NetStream.Buffer.Full", draining after that "NetStream.Buffer.Empty".
    // start -2: live if there is one, else recorded; -1: live only.
    void play(const QString& name, double start = -2);
    void setBufferTime(quint32 ms);
    quint32 bufferTime() const { return m_bufferMs; }
    // Ends publishing or playing and deletes the stream on the server; the object goes away
    // at the next turn of the event loop.
    void close();

    void sendAudio(quint32 timestamp, QByteArrayView tagBody);
    void sendVideo(quint32 timestamp, QByteArrayView tagBody);
    // A data message, e.g. {"@setDataFrame", "onMetaData", {...}}.
    void sendData(const Args& values, quint32 timestamp = 0);
    // Not owned; data messages are also offered to it by handler name.
    void setClient(ClientObject* client) { m_client = client; }

signals:
    void ready(quint32 id);
    void status(const zb::amf::Value& info);
    void statusCode(const QString& code);
    void audio(quint32 timestamp, const QByteArray& tagBody);
    void video(quint32 timestamp, const QByteArray& tagBody);
    void data(quint32 timestamp, const zb::rtmp::Args& values);

private:
    friend class Connection;
    explicit Stream(Connection* connection);
    void created(quint32 id);
    void handleCommand(Command& command);
    void handleMessage(Message& message);
    void whenReady(std::function<void()> op);
    // Whether media may go out now: over the connection's unsent-bytes limit frames are
    // dropped, video until the next keyframe; codec configurations always go.
    bool mayQueue(quint8 type, QByteArrayView tagBody);
    void sentMedia(quint32 timestamp);
    void checkBuffer();
    void report(const QString& level, const QString& code);

    Connection* m_connection;
    quint32 m_id = 0;
    quint32 m_bufferMs = 0;
    bool m_closed = false;
    bool m_publishing = false;
    bool m_bufferFull = false;
    bool m_waitKeyframe = false;
    // Media handed to the socket: (connection bytes out after it, timestamp), oldest first.
    std::deque<std::pair<quint64, quint32>> m_unsent;
    std::vector<std::function<void()>> m_waiting;
    ClientObject* m_client = nullptr;
};

} // namespace zb::rtmp
