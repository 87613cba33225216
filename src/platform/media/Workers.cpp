/*
 * Runs the codecs on worker threads behind two front objects, one for encoding and one for
 * decoding. Each front method captures its arguments by value and posts a closure to a job object
 * living on the worker, so calls return at once and take effect in the order they were made.
 * Results and errors leave the job as signals, which are forwarded to the front's own signals
 * across the threads. The codecs need no lock because only closures on the worker use them.
 */
#include "platform/media/Workers.h"

namespace zb::media {

// Lives on the worker thread; owns the codecs.
class EncodeJob : public QObject {
    Q_OBJECT
public:
    std::unique_ptr<VideoEncoder> video;
    std::unique_ptr<AudioEncoder> audio;
    VideoSettings settings;

    template <typename T> void report(const Result<T>& r)
    {
        if (!r)
            emit failed(r.error());
    }
    void report(const Status& s)
    {
        if (!s)
            emit failed(s.error());
    }

signals:
    void videoTag(const zb::media::MediaTag& tag);
    void audioTag(const zb::media::MediaTag& tag);
    void failed(const zb::media::Error& error);
};

class DecodeJob : public QObject {
    Q_OBJECT
public:
    VideoDecoder video;
    AudioDecoder audio;

signals:
    void picture(const QImage& picture, quint32 timestampMs);
    void sound(const zb::media::AudioBlock& sound, quint32 timestampMs);
    void failed(const zb::media::Error& error);
};

namespace {

// Signals between threads store copies of their arguments, which needs these types known to the
// metatype system. Registering them again for each new object does no harm.
void registerTypes()
{
    qRegisterMetaType<MediaTag>();
    qRegisterMetaType<AudioBlock>();
    qRegisterMetaType<Error>();
}

template <typename Job, typename Fn> void post(Job* job, Fn&& fn)
{
    QMetaObject::invokeMethod(job, std::forward<Fn>(fn), Qt::QueuedConnection);
}

} // namespace

// The job is created without a parent, as moveToThread() requires. Its signals are connected
// before the thread starts.
Encoder::Encoder(QObject* parent) : QObject(parent), m_job(new EncodeJob)
{
    registerTypes();
    m_thread.setObjectName(QStringLiteral("media encoder"));
    m_job->moveToThread(&m_thread);
    connect(m_job, &EncodeJob::videoTag, this, &Encoder::videoTag);
    connect(m_job, &EncodeJob::audioTag, this, &Encoder::audioTag);
    connect(m_job, &EncodeJob::failed, this, &Encoder::failed);
    m_thread.start();
}

// Waits for the closure in progress, then deletes the job along with closures still queued.
// Deleting it earlier would pull the codecs, and the m_pending that closures point to, from under
// the worker.
Encoder::~Encoder()
{
    m_thread.quit();
    m_thread.wait();
    delete m_job;
}

void Encoder::startVideo(const VideoSettings& settings)
{
    EncodeJob* job = m_job;
    post(job, [job, settings] {
        // The former encoder is released before the new one opens. If opening fails there is none,
        // and later pictures are consumed without a tag until another startVideo() succeeds.
        job->video.reset();
        auto e = VideoEncoder::open(settings);
        if (!e) {
            emit job->failed(e.error());
            return;
        }
        job->video = std::move(e).value();
    });
}

void Encoder::startAudio(const AudioSettings& settings)
{
    EncodeJob* job = m_job;
    post(job, [job, settings] {
        // Unlike startVideo(), this replaces the audio encoder only on success; after a failure an
        // earlier one stays in use.
        auto e = AudioEncoder::open(settings);
        if (!e) {
            emit job->failed(e.error());
            return;
        }
        job->audio = std::move(e).value();
    });
}

void Encoder::setBitrate(int kbps)
{
    EncodeJob* job = m_job;
    post(job, [job, kbps] {
        // Tested on the worker, not in the caller, because a startVideo() posted earlier may not
        // have run or may have failed. Without an encoder the call does nothing.
        if (job->video)
            job->report(job->video->setBitrate(kbps));
    });
}

void Encoder::setSize(QSize size)
{
    EncodeJob* job = m_job;
    post(job, [job, size] {
        if (job->video)
            job->report(job->video->setSize(size));
    });
}

void Encoder::requestKeyframe()
{
    EncodeJob* job = m_job;
    post(job, [job] {
        if (job->video)
            job->video->requestKeyframe();
    });
}

bool Encoder::pushPicture(const QImage& picture, quint32 timestampMs)
{
    // The count covers the picture being encoded as well as those waiting: with one in work and
    // one queued, a third is refused and false returned.
    if (m_pending.load() >= kMaxPending) {
        ++m_dropped;
        return false;
    }
    ++m_pending;
    EncodeJob* job = m_job;
    std::atomic<int>* pending = &m_pending;
    post(job, [job, picture, timestampMs, pending] {
        if (job->video) {
            auto tags = job->video->encode(picture, timestampMs);
            if (!tags)
                emit job->failed(tags.error());
            else
                for (const MediaTag& t : *tags)
                    emit job->videoTag(t);
        }
        // Lowered even when there is no encoder or encoding failed. Otherwise two such pictures
        // would fill the limit of 2 and each later one would be dropped.
        --*pending;
    });
    return true;
}

// Sound has no limit like that of pictures: each block is queued, and blocks reaching the worker
// before an audio encoder is open are discarded.
void Encoder::pushSound(const AudioBlock& sound, quint32 timestampMs)
{
    EncodeJob* job = m_job;
    post(job, [job, sound, timestampMs] {
        if (!job->audio)
            return;
        auto tags = job->audio->encode(sound, timestampMs);
        if (!tags)
            emit job->failed(tags.error());
        else
            for (const MediaTag& t : *tags)
                emit job->audioTag(t);
    });
}

Decoder::Decoder(QObject* parent) : QObject(parent), m_job(new DecodeJob)
{
    registerTypes();
    m_thread.setObjectName(QStringLiteral("media decoder"));
    m_job->moveToThread(&m_thread);
    connect(m_job, &DecodeJob::picture, this, &Decoder::picture);
    connect(m_job, &DecodeJob::sound, this, &Decoder::sound);
    connect(m_job, &DecodeJob::failed, this, &Decoder::failed);
    m_thread.start();
}

Decoder::~Decoder()
{
    m_thread.quit();
    m_thread.wait();
    delete m_job;
}

void Decoder::pushVideo(quint32 timestampMs, const QByteArray& tagBody)
{
    DecodeJob* job = m_job;
    post(job, [job, timestampMs, tagBody] {
        auto r = job->video.decode(tagBody);
        // A tag can decode without error and still yield no picture; then neither signal is sent.
        if (!r)
            emit job->failed(r.error());
        else if (*r)
            emit job->picture(**r, timestampMs);
    });
}

void Decoder::pushAudio(quint32 timestampMs, const QByteArray& tagBody)
{
    DecodeJob* job = m_job;
    post(job, [job, timestampMs, tagBody] {
        auto r = job->audio.decode(tagBody);
        if (!r)
            emit job->failed(r.error());
        else if (*r)
            emit job->sound(**r, timestampMs);
    });
}

// Queued behind the tags already pushed, so their pictures and sound can still arrive after this
// returns. Tags pushed afterwards meet fresh decoders.
void Decoder::reset()
{
    DecodeJob* job = m_job;
    post(job, [job] {
        job->video.reset();
        job->audio.reset();
    });
}

} // namespace zb::media

#include "Workers.moc"
