/*
 * Builds display texts from the "base" bundles of StringStore, falling back to the key or word
 * itself when no entry is found. getBaseList() does the lookup along the locale chain; getParsed()
 * and getPluralPhrase() start from its result and fill in the parts marked by "%". Plural words
 * take another path: getPluralForm() reads the interface language's own entry, splits it at "|"
 * where the language has a counting rule, and uses the English entry as a second source.
 */
#include "module/lang/Str.h"

#include "module/lang/LumoPreloader.h"
#include "module/lang/StringStore.h"

#include <cmath>
#include <optional>

#include <QStringList>

namespace lumo {

namespace {

const QString& base()
{
    return StringStore::BASE;
}

// The word's entry in one language's own bundle; nothing when missing or empty.
std::optional<QString> pluralText(const QString& word, const QString& locale)
{
    std::optional<QString> text = StringStore::instance().getString(base(), word, {}, locale);
    if (!text || text->isEmpty())
        return std::nullopt;
    return text;
}

// The 1-based variant, or empty when the text has fewer.
QString variant(const QString& text, int index)
{
    // With "day|days", index 2 gives "days" and index 3 an empty string, which makes
    // getPluralForm() turn to English.
    const QStringList parts = text.split(u'|');
    return index >= 1 && index <= parts.size() ? parts.at(index - 1) : QString();
}

// Empty, zero, NaN, false or missing values leave their piece in the text.
bool isBlank(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return true;
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return !v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        // Only a numeric zero is blank; the string "0" has text and is therefore substituted.
        const double d = v.toDouble();
        return d == 0.0 || std::isnan(d);
    }
    default:
        return Str::paramText(v).isEmpty();
    }
}

int englishIndex(qint32 n)
{
    return n == 1 ? 1 : 2;
}

int frenchIndex(qint32 n)
{
    return n > 1 ? 1 : 2;
}

// For example 1 and 21 give 1, 2 and 24 give 2, while 5, 11 and 12 give 3. Remainders of negative
// counts are never positive, so those give 3.
int russianIndex(qint32 n)
{
    const qint32 m10 = n % 10;
    const qint32 m100 = n % 100;
    if (m10 == 1 && m100 != 11)
        return 1;
    if (m10 >= 2 && m10 <= 4 && (m100 < 10 || m100 >= 20))
        return 2;
    return 3;
}

// The exact values 0, 1 and 2 are tested first; after them only the last two digits count: 103
// gives 4, 111 gives 5, and 100 to 102 give 6, as do negative counts.
int arabicIndex(qint32 n)
{
    const qint32 m100 = n % 100;
    if (n == 0)
        return 1;
    if (n == 1)
        return 2;
    if (n == 2)
        return 3;
    if (m100 >= 3 && m100 <= 10)
        return 4;
    if (m100 >= 11)
        return 5;
    return 6;
}

QString englishForm(const QString& word, qint32 n)
{
    const std::optional<QString> text = pluralText(word, QStringLiteral("en"));
    if (!text)
        return word;
    const QStringList parts = text->split(u'|');
    const int index = englishIndex(n);
    // Neither language has the variant: the last one the English text has is the best guess.
    return index <= parts.size() ? parts.at(index - 1) : parts.last();
}

} // namespace

QString Str::paramText(const QVariant& value)
{
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    if (value.metaType().id() == QMetaType::QVariantList) {
        QStringList parts;
        for (const QVariant& v : value.toList())
            parts << paramText(v);
        return parts.join(u',');
    }
    return value.toString();
}

QString Str::getBaseList(const QString& key, const QVariantList& params)
{
    QStringList texts;
    texts.reserve(params.size());
    for (const QVariant& p : params)
        texts << paramText(p);
    const std::optional<QString> text = StringStore::instance().getString(base(), key, texts);
    return text && !text->isEmpty() ? *text : key;
}

QString Str::getParsed(const QString& key, const QVariantMap& values)
{
    const QStringList pieces = getBase(key).split(u'%');
    QString out;
    // Every piece is looked up, also the plain text around the names, and the "%" signs are
    // dropped. "Hi %name%!" splits into "Hi ", "name" and "!"; without a usable value for the name
    // the result is "Hi name!".
    for (const QString& piece : pieces) {
        const auto it = values.constFind(piece);
        out += it == values.cend() || isBlank(*it) ? piece : paramText(*it);
    }
    return out;
}

QString Str::getPluralPhrase(const QString& key, qint32 n)
{
    QString text = getBase(key, QString::number(n));
    const qsizetype first = text.indexOf(u'%');
    const qsizetype last = text.lastIndexOf(u'%');
    if (first < 0 || last == first)
        return text;
    // For "{0} %item%" and 3, the lookup gives "3 %item%" and the word is "item". With more than
    // one marked word, everything between the first and last sign counts as one.
    const QString word = text.mid(first + 1, last - first - 1);
    const QString form = getPluralForm(word, n);
    // The first "%word%" starts at the first "%", since the word runs to the last one.
    text.replace(first, word.size() + 2, form);
    return text;
}

QString Str::getPluralForm(const QString& word, qint32 n)
{
    const QString lang = LumoPreloader::DFLT_LANG();
    QString form;
    if (lang == u"ko" || lang == u"ja") {
        form = pluralText(word, lang).value_or(QString());
    } else if (lang == u"en" || lang == u"de" || lang == u"tr" || lang == u"fr" || lang == u"ru" ||
               lang == u"ar") {
        const std::optional<QString> text = pluralText(word, lang);
        // A word missing from one of these languages comes back unchanged, with no try in English;
        // a missing or empty variant does go on to englishForm().
        if (!text)
            return word;
        const int index = lang == u"fr"   ? frenchIndex(n)
                          : lang == u"ru" ? russianIndex(n)
                          : lang == u"ar" ? arabicIndex(n)
                                          : englishIndex(n);
        form = variant(*text, index);
    } else {
        return englishForm(word, n);
    }
    return form.isEmpty() ? englishForm(word, n) : form;
}

} // namespace lumo
