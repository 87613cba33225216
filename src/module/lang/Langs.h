#pragma once

#include "platform/lang/LanguageTable.h"

namespace lumo {

// The module's language table, with the display-name and country lookups only the module
// needs.
class Langs : public zb::lang::LanguageTable {
public:
    static QString getNameLangs(const QString& code);
    static QString exportCountry(const QString& code);
};

} // namespace lumo
