/*
 * Takes the tags of one stream from the caller's thread to the view and the speakers. Each push
 * posts a decode to the worker thread, and the result comes back as a queued signal to decoded()
 * or heard(), which show the picture or play the sound. Every job carries the generation it was
 * posted under, and reset() raises that number, so late results of the earlier stream are
 * recognised and ignored. Only m_pending is touched by both threads; the other player state stays
 * on the player's side, and the decoders are used on the worker alone.
 */
#include "platform/media/Playback.h"

#include "platform/media/EchoCanceller.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>

namespace zb::media {

void FrameFeed::show(const QImage& picture)
{
    m_last = picture;
    emit frame(m_last);
}

// ---------------------------------------------------------------- AudioOut

struct AudioOut::Impl {
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    std::unique_ptr<QAudioSink> sink;
    QIODevice* io = nullptr;
    int rate = 0, channels = 0;
};

AudioOut::AudioOut() : d(std::make_unique<Impl>()) {}

AudioOut::~AudioOut()
{
    stop();
}

bool AudioOut::hasDevice() const
{
    return !d->device.isNull();
}

void AudioOut::setVolume(double volume)
{
    m_volume = qBound(0.0, volume, 1.0);
    if (d->sink)
        d->sink->setVolume(m_volume);
}

// Clearing the rate and channels along with the sink makes the next play() open a new one. The io
// device belongs to the sink, so its pointer must not outlive it.
void AudioOut::stop()
{
    if (d->sink)
        d->sink->stop();
    d->sink.reset();
    d->io = nullptr;
    d->rate = d->channels = 0;
}

void AudioOut::play(const AudioBlock& sound)
{
    if (sound.pcm.isEmpty())
        return;
    if (d->device.isNull()) {
        m_dropped += sound.samples();
        return;
    }
    // A sink is bound to one format, so a change of rate or channel count closes it and opens
    // another; blocks of the same format reuse it.
    if (!d->sink || d->rate != sound.sampleRate || d->channels != sound.channels) {
        stop();
        QAudioFormat format;
        format.setSampleRate(sound.sampleRate);
        format.setChannelCount(sound.channels);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!d->device.isFormatSupported(format)) {
            m_dropped += sound.samples();
            return;
        }
        d->sink = std::make_unique<QAudioSink>(d->device, format);
        d->sink->setVolume(m_volume);
        // A fifth of a second: enough to ride over the network's jitter, short enough for talk.
        d->sink->setBufferSize(sound.sampleRate * sound.channels * 2 / 5);
        d->io = d->sink->start();
        d->rate = sound.sampleRate;
        d->channels = sound.channels;
    }
    // A block is written whole or dropped whole. At 16 kHz mono the buffer asked for is 16000 * 1
    // * 2 / 5 = 6400 bytes, or ten blocks of 20 ms at 640 bytes each.
    if (!d->io || d->sink->bytesFree() < sound.pcm.size()) {
        m_dropped += sound.samples();
        return;
    }
    d->io->write(sound.pcm);
    // What the speakers are given is what the microphone's echo canceller subtracts.
    FarEnd::instance().push(sound, m_volume);
}

// ---------------------------------------------------------------- StreamPlayer

// Lives on the player's worker thread; owns the decoders.
class PlayJob : public QObject {
    Q_OBJECT
public:
    VideoDecoder video;
    AudioDecoder audio;

signals:
    void picture(quint64 generation, const QImage& picture);
    void sound(quint64 generation, const zb::media::AudioBlock& sound);
    void failed(quint64 generation, const zb::media::Error& error);
};

namespace {
// Queued calls run on the thread the job lives on, in the order they were posted. That order keeps
// a codec header ahead of the pictures that need it.
template <typename Fn> void post(PlayJob* job, Fn&& fn)
{
    QMetaObject::invokeMethod(job, std::forward<Fn>(fn), Qt::QueuedConnection);
}
} // namespace

