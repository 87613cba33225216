#pragma once

#include <QImage>

namespace zb::launcher::splash {

// The header's two pictures, white on the header bar, in the five sizes named by the
// suffixes 's', 'm', 'l', 'u' and 'e' (scale 1, 1.5, 2, 3 and 4). An unknown suffix gives 's'.
QImage menuIcon(char size);
QImage filterIcon(char size);

} // namespace zb::launcher::splash
