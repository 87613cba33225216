#pragma once

#include <functional>

namespace lumo {

// Uniform numbers in [0, 1); the effects and the drawing canvas draw every random setting from
// one, so a test can seed it.
using RandomSource = std::function<double()>;

// The installed source (zb::time::random), read at each draw.
RandomSource defaultRandom();

} // namespace lumo
