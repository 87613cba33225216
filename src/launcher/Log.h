#pragma once

#include <QLoggingCategory>

namespace zb::launcher {

// Everything the launcher reports goes through this category ("zb.launcher").
Q_DECLARE_LOGGING_CATEGORY(lcLauncher)

} // namespace zb::launcher
