#pragma once

#include <QString>

namespace zb::launcher::splash {

// The splash's two tab labels.
struct TabLabels {
    QString posters;
    QString chat;
};

// The labels for the device's first preferred language code (any form a device gives).
TabLabels tabLabels(const QString& deviceLanguage);

} // namespace zb::launcher::splash
