#pragma once

#include "platform/rtmp/Peer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>

#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace lumo {

// The positional arguments of a server call, read with type checks straight from the decoded
// values: a missing or wrong-typed argument reads as none and the handler names its default.
// Texts and numbers are read without building variants, so a handler allocates only for what
// it keeps.
class CallArgs {
public:
    explicit CallArgs(const zb::rtmp::Args& args) : m_args(args) {}

    std::size_t size() const { return m_args.size(); }
    // The argument, or none past the end.
    const zb::amf::Value* at(std::size_t i) const
    {
        return i < m_args.size() ? &m_args[i] : nullptr;
    }
    // Present and neither undefined nor null.
    bool has(std::size_t i) const
    {
        const zb::amf::Value* v = at(i);
        return v && !v->isUndefined() && !v->isNull();
    }

    std::optional<QString> text(std::size_t i) const
    {
        const zb::amf::Value* v = at(i);
        if (!v || !v->isString())
            return std::nullopt;
        return v->toString();
    }
    std::optional<double> number(std::size_t i) const
    {
        const zb::amf::Value* v = at(i);
        if (!v || !v->isNumber())
            return std::nullopt;
        return v->toDouble();
    }
    // A number cut toward zero and held inside the 32-bit range; NaN reads as none.
    std::optional<int> integer(std::size_t i) const
    {
        const zb::amf::Value* v = at(i);
        if (!v)
            return std::nullopt;
        if (v->isInteger()) {
            const qint64 n = v->toInteger();
            return int(std::clamp<qint64>(n, std::numeric_limits<int>::min(),
                                          std::numeric_limits<int>::max()));
        }
        if (!v->isDouble())
            return std::nullopt;
        const double d = v->toDouble();
        if (std::isnan(d))
            return std::nullopt;
        if (d >= double(std::numeric_limits<int>::max()))
            return std::numeric_limits<int>::max();
        if (d <= double(std::numeric_limits<int>::min()))
            return std::numeric_limits<int>::min();
        return int(d);
    }
    // A Boolean only: the server sends flags as Booleans.
    std::optional<bool> flag(std::size_t i) const
    {
        const zb::amf::Value* v = at(i);
        if (!v || !v->isBool())
            return std::nullopt;
        return v->toBool();
    }
    // An anonymous or typed object (or an array with named members), as a record.
    std::optional<QVariantMap> object(std::size_t i) const
    {
        const zb::amf::Value* v = at(i);
        if (!v || !(v->isObject() || v->isArray()))
            return std::nullopt;
        const QVariant converted = v->toVariant();
        if (converted.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        return converted.toMap();
    }
    // A dense array.
    std::optional<QVariantList> list(std::size_t i) const
    {
        const zb::amf::Value* v = at(i);
        if (!v || !v->isArray())
            return std::nullopt;
        const QVariant converted = v->toVariant();
        if (converted.typeId() != QMetaType::QVariantList)
            return std::nullopt;
        return converted.toList();
    }

private:
    const zb::rtmp::Args& m_args;
};

} // namespace lumo
