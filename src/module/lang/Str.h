#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace lumo {

// Static string functions over the "base" bundles of the string store: numbered and named
// substitution, and plural forms by the rule of the user-interface language.
class Str {
public:
    // The key's text along the locale chain with {0}, {1}, ... replaced; the key itself when
    // the text is missing or empty.
    template <typename... Params>
    static QString getBase(const QString& key, const Params&... params)
    {
        return getBaseList(key, QVariantList{QVariant::fromValue(params)...});
    }
    static QString getBaseList(const QString& key, const QVariantList& params);

    static QString getParsed(const QString& key, const QVariantMap& values);
    static QString getPluralPhrase(const QString& key, qint32 n);
    static QString getPluralForm(const QString& word, qint32 n);

    // A parameter as text; a list becomes its elements joined by ",".
    static QString paramText(const QVariant& value);
};

} // namespace lumo
