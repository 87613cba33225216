/*
 * Turns a language code into a display name or an upper-case country code: "pt_BR" exports as
 * "BR", "fr" as "FR".
 */
#include "module/lang/Langs.h"

namespace lumo {

QString Langs::getNameLangs(const QString& code)
{
    return map().value(code, QStringLiteral("English"));
}

QString Langs::exportCountry(const QString& code)
{
    return code.size() > 4 ? code.right(2).toUpper() : code.toUpper();
}

} // namespace lumo
