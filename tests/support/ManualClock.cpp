/*
 * Drives timers in simulated time. Entries are ordered by due time, then by arming sequence, so
 * timers due together fire in the order they were armed.
 */
#include "ManualClock.h"

namespace zb::test {

ManualClock::ManualClock(qint64 start) : m_now(start)
{
    time::setClock(this);
}

ManualClock::~ManualClock()
{
    // Timers that outlive the test (in statics) must not disarm on a dead clock later.
    for (auto& [due, timer] : m_armed)
        drop(*timer);
    time::setClock(nullptr);
}

void ManualClock::arm(time::Timer& timer, qint64 delayMs)
{
    disarm(timer);
    m_armed.emplace(std::make_pair(m_now + std::max<qint64>(0, delayMs), m_seq++), &timer);
}

void ManualClock::disarm(time::Timer& timer)
{
    for (auto it = m_armed.begin(); it != m_armed.end(); ++it) {
        if (it->second == &timer) {
            m_armed.erase(it);
            return;
        }
    }
}

void ManualClock::advance(qint64 ms)
{
    const qint64 target = m_now + ms;
    while (!m_armed.empty() && m_armed.begin()->first.first <= target) {
        auto it = m_armed.begin();
        time::Timer* timer = it->second;
        m_now = std::max(m_now, it->first.first);
        // Erased before firing, because the handler may arm or disarm timers and so change the
        // map; the loop then starts again from the first entry.
        m_armed.erase(it);
        fire(*timer);
    }
    m_now = target;
}

} // namespace zb::test
