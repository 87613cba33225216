/*
 * Replays a recorded list through the drawing canvas: play takes the list and does the first step
 * at once, the timer does the rest, and a step hands at most one point to addSpot. When no pair is
 * left, untouchMove schedules the dissolve; its last spark, or a one-shot timer if there are no
 * sparks, runs onFinishCallback.
 */
#include "module/screens/effects/MagicDrawPlayer.h"

#include "platform/time/Timer.h"

namespace lumo {

MagicDrawPlayer::MagicDrawPlayer(QQuickItem* parent)
    : MagicDrawLayer(parent), m_timer(std::make_unique<zb::time::Timer>())
{
    setAcceptedMouseButtons(Qt::NoButton);
    m_timer->setInterval(STEP_MS);
    connect(m_timer.get(), &zb::time::Timer::timeout, this, [this] { step(); });
}

MagicDrawPlayer::~MagicDrawPlayer() = default;

bool MagicDrawPlayer::playing() const
{
    return m_timer->isActive();
}

void MagicDrawPlayer::play(QList<int> points)
{
    m_points = std::move(points);
    m_pos = 0;
    m_timer->start();
    step();
}

void MagicDrawPlayer::step()
{
    // A lone number at the end is no pair and is left unread.
    const auto pairLeft = [this] { return m_pos + 1 < m_points.size(); };
    if (!pairLeft()) {
        m_timer->stop();
        m_points.clear();
        m_pos = 0;
        untouchMove();
        if (sparkCount() == 0) {
            // Nothing to dissolve, so no last spark will end it: end after the usual delay.
            m_finishContext = std::make_unique<QObject>();
            zb::time::Timer::singleShot(DELAY_START_DESTOROY, m_finishContext.get(),
                                        [this] { finish(); });
        }
        return;
    }
    int x = m_points[m_pos], y = m_points[m_pos + 1];
    m_pos += 2;
    if (x == SEPARATOR && y == SEPARATOR) {
        // Separators in a row open one stroke, and the first point after them is added in the same
        // tick.
        while (pairLeft() && m_points[m_pos] == SEPARATOR && m_points[m_pos + 1] == SEPARATOR)
            m_pos += 2;
        touch();
        if (!pairLeft())
            return;
        x = m_points[m_pos];
        y = m_points[m_pos + 1];
        m_pos += 2;
    }
    addSpot(x, y);
}

void MagicDrawPlayer::finish()
{
    if (onFinishCallback)
        onFinishCallback();
}

void MagicDrawPlayer::setSide(int side)
{
    setSize(QSizeF(side, side));
    if (QQuickItem* p = parentItem())
        setPosition({(p->width() - side) / 2, (p->height() - side) / 2});
}

void MagicDrawPlayer::destroy()
{
    m_timer->stop();
    // The one-shot end from step is bound to this context, so dropping it keeps finish from
    // running on a destroyed player.
    m_finishContext.reset();
    m_points.clear();
    m_pos = 0;
    MagicDrawLayer::destroy();
}

} // namespace lumo
