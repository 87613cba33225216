/*
 * Defines the launcher's logging category, with debug messages off by default.
 */
#include "launcher/Log.h"

namespace zb::launcher {

Q_LOGGING_CATEGORY(lcLauncher, "zb.launcher", QtInfoMsg)

} // namespace zb::launcher
