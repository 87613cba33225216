/*
 * Picks the splash's density class by walking a table of rising upper bounds.
 */
#include "launcher/splash/Density.h"

namespace zb::launcher::splash {

Density densityFor(double dpi)
{
    struct Bound {
        double upTo;
        Density density;
    };
    static constexpr Bound bounds[] = {{140, {120, 1, 's'}},
                                       {200, {160, 1, 's'}},
                                       {280, {240, 1.5, 'm'}},
                                       {400, {320, 2, 'l'}},
                                       {560, {480, 3, 'u'}}};
    // The first bound that fits wins and bounds are inclusive: 200 gives scale 1, 201 gives 1.5,
    // and above 560 the last class applies.
    for (const Bound& b : bounds) {
        if (dpi <= b.upTo)
            return b.density;
    }
    return {640, 4, 'e'};
}

} // namespace zb::launcher::splash
