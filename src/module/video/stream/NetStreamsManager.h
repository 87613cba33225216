#pragma once

#include "platform/media/Playback.h"
#include "platform/time/Timer.h"

#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

namespace zb::rtmp {
class Connection;
class Stream;
} // namespace zb::rtmp

namespace lumo {

// One pooled play stream on the stream connection: zero buffer, the lowest delay, and a flag
// that turns true once a picture really arrives after a play.
class LumoNetStream : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(QString bidPlaying READ bidPlayingText NOTIFY bidPlayingChanged)
public:
    // Plays the name on the connection at once.
    LumoNetStream(zb::rtmp::Connection& connection, const QString& name, QObject* parent = nullptr);
    ~LumoNetStream() override;

    const std::optional<QString>& bidPlaying() const { return m_bidPlaying; }
    QString bidPlayingText() const { return m_bidPlaying.value_or(QString()); }
    bool playing() const { return m_playing; }

    void playNow(const QString& name);
    // Plays nothing and lets the decoders and the last picture go; the stream is free.
    void stop();
    // Ends the play on the server; the object is the pool's to delete.
    void close();

    void setVolume(double volume) { m_player.setVolume(volume); }
    double volume() const { return m_player.volume(); }
    void receiveAudio(bool receive) { m_receiveAudio = receive; }

    // The view that shows the stream hears of each new picture size here.
    std::function<void()> dimensionChangeCallback;

    zb::media::StreamPlayer& player() { return m_player; }
    const zb::media::StreamPlayer& player() const { return m_player; }
    // Plays sent on the wire since construction.
    int playsSent() const { return m_plays; }

    zb::time::Timer stopPlayingCount;
    zb::time::Timer deleteCount;

signals:
    void playingChanged(bool playing);
    // A new decoded picture size; every view that shows the stream hears it, where the one
    // callback reaches only the view that set it last.
    void videoDimensionChanged();
    void bidPlayingChanged();

private:
    friend class NetStreamsManager;
    void hold(const void* holder);
    // True when nobody holds the stream any more.
    bool letGo(const void* holder);
    void setPlaying(bool playing);
    void dimensionChanged();
    void ioError();

    QPointer<zb::rtmp::Connection> m_connection;
    QPointer<zb::rtmp::Stream> m_stream;
    zb::media::StreamPlayer m_player;
    std::optional<QString> m_bidPlaying;
    bool m_playing = false;
    bool m_receiveAudio = false;
    int m_plays = 0;
    std::vector<const void*> m_holders;
};

// The pool of play streams by name: a view that comes back to a broadcaster within a few
// seconds resumes without a new play, and a stopped stream is reused for another name.
class NetStreamsManager {
public:
    static constexpr qint64 stopPlaying = 3000;
    static constexpr qint64 disconnecTime = 20000;
    static constexpr double VOLUME = 0.5;

    // The stream connection; the start-up installs FMSRequest's, and without one no new stream
    // can be made.
    static void installConnection(std::function<zb::rtmp::Connection*()> connection);

    // The stream playing (or about to play) the name; null when a new stream is needed and the
    // stream connection is down.
    // Each holder (a view) counts once however often it asks.
    static LumoNetStream* getStream(const QString& name, const void* holder = nullptr);
    // The holder lets the stream go. When the last holder has: silent at once, stopped 3000 ms
    // later, closed and out of the pool 20000 ms later, unless taken again.
    static void closeStream(const QString& name, const void* holder = nullptr);
    // The connection came back: every pooled stream is dead.
    static void updeteConnector();
    static void deleteStream(LumoNetStream* stream);
    static bool connectionUp();

    static const std::vector<LumoNetStream*>& streams();
    static void reset();
};

} // namespace lumo
