/*
 * Moves the target from where it stands to a destination, one eased step per ticker callback. A
 * nonzero m_ticker is both the registration and the playing flag.
 */
#include "module/ui/menu/SlideAnimation.h"

#include "module/ui/FrameTicker.h"

namespace lumo {

SlideAnimation::SlideAnimation(QQuickItem* target) : QObject(target), m_target(target) {}

SlideAnimation::~SlideAnimation()
{
    if (m_ticker)
        FrameTicker::instance().remove(m_ticker);
}

void SlideAnimation::play(QPointF to)
{
    if (!m_target)
        return;
    // Restarting mid-slide begins a full run from the current position and emits no ended for the
    // abandoned one.
    const bool was = isPlaying();
    if (was)
        FrameTicker::instance().remove(m_ticker);
    m_from = m_target->position();
    m_to = to;
    m_frame = 0;
    m_ticker = FrameTicker::instance().add(this, [this] { step(); });
    if (!was)
        emit playingChanged();
}

void SlideAnimation::stop()
{
    if (!isPlaying())
        return;
    finish();
}

void SlideAnimation::step()
{
    if (!m_target) {
        finish();
        return;
    }
    ++m_frame;
    const double t = double(m_frame) / kFrames;
    // Frame 6 of 12 gives 0.875; frame 12 gives exactly 1, landing on m_to.
    const double eased = 1 - (1 - t) * (1 - t) * (1 - t); // ease out
    m_target->setPosition(m_from + (m_to - m_from) * eased);
    if (m_frame >= kFrames)
        finish();
}

void SlideAnimation::finish()
{
    FrameTicker::instance().remove(m_ticker);
    // Cleared before the signals, so a slot on ended can call play again.
    m_ticker = 0;
    emit playingChanged();
    emit ended();
}

} // namespace lumo
