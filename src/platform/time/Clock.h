#pragma once

#include <optional>

#include <QtGlobal>

namespace zb::time {

class Timer;

// The process clock: whole milliseconds since the process started, never going backwards.
// Timers arm themselves through the clock, so a test clock fires them deterministically.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 now() const = 0;
    virtual void arm(Timer& timer, qint64 delayMs) = 0;
    virtual void disarm(Timer& timer) = 0;
};

// The clock in force; the process clock unless a test installed another.
Clock& clock();
// Installs a clock (not owned); nullptr restores the process clock. Timers armed on the
// previous clock are not moved: install the clock before creating timers.
void setClock(Clock* clock);
inline qint64 now()
{
    return clock().now();
}

// Wall time, ms since the Unix epoch (UTC): the system's, or, once a test fixes the wall time at
// clock reading 0, that plus the clock's reading, so a test clock moves "today" too.
qint64 wallNow();
// None goes back to the system's time.
void setWallOrigin(std::optional<qint64> utcMsAtClockZero);

} // namespace zb::time
