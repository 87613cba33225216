/*
 * Supplies the millisecond clock and the timers that run on it. Starting a Timer arms it on the
 * clock in force, and that clock later calls back into fire(), which emits timeout. The process
 * clock does this through the timer's own QBasicTimer and timerEvent().
 */
#include "Clock.h"

#include "Timer.h"

#include <algorithm>
#include <climits>

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimerEvent>

namespace zb::time {

class ProcessClock final : public Clock {
public:
    ProcessClock() { m_elapsed.start(); }
    qint64 now() const override { return m_elapsed.elapsed(); }
    void arm(Timer& timer, qint64 delayMs) override
    {
        // Clamping keeps the narrowing to int in range: -5 becomes 0, and anything above INT_MAX
        // waits about 24.8 days.
        timer.m_basic.start(int(std::clamp<qint64>(delayMs, 0, INT_MAX)), Qt::PreciseTimer, &timer);
    }
    void disarm(Timer& timer) override { timer.m_basic.stop(); }

private:
    QElapsedTimer m_elapsed;
};

namespace {
ProcessClock& processClock()
{
    static ProcessClock instance;
    return instance;
}
Clock* g_clock = nullptr;
} // namespace

Clock& clock()
{
    return g_clock ? *g_clock : processClock();
}
void setClock(Clock* c)
{
    g_clock = c;
}

namespace {
std::optional<qint64> g_wallOrigin;
}

qint64 wallNow()
{
    // The monotonic clock stops while the device sleeps: the system's time stays right.
    return g_wallOrigin ? *g_wallOrigin + now() : QDateTime::currentMSecsSinceEpoch();
}

void setWallOrigin(std::optional<qint64> utcMsAtClockZero)
{
    g_wallOrigin = utcMsAtClockZero;
}

Timer::Timer(QObject* parent) : QObject(parent) {}

Timer::~Timer()
{
    stop();
}

void Timer::start(qint64 ms)
{
    m_interval = ms;
    start();
}

void Timer::start()
{
    stop();
    m_active = true;
    m_armedOn = &clock();
    m_armedOn->arm(*this, m_interval);
}

void Timer::stop()
{
    // Disarms on the clock that armed it, which may no longer be the one clock() returns.
    if (m_armedOn)
        m_armedOn->disarm(*this);
    m_armedOn = nullptr;
    m_active = false;
}

void Timer::fire()
{
    if (!m_active)
        return;
    if (m_singleShot) {
        stop();
    } else {
        // Re-arming comes before the signal, so a slot that calls stop() or start() has the last
        // word.
        m_armedOn->arm(*this, m_interval);
    }
    emit timeout();
}

void Timer::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_basic.timerId()) {
        if (m_singleShot)
            m_basic.stop();
        fire();
    }
}

void Timer::singleShot(qint64 ms, QObject* context, std::function<void()> fn)
{
    auto* t = new Timer(context);
    t->setSingleShot(true);
    QObject::connect(t, &Timer::timeout, t, [t, fn = std::move(fn)] {
        // Scheduled before fn runs, because fn may destroy the context and this timer with it.
        t->deleteLater();
        fn();
    });
    t->start(ms);
}

} // namespace zb::time