// The job has no parent because an object with one cannot be moved to another thread. The
// metatypes are registered since queued signals store copies of their arguments.
StreamPlayer::StreamPlayer(QObject* parent) : FrameFeed(parent), m_job(new PlayJob)
{
    qRegisterMetaType<AudioBlock>();
    qRegisterMetaType<Error>();
    m_thread.setObjectName(QStringLiteral("stream player"));
    m_job->moveToThread(&m_thread);
    connect(m_job, &PlayJob::picture, this, &StreamPlayer::decoded);
    connect(m_job, &PlayJob::sound, this, &StreamPlayer::heard);
    connect(m_job, &PlayJob::failed, this, [this](quint64 generation, const Error& error) {
        if (generation == m_generation)
            emit failed(error);
    });
    m_thread.start();
}

// The queued jobs hold bare pointers to the job and to m_pending, so the worker must have stopped
// before either goes away. Jobs not yet run are discarded with the job object.
StreamPlayer::~StreamPlayer()
{
    m_thread.quit();
    m_thread.wait();
    delete m_job;
}

void StreamPlayer::pushVideo(quint32 timestampMs, const QByteArray& tagBody)
{
    Q_UNUSED(timestampMs);
    auto header = parseVideoTag(tagBody);
    const bool key = header && header->keyframe();
    const bool config = header && header->codec == VideoCodec::H264 &&
                        header->avcPacket == AvcPacket::SequenceHeader;
    // Pictures between keyframes build on earlier ones, so after one is dropped the rest are
    // useless up to the next keyframe. With 30 tags waiting, a plain picture starts the skip and
    // is counted; the next keyframe ends it and is queued even if 30 still wait. A sequence header
    // always passes, as later pictures cannot be decoded without it.
    if (!config && m_pending.load() >= kMaxPending)
        m_skipToKey = true;
    if (m_skipToKey && !config) {
        if (!key) {
            ++m_skipped;
            return;
        }
        m_skipToKey = false;
    }
    // Raised here and lowered on the worker once the tag is decoded, whether that worked or not;
    // hence the atomic.
    ++m_pending;
    PlayJob* job = m_job;
    std::atomic<int>* pending = &m_pending;
    const quint64 generation = m_generation;
    post(job, [job, tagBody, generation, pending] {
        auto r = job->video.decode(tagBody);
        --*pending;
        if (!r)
            emit job->failed(generation, r.error());
        else if (*r)
            emit job->picture(generation, **r);
    });
}

void StreamPlayer::pushAudio(quint32 timestampMs, const QByteArray& tagBody)
{
    Q_UNUSED(timestampMs);
    PlayJob* job = m_job;
    const quint64 generation = m_generation;
    post(job, [job, tagBody, generation] {
        auto r = job->audio.decode(tagBody);
        if (!r)
            emit job->failed(generation, r.error());
        else if (*r)
            emit job->sound(generation, **r);
    });
}

void StreamPlayer::reset()
{
    // m_pending is left alone: tags already queued still run and count themselves down. The
    // decoders are reset by a queued job, so that happens after those tags and before any pushed
    // later.
    ++m_generation;
    m_size = QSize();
    m_skipToKey = false;
    forget();
    m_audio.stop();
    PlayJob* job = m_job;
    post(job, [job] {
        job->video.reset();
        job->audio.reset();
    });
}

void StreamPlayer::decoded(quint64 generation, const QImage& picture)
{
    if (generation != m_generation)
        return;
    // After a reset m_size is the invalid QSize(), so the first picture always counts as resized.
    // The size is stored before show(), so a slot on frame() already reads the new frameSize().
    const bool resized = picture.size() != m_size;
    m_size = picture.size();
    show(picture);
    if (resized)
        emit sizeChanged(m_size);
}

void StreamPlayer::heard(quint64 generation, const AudioBlock& sound)
{
    if (generation == m_generation)
        m_audio.play(sound);
}

} // namespace zb::media

#include "Playback.moc"
