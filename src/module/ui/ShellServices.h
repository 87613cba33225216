#pragma once

#include <QString>

namespace lumo {

// The shell's reads of the shared settings, in one place.
namespace shell {

int W(); // layout width in points
int H(); // layout height in points
bool landscape();
int padMinPx();       // PAD_MIN_PX
double scale();       // SCALE_N: points -> pixels
QString imgUrl();     // IMG_URL
QString resolution(); // RESOLUTION

} // namespace shell

} // namespace lumo
