/*
 * Runs a property from one value to another on frame ticks. Progress comes from elapsed time, not
 * from counted frames, so dropped frames do not lengthen it.
 */
#include "module/ui/banner/BannerTween.h"

#include "module/ui/FrameTicker.h"
#include "platform/time/Clock.h"

#include <algorithm>

namespace lumo {

BannerTween::BannerTween(QQuickItem* target, const char* property, qint64 durationMs,
                         QObject* parent)
    : QObject(parent), m_target(target), m_property(property), m_duration(durationMs)
{
}

BannerTween::~BannerTween()
{
    if (m_ticker)
        FrameTicker::instance().remove(m_ticker);
}

void BannerTween::play(double from, double to)
{
    // Drops a running tick first, so a restart never leaves two steppers on one property.
    stop();
    m_from = from;
    m_to = to;
    m_start = zb::time::now();
    set(from);
    m_ticker = FrameTicker::instance().add(this, [this] { step(); });
}

void BannerTween::stop()
{
    if (!m_ticker)
        return;
    FrameTicker::instance().remove(m_ticker);
    m_ticker = 0;
}

void BannerTween::step()
{
    // A duration of zero or less ends on the first step and avoids the division.
    const double t =
        m_duration <= 0
            ? 1.0
            : std::clamp(double(zb::time::now() - m_start) / double(m_duration), 0.0, 1.0);
    // Halfway through the time, 1 - 0.125 = 0.875 of the way is done.
    const double eased = 1 - (1 - t) * (1 - t) * (1 - t); // ease out
    set(m_from + (m_to - m_from) * eased);
    if (t >= 1) {
        // Stopped before the signal, so a slot sees isPlaying as false and may call play again.
        stop();
        emit finished();
    }
}

void BannerTween::set(double v)
{
    if (m_target)
        m_target->setProperty(m_property, v);
}

} // namespace lumo
