/*
 * Converts between thumb x positions and integer values. Both thumbs share one scale, the track
 * left after taking off two thumb widths, and the right thumb's positions are offset by one thumb.
 * Values are placed half a step back, so the ceil on reading returns the same value.
 */
#include "module/ui/sliders/SliderRange.h"

#include <algorithm>
#include <cmath>

namespace lumo {

namespace {

// ceil() of a ratio that may be huge, as an int (no out-of-range conversion).
int ceilInt(double v)
{
    // Infinity maps to a large bound of its sign, and NaN to the negative one.
    if (!std::isfinite(v))
        return v > 0 ? 1 << 30 : -(1 << 30);
    return int(std::clamp(std::ceil(v), -1e9, 1e9));
}

} // namespace

double SliderRange::oneValueInPixel() const
{
    if (maxValue <= minValue || !(width > 2 * thumb))
        return 0;
    // Width 248 with thumbs of 24 and a range of 0 to 100 gives 2 pixels per value. Subtracting as
    // doubles avoids int overflow.
    const double k = (width - 2 * thumb) / (double(maxValue) - double(minValue));
    return std::isfinite(k) && k > 0 ? k : 0;
}

double SliderRange::leftX(int min) const
{
    if (min == minValue)
        return 0;
    const double k = oneValueInPixel();
    // At 2 pixels per value, 10 is placed at 9.5 * 2 = 19, and leftValue(19) takes ceil(9.5) = 10.
    return std::max(0.0, (double(min) - minValue - 0.5) * k);
}

double SliderRange::rightX(int max) const
{
    // The maximum needs its own place at the track's end: the formula would give 223 in the 248
    // example, which reads back as 99.
    if (max == maxValue)
        return width - thumb;
    const double k = oneValueInPixel();
    return thumb + std::max(0.0, (double(max) - minValue - 0.5) * k);
}

int SliderRange::leftValue(double x) const
{
    const double k = oneValueInPixel();
    if (x <= 0 || k == 0)
        return minValue;
    // The cap keeps the left value at least one below the maximum, unless the range is empty.
    const int steps = std::min(ceilInt(x / k), std::max(0, maxValue - minValue - 1));
    return minValue + steps;
}

int SliderRange::rightValue(double x) const
{
    const double k = oneValueInPixel();
    // The maximum is read only when the thumb's right edge is on the track's last whole pixel;
    // short of that the result stops at maxValue - 1.
    if (int(x + thumb) == int(width) || k == 0)
        return maxValue;
    return std::min(ceilInt((x - thumb) / k) + minValue, maxValue - 1);
}

double SliderRange::rightLowBound(double leftX) const
{
    return std::trunc(leftX + thumb);
}

} // namespace lumo
