#include "module/ui/scroll/EasedScroll.h"

#include <algorithm>

namespace lumo {

double EasedScroll::speedFor(double distance)
{
    if (distance > 1200)
        return 0.03;
    if (distance > 800)
        return 0.04;
    if (distance > 400)
        return 0.05;
    return 0.06;
}

int EasedScroll::easedY(double from, double to, double p)
{
    const double q = 1 - p;
    const double y = from + (1 - q * q * q) * (to - from);
    // Positions come from clamped targets, so they fit an int; a NaN start would not.
    if (!std::isfinite(y))
        return 0;
    return int(std::clamp(std::trunc(y), double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

void EasedScroll::smoothScroll(double d, double position, const Range& range, bool running)
{
    if (d > 0 && !direction) {
        direction = true;
        startY = position;
        percent = 0;
    } else if (d < 0 && direction) {
        direction = false;
        startY = position;
        percent = 0;
    }

    if (!running) {
        startY = position;
        endY = position - d;
    } else {
        endY -= d;
    }

    endY = std::clamp(endY, 0.0, std::max(0.0, range.contentHeight - range.viewportHeight));
    endY = std::clamp(endY, range.minimum, std::max(range.minimum, range.maximum));

    if (position == startY) {
        percent = 0;
    } else {
        const double span = endY - startY;
        if (span != 0) {
            const double done = (position - startY) / span;
            if (done >= 0 && done <= 1) {
                // Inverts the ease, so the new run passes through the current position.
                percent = 1 - std::cbrt(1 - done);
            } else {
                // The position lies outside the run (the target was clamped behind it, the
                // content shrank): a new run from where the viewport is.
                startY = position;
                percent = 0;
            }
        }
    }

    speed = speedFor(std::abs(endY - startY));
}

bool EasedScroll::step(int* y)
{
    // A NaN progress (no run ever set one) ends the run like a finished one.
    if (!(percent <= 1))
        return false;
    currentY = easedY(startY, endY, percent);
    *y = currentY;
    percent += speed;
    return true;
}

} // namespace lumo
