#pragma once

#include "platform/time/Clock.h"
#include "platform/time/Timer.h"

#include <map>
#include <utility>

namespace zb::test {

// A clock that moves only when the test says so; timers armed on it fire in due order
// while it advances. Installs itself for its lifetime.
class ManualClock final : public time::Clock, private time::ManualClockAccess {
public:
    explicit ManualClock(qint64 start = 0);
    ~ManualClock() override;

    qint64 now() const override { return m_now; }
    void arm(time::Timer& timer, qint64 delayMs) override;
    void disarm(time::Timer& timer) override;

    // Moves the clock forward, firing every timer that falls due on the way.
    void advance(qint64 ms);
    int armedCount() const { return int(m_armed.size()); }

private:
    qint64 m_now;
    quint64 m_seq = 0;
    std::map<std::pair<qint64, quint64>, time::Timer*> m_armed;
};

} // namespace zb::test
