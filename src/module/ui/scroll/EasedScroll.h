#pragma once

#include <cmath>
#include <limits>

namespace lumo {

// The eased wheel scroll of the vertical bar, free of items so it can be stepped by hand: each
// wheel step moves a target, and every frame moves the position along a cubic ease-out from
// where the run began towards the target.
class EasedScroll {
public:
    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    static constexpr int kUnitsPerWheelStep = 20;

    struct Range {
        double contentHeight = 0; // the viewport's content
        double viewportHeight = 0;
        double minimum = 0; // the bar's own bounds
        double maximum = 0;
    };

    double startY = NaN;
    double endY = NaN;
    int currentY = 0;
    double percent = NaN;
    double speed = 0.05;
    bool direction = false; // true after a positive step (towards the top)

    // Progress per frame for a run of this length.
    static double speedFor(double distance);
    // Where the ease puts the position at progress p of a run from `from` to `to`, truncated.
    static int easedY(double from, double to, double p);

    // A wheel step of d units (positive towards the top) with the viewport at `position`.
    // `running` tells whether a run is under way; the caller registers the frame step when not.
    void smoothScroll(double d, double position, const Range& range, bool running);

    // One frame: the position to set, or nothing when the run has ended.
    bool step(int* y);

    // Something else moved the viewport: the run ends at its next step.
    void cancel() { percent = 2; }
    bool finished() const { return percent > 1; }
};

} // namespace lumo
