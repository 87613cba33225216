/*
 * Paces a camera source with a single-shot timer and hands out its pictures. Each timeout grabs a
 * frame, counts it and arms the timer for the next, with due times worked out from the run's start
 * and frame count. The latest picture is cached for currentFrame(), and muting or a mode change
 * clears it.
 */
#include "platform/media/LiveCamera.h"

#include "platform/time/Clock.h"

namespace zb::media {

LiveCamera::LiveCamera(std::unique_ptr<CameraSource> source, int index, QString position,
                       QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_index(index), m_position(std::move(position))
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &time::Timer::timeout, this, [this] {
        grab();
        // Counted even when the grab failed or was muted, so the schedule moves on regardless.
        ++m_frames;
        scheduleNext();
    });
}

LiveCamera::~LiveCamera() = default;

QString LiveCamera::name() const
{
    return m_source->name();
}

Status LiveCamera::setMode(int width, int height, int fps)
{
    const QSize before = m_source->size();
    const int fpsBefore = m_source->fps();
    if (auto s = m_source->setMode(QSize(width, height), fps); !s)
        return s;
    // The frame count only makes sense at the rate it was made with: 240 frames are 10 s at 24 fps
    // but 20 s at 12, so the run starts afresh.
    if (m_timer.isActive()) {
        m_firstAt = time::now();
        m_frames = 0;
        scheduleNext();
    }
    if (m_source->size() != before || m_source->fps() != fpsBefore) {
        m_last = QImage();
        emit modeChanged(m_source->size(), m_source->fps());
    }
    return {};
}

void LiveCamera::setQuality(int bandwidthBytesPerSecond, int quality)
{
    bandwidthBytesPerSecond = qMax(0, bandwidthBytesPerSecond);
    quality = qBound(0, quality, 100);
    if (bandwidthBytesPerSecond == m_bandwidth && quality == m_quality)
        return;
    m_bandwidth = bandwidthBytesPerSecond;
    m_quality = quality;
    emit qualityChanged(m_bandwidth, m_quality);
}

void LiveCamera::setMuted(bool muted)
{
    m_muted = muted;
    if (muted)
        m_last = QImage();
}

void LiveCamera::start()
{
    // Only the first user starts a run; later ones join it without disturbing its timing.
    if (m_users++ == 0) {
        m_firstAt = time::now();
        m_frames = 0;
        scheduleNext();
    }
}

void LiveCamera::stop()
{
    if (m_users == 0)
        return;
    if (--m_users == 0)
        m_timer.stop();
}

QImage LiveCamera::currentFrame()
{
    // A failure here emits no signal, and the next call tries again.
    if (m_last.isNull() && !m_muted) {
        auto r = m_source->grab();
        if (r)
            m_last = *r;
    }
    return m_last;
}

// Each frame is due at its own time from the first, so the rate holds without drift.
void LiveCamera::scheduleNext()
{
    const qint64 now = time::now();
    // Multiplying before dividing keeps rounding from adding up: at 24 fps, frames 1, 2 and 3 are
    // due after 41, 83 and 125 ms.
    qint64 due = m_firstAt + m_frames * 1000 / qMax(1, m_source->fps());
    // After a long stall the lost frames are not made up in a burst.
    if (due < now - 500) {
        m_firstAt = now;
        m_frames = 0;
        due = now;
    }
    m_timer.start(qMax<qint64>(0, due - now));
}

void LiveCamera::grab()
{
    if (m_muted)
        return;
    auto r = m_source->grab();
    // The previous picture stays cached after a failure.
    if (!r) {
        emit failed(r.error());
        return;
    }
    m_last = *r;
    emit picture(m_last);
}

} // namespace zb::media
