/*
 * Keeps the loaded texts in nested hashes by locale, bundle name and key, and turns stored JSON
 * values into display text. merge() lays a new file over a bundle and signals a change;
 * getString() finds a value, either along the locale chain through getObject() or in one named
 * locale, then passes it through valueText() and substitute(). Bundles and chain are set
 * independently: while the chain is empty, lookups without a locale find nothing even when bundles
 * are loaded.
 */
#include "module/lang/StringStore.h"

#include "module/core/ModuleState.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

namespace lumo {

StringStore& StringStore::instance()
{
    static StringStore store;
    return store;
}

const StringStore::Bundle* StringStore::find(const QString& locale, const QString& name) const
{
    const auto byLocale = m_bundles.constFind(locale);
    if (byLocale == m_bundles.cend())
        return nullptr;
    const auto b = byLocale->constFind(name);
    return b == byLocale->cend() ? nullptr : &*b;
}

bool StringStore::hasBundle(const QString& locale, const QString& name) const
{
    return find(locale, name) != nullptr;
}

StringStore::Bundle& StringStore::bundle(const QString& locale, const QString& name)
{
    // The reference holds only until the next insertion into either outer hash, which may move the
    // bundles.
    return m_bundles[locale][name];
}

void StringStore::addBundle(const QString& locale, const QString& name, const QJsonObject& values)
{
    Bundle b;
    b.reserve(values.size());
    for (auto it = values.begin(); it != values.end(); ++it)
        b.insert(it.key(), it.value());
    // Replaces the whole bundle, dropping keys absent from `values`, and unlike merge() signals no
    // change.
    m_bundles[locale][name] = std::move(b);
}

void StringStore::merge(const QString& locale, const QString& name, const QJsonObject& values)
{
    Bundle& target = bundle(locale, name);
    target.reserve(target.size() + values.size());
    for (auto it = values.begin(); it != values.end(); ++it)
        target.insert(it.key(), it.value());
    // This lookup may insert the "core" bundle and move its neighbours, so `target` must not be
    // used after it.
    bundle(locale, CORE).insert(QStringLiteral("truncationIndicator"), QStringLiteral("\u2026"));
    notifyChange();
}

std::optional<QString> StringStore::getString(const QString& name, const QString& key,
                                              const QStringList& params,
                                              const QString& locale) const
{
    const QJsonValue v = locale.isEmpty() ? getObject(name, key) : [&] {
        const Bundle* b = find(locale, name);
        return b ? b->value(key, QJsonValue(QJsonValue::Undefined))
                 : QJsonValue(QJsonValue::Undefined);
    }();
    // Only a missing key yields nothing; a stored JSON null comes back as the text "null".
    if (v.isUndefined())
        return std::nullopt;
    return substitute(valueText(v), params);
}

QJsonValue StringStore::getObject(const QString& name, const QString& key) const
{
    for (const QString& locale : m_chain) {
        const Bundle* b = find(locale, name);
        if (!b)
            continue;
        const auto it = b->constFind(key);
        // The first locale that holds the key wins even if its value is empty, so an empty text
        // hides the one in a later locale.
        if (it != b->constEnd())
            return *it;
    }
    return QJsonValue(QJsonValue::Undefined);
}

void StringStore::reset()
{
    m_bundles.clear();
    m_chain.clear();
}

QString StringStore::valueText(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

QString StringStore::substitute(const QString& text, const QStringList& params)
{
    if (params.isEmpty() || !text.contains(u'{'))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c == u'{') {
            qsizetype j = i + 1;
            qint64 index = 0;
            // Takes at most nine digits, so the index cannot overflow; digits outside ASCII are
            // excluded because subtracting '0' gives no digit value for them.
            while (j < n && text.at(j).isDigit() && text.at(j).unicode() < 128 && j - i <= 9) {
                index = index * 10 + (text.at(j).unicode() - u'0');
                ++j;
            }
            const bool leadingZero = j - i > 2 && text.at(i + 1) == u'0';
            // A brace that opens no valid placeholder is copied as it stands and scanning resumes
            // right behind it. With the one parameter "7", "{0} of {1}" gives "7 of {1}", "{01}"
            // stays, and "{{0}" gives "{7".
            if (j > i + 1 && !leadingZero && j < n && text.at(j) == u'}' && index < params.size()) {
                out += params.at(index);
                i = j + 1;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

namespace {
const ModuleReset registered{ResetOrder::StringStore, [] { StringStore::instance().reset(); }};
} // namespace

} // namespace lumo
