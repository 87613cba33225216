#pragma once

#include <cmath>
#include <limits>
#include <optional>

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Type-checked reads of values that come from outside (server objects, stores): a value of
// the wrong type reads as absent, so callers fall back to their default.
namespace lumo::fields {

inline bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

inline std::optional<double> number(const QVariant& v)
{
    if (!isNumber(v))
        return std::nullopt;
    return v.toDouble();
}

inline std::optional<double> number(const QVariantMap& m, const QString& key)
{
    const auto it = m.constFind(key);
    return it == m.cend() ? std::nullopt : number(*it);
}

// A number cut to an integer (toward zero) and held inside the 32-bit range; NaN is absent.
inline std::optional<int> integer(const QVariant& v)
{
    const auto d = number(v);
    if (!d || std::isnan(*d))
        return std::nullopt;
    if (*d >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (*d <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(*d);
}

inline std::optional<int> integer(const QVariantMap& m, const QString& key)
{
    const auto it = m.constFind(key);
    return it == m.cend() ? std::nullopt : integer(*it);
}

inline std::optional<QString> text(const QVariant& v)
{
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

inline std::optional<QString> text(const QVariantMap& m, const QString& key)
{
    const auto it = m.constFind(key);
    return it == m.cend() ? std::nullopt : text(*it);
}

inline bool isList(const QVariant& v)
{
    return v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList;
}

inline std::optional<QVariantList> list(const QVariant& v)
{
    if (!isList(v))
        return std::nullopt;
    return v.toList();
}

inline std::optional<QVariantList> list(const QVariantMap& m, const QString& key)
{
    const auto it = m.constFind(key);
    return it == m.cend() ? std::nullopt : list(*it);
}

inline bool isMap(const QVariant& v)
{
    return v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash;
}

inline std::optional<QVariantMap> map(const QVariant& v)
{
    if (v.typeId() == QMetaType::QVariantMap)
        return v.toMap();
    if (v.typeId() == QMetaType::QVariantHash) {
        QVariantMap out;
        const QVariantHash h = v.toHash();
        for (auto it = h.cbegin(); it != h.cend(); ++it)
            out.insert(it.key(), it.value());
        return out;
    }
    return std::nullopt;
}

inline std::optional<QVariantMap> map(const QVariantMap& m, const QString& key)
{
    const auto it = m.constFind(key);
    return it == m.cend() ? std::nullopt : map(*it);
}

// The truth value of a flag: booleans and numbers only (a number is true when not 0 or NaN).
inline bool truth(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (const auto d = number(v))
        return *d != 0 && !std::isnan(*d);
    return false;
}

inline bool truth(const QVariantMap& m, const QString& key)
{
    const auto it = m.constFind(key);
    return it != m.cend() && truth(*it);
}

} // namespace lumo::fields
