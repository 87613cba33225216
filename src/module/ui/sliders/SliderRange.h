#pragma once

namespace lumo {

// The range slider's mapping between thumb positions and values. A thumb rests on a value's
// stretch of the track; a value is placed in the middle of its stretch, so it reads back the
// same after any placing, resize or touch that does not move the thumb off that stretch.
struct SliderRange {
    static constexpr double kThumb = 24; // points, both thumbs

    double thumb = kThumb;
    double width = 0;
    int minValue = 0;
    int maxValue = 100;

    // Pixels per value step; 0 when the track has no room or the range is empty.
    double oneValueInPixel() const;

    double leftX(int min) const;
    double rightX(int max) const;
    int leftValue(double x) const;
    int rightValue(double x) const;

    // Where each thumb may go with the other where it is.
    double leftBound(double rightX) const { return rightX - thumb; }
    double rightLowBound(double leftX) const;
    double rightHighBound() const { return width - thumb; }
};

} // namespace lumo
