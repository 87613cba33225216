#pragma once

#include <QString>

namespace lumo {

// Other users' names in Latin letters when their script is not the viewer's: a Russian
// interface keeps Cyrillic and spells Arabic out, an Arabic one the reverse, any other both.
class Transliter {
public:
    // `lang`: the two-letter interface language. Characters no table holds pass unchanged.
    static QString toEN(const QString& text, const QString& lang);
};

} // namespace lumo
