/*
 * Reads the settings afresh on each call and keeps no copy.
 */
#include "module/ui/ShellServices.h"

#include "module/core/Settings.h"

namespace lumo {

namespace shell {

int W()
{
    return Settings::W;
}
int H()
{
    return Settings::H;
}
bool landscape()
{
    return Settings::landscape;
}
int padMinPx()
{
    return Settings::PAD_MIN_PX;
}
double scale()
{
    const double s = Settings::SCALE_N;
    // Zero, negative and NaN scales become 1, so callers can divide by the result.
    return s > 0 ? s : 1;
}
QString imgUrl()
{
    return Settings::IMG_URL;
}
QString resolution()
{
    return Settings::RESOLUTION;
}

} // namespace shell

} // namespace lumo
