#pragma once

#include <optional>

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QStringList>

namespace lumo {

// The process-wide string store: bundles of key -> value by locale and bundle name ("base",
// "countries", "core"), and the locale chain that lookups without a locale search in order.
// Values are kept as the JSON reader gave them; some screens read objects or arrays whole.
class StringStore : public QObject {
    Q_OBJECT
public:
    static inline const QString BASE = QStringLiteral("base");
    static inline const QString COUNTRIES = QStringLiteral("countries");
    static inline const QString CORE = QStringLiteral("core");

    // One bundle: key -> value, hashed because every shown text is a lookup.
    using Bundle = QHash<QString, QJsonValue>;

    static StringStore& instance();

    bool hasBundle(const QString& locale, const QString& name) const;
    // The bundle, created empty when missing.
    Bundle& bundle(const QString& locale, const QString& name);
    void addBundle(const QString& locale, const QString& name, const QJsonObject& values);
    // Copies every top-level key of `values` over the bundle, sets the framework's
    // truncation mark in the locale's "core" bundle and notifies a change.
    void merge(const QString& locale, const QString& name, const QJsonObject& values);

    QStringList localeChain() const { return m_chain; }
    void setLocaleChain(const QStringList& chain) { m_chain = chain; }

    // The value as text, {0}, {1}, ... replaced by `params`. Without a locale the chain is
    // searched for the first bundle of that name holding the key; with one, only its bundle.
    std::optional<QString> getString(const QString& name, const QString& key,
                                     const QStringList& params = {},
                                     const QString& locale = {}) const;
    // The stored value along the chain, unconverted; undefined when no bundle holds the key.
    QJsonValue getObject(const QString& name, const QString& key) const;

    // Announces a change, on which bound texts refresh.
    void notifyChange() { emit changed(); }

    // Drops every bundle and the chain (tests, sign-out of the process).
    void reset();

    static QString valueText(const QJsonValue& value);
    // Replaces each {i} by params[i] in one pass, so substituted text is never rescanned.
    static QString substitute(const QString& text, const QStringList& params);

signals:
    void changed();

private:
    const Bundle* find(const QString& locale, const QString& name) const;

    QHash<QString, QHash<QString, Bundle>> m_bundles; // locale -> name -> bundle
    QStringList m_chain;
};

} // namespace lumo
