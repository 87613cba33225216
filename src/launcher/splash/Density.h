#pragma once

namespace zb::launcher::splash {

// A screen's density class with the splash's scale and the suffix of its icon size.
struct Density {
    int dpiClass;
    double scale;
    char iconSize; // 's', 'm', 'l', 'u' or 'e'
};

// The class of a screen's reported dots per inch; a class itself maps onto the same class.
Density densityFor(double dpi);

} // namespace zb::launcher::splash
