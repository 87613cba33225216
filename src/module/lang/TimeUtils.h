#pragma once

#include <functional>

#include <QString>

namespace lumo {

// Short localized duration texts built from the two largest units.
class TimeUtils {
public:
    static QString getDurationStr(double ms);

    // The application's number formatter; the default formats with the default locale.
    static void setNumberFormatter(std::function<QString(qint64)> format);
};

} // namespace lumo
