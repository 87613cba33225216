/*
 * Keeps a pool of live play streams keyed by name and lends them to views, which take one with
 * getStream() and give it back with closeStream(). Taking looks first for a stream already on that
 * name, then for a stopped one to reuse, and only then builds a new one. Giving back by the last
 * holder mutes the stream and starts two timers, one that stops the play and a later one that
 * deletes the object; a new taker cancels both. A stream counts as playing once its decoder
 * reports a picture size, not when the play is sent.
 */
#include "module/video/stream/NetStreamsManager.h"

#include "module/core/ModuleState.h"
#include "module/session/FMSRequest.h"
#include "module/utils/Hooks.h"
#include "platform/rtmp/Connection.h"
#include "platform/rtmp/Stream.h"

#include <algorithm>

namespace lumo {

// ---------------------------------------------------------------- LumoNetStream

LumoNetStream::LumoNetStream(zb::rtmp::Connection& connection, const QString& name, QObject* parent)
    : QObject(parent), m_connection(&connection)
{
    stopPlayingCount.setSingleShot(true);
    deleteCount.setSingleShot(true);
    connect(&m_player, &zb::media::StreamPlayer::sizeChanged, this,
            &LumoNetStream::dimensionChanged);
    playNow(name);
}

LumoNetStream::~LumoNetStream()
{
    close();
}

void LumoNetStream::setPlaying(bool playing)
{
    if (m_playing == playing)
        return;
    m_playing = playing;
    emit playingChanged(playing);
}

void LumoNetStream::playNow(const QString& name)
{
    m_bidPlaying = name;
    emit bidPlayingChanged();
    // Playing drops to false for each new name and turns true again in dimensionChanged(), once
    // the freshly reset player reports a size.
    setPlaying(false);
    m_player.reset();
    // A live RTMP stream is reused for the next name. After close(), or after the stream was
    // destroyed, the pointer is null and a fresh one is made here.
    if (!m_stream) {
        if (!m_connection || !m_connection->isConnected()) {
            ioError();
            return;
        }
        m_stream = m_connection->createStream();
        m_stream->setBufferTime(0);
        zb::rtmp::Stream* s = m_stream;
        connect(s, &zb::rtmp::Stream::video, this,
                [this](quint32 ts, const QByteArray& body) { m_player.pushVideo(ts, body); });
        connect(s, &zb::rtmp::Stream::audio, this, [this](quint32 ts, const QByteArray& body) {
            if (m_receiveAudio)
                m_player.pushAudio(ts, body);
        });
        // The connection deletes its streams when it goes down.
        connect(s, &QObject::destroyed, this, &LumoNetStream::ioError);
    }
    m_stream->play(name);
    ++m_plays;
}

void LumoNetStream::close()
{
    if (!m_stream)
        return;
    // The pointer is emptied and the signals are cut before the close, so a destroyed signal that
    // follows cannot reach ioError() and late packets cannot reach the player.
    zb::rtmp::Stream* s = std::exchange(m_stream, nullptr);
    s->disconnect(this);
    s->close();
}

void LumoNetStream::stop()
{
    close();
    m_player.reset();
    setPlaying(false);
    m_bidPlaying.reset();
    emit bidPlayingChanged();
}

void LumoNetStream::dimensionChanged()
{
    if (dimensionChangeCallback)
        runHook(dimensionChangeCallback);
    setPlaying(true);
    emit videoDimensionChanged();
}

void LumoNetStream::hold(const void* holder)
{
    // With one entry per holder a single letGo() is enough. Callers that leave the holder at its
    // default null share one entry.
    if (std::find(m_holders.begin(), m_holders.end(), holder) == m_holders.end())
        m_holders.push_back(holder);
}

bool LumoNetStream::letGo(const void* holder)
{
    m_holders.erase(std::remove(m_holders.begin(), m_holders.end(), holder), m_holders.end());
    return m_holders.empty();
}

void LumoNetStream::ioError()
{
    setPlaying(false);
}

// ---------------------------------------------------------------- NetStreamsManager

namespace {

struct Pool {
    std::function<zb::rtmp::Connection*()> connection;
    std::vector<LumoNetStream*> streams;
};

Pool& pool()
{
    // Built on first use, so it does not depend on the order in which static objects are set up.
    static Pool p;
    return p;
}

zb::rtmp::Connection* streamConnection()
{
    if (pool().connection)
        return runHook(pool().connection).value_or(nullptr);
    return FMSRequest::started() ? &FMSRequest::liveNc() : nullptr;
}

} // namespace

void NetStreamsManager::installConnection(std::function<zb::rtmp::Connection*()> connection)
{
    pool().connection = std::move(connection);
}

bool NetStreamsManager::connectionUp()
{
    zb::rtmp::Connection* connection = streamConnection();
    return connection && connection->isConnected();
}

const std::vector<LumoNetStream*>& NetStreamsManager::streams()
{
    return pool().streams;
}

LumoNetStream* NetStreamsManager::getStream(const QString& name, const void* holder)
{
    LumoNetStream* taken = nullptr;
    // An exact name wins and ends the search. With a free stream, one on "x" and another free one,
    // asking for "x" gives the second and asking for "y" the third.
    for (LumoNetStream* s : pool().streams) {
        if (s->bidPlaying() == name) {
            taken = s;
            break;
        }
        if (!s->bidPlaying())
            taken = s; // the last free one met
    }
    if (taken) {
        // closeStream() may have left both timers running and the volume at 0; all three are
        // undone before the stream is handed out again.
        taken->stopPlayingCount.stop();
        taken->deleteCount.stop();
        taken->setVolume(VOLUME);
        if (!taken->bidPlaying())
            taken->playNow(name);
        taken->hold(holder);
        return taken;
    }
    if (!connectionUp())
        return nullptr;
    zb::rtmp::Connection* connection = streamConnection();
    auto* made = new LumoNetStream(*connection, name);
    made->receiveAudio(true);
    QObject::connect(&made->stopPlayingCount, &zb::time::Timer::timeout, made,
                     [made] { made->stop(); });
    QObject::connect(&made->deleteCount, &zb::time::Timer::timeout, made,
                     [made] { deleteStream(made); });
    made->hold(holder);
    pool().streams.push_back(made);
    return made;
}

void NetStreamsManager::closeStream(const QString& name, const void* holder)
{
    if (name.isEmpty())
        return;
    auto& streams = pool().streams;
    auto it = std::find_if(streams.begin(), streams.end(),
                           [&](LumoNetStream* s) { return s->bidPlaying() == name; });
    if (it == streams.end())
        return;
    LumoNetStream* s = *it;
    if (!s->letGo(holder))
        return;
    s->setVolume(0);
    s->stopPlayingCount.start(stopPlaying);
    s->deleteCount.start(disconnecTime);
}

void NetStreamsManager::deleteStream(LumoNetStream* stream)
{
    auto& streams = pool().streams;
    // The stream leaves the pool first, so getStream() cannot hand it out while it waits to be
    // deleted.
    streams.erase(std::remove(streams.begin(), streams.end(), stream), streams.end());
    stream->stopPlayingCount.stop();
    stream->deleteCount.stop();
    stream->close();
    // Deletion is deferred because deleteCount, a member of the stream, may be emitting the very
    // signal that led here.
    stream->deleteLater();
}

void NetStreamsManager::updeteConnector()
{
    // A copy is walked, since deleteStream() erases from the pool's own vector.
    const std::vector<LumoNetStream*> all = pool().streams;
    for (LumoNetStream* s : all)
        deleteStream(s);
}

void NetStreamsManager::reset()
{
    const std::vector<LumoNetStream*> all = std::exchange(pool().streams, {});
    for (LumoNetStream* s : all)
        delete s;
    pool().connection = nullptr;
}

namespace {
const ModuleReset registered{ResetOrder::NetStreamsManager, &NetStreamsManager::reset};
} // namespace

} // namespace lumo
