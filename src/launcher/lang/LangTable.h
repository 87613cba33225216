#pragma once

#include "platform/lang/LanguageTable.h"

namespace zb::launcher {

// The launcher's name for the language table; the launcher never uses module classes.
class LangTable : public zb::lang::LanguageTable {};

} // namespace zb::launcher
