// Store files are JSON in which every value is tagged with its type ([tag, payload]), so
// numbers, texts and the non-finite doubles that JSON cannot spell all come back as written.
#include "platform/store/Store.h"

#include <cmath>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zb::store::codec {
namespace {

// encode() writes both and decode() compares both exactly, so raising the version makes every file
// written before unreadable unless decode() learns to accept the old number too.
const QString FORMAT = QStringLiteral("zembrio-store");
constexpr int VERSION = 1;

QJsonValue encodeDouble(double d)
{
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // -0.0 compares equal to 0, so only signbit can tell them apart. Text keeps the sign.
    if (d == 0 && std::signbit(d))
        return QStringLiteral("-0");
    return d;
}

// Takes a JSON number or exactly one of the four spellings encodeDouble() makes. Anything else
// gives nullopt, numeric text such as "1.5" included; a payload that is neither number nor text
// reads as an empty string and ends there too.
std::optional<double> decodeDouble(const QJsonValue& v)
{
    if (v.isDouble())
        return v.toDouble();
    const QString s = v.toString();
    if (s == QLatin1String("NaN"))
        return std::nan("");
    if (s == QLatin1String("Infinity"))
        return HUGE_VAL;
    if (s == QLatin1String("-Infinity"))
        return -HUGE_VAL;
    if (s == QLatin1String("-0"))
        return -0.0;
    return std::nullopt;
}

QJsonArray tagged(const char* tag, const QJsonValue& payload)
{
    return QJsonArray{QLatin1String(tag), payload};
}

QJsonValue encodeValue(const QVariant& v, int depth);

// Gives a bare object without a tag of its own. encodeValue() wraps it in "m" for nested maps,
// while encode() uses it as it is for the top level.
QJsonValue encodeMap(const QVariantMap& map, int depth)
{
    QJsonObject o;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        o.insert(it.key(), encodeValue(it.value(), depth + 1));
    return o;
}

// Picks the tag by the variant's type. The small integer types share "i", so a short 7 is written
// as ["i",7] and comes back as an int.
QJsonValue encodeValue(const QVariant& v, int depth)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        // Null has no payload, so the array holds the tag alone. decodeValue() accepts that form
        // for "n" and "t" only.
        return QJsonArray{QStringLiteral("n")};
    case QMetaType::Bool:
        return tagged("b", v.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return tagged("i", v.toInt());
    case QMetaType::UInt:
        // A double holds every 32-bit unsigned value exactly, so nothing is lost on the way.
        return tagged("u", double(v.toUInt()));
    case QMetaType::Long:
    case QMetaType::LongLong:
        // Decimal text keeps all 64 bits. A double is exact only up to 2^53, so 9007199254740993
        // passed through one would come back as 9007199254740992.
        return tagged("I", QString::number(v.toLongLong()));
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return tagged("U", QString::number(v.toULongLong()));
    case QMetaType::Double:
        return tagged("d", encodeDouble(v.toDouble()));
    case QMetaType::Float:
        return tagged("f", encodeDouble(double(v.toFloat())));
    case QMetaType::QString:
        return tagged("s", v.toString());
    case QMetaType::QByteArray:
        // A JSON string holds Unicode text, not raw bytes, hence the base64.
        return tagged("y", QString::fromLatin1(v.toByteArray().toBase64()));
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        if (!t.isValid())
            return QJsonArray{QStringLiteral("t")};
        // Keeps the instant but not the time zone: 10:00 at UTC+2 comes back as 08:00 UTC.
        return tagged("t", QString::number(t.toMSecsSinceEpoch()));
    }
    case QMetaType::QVariantMap:
        return tagged("m", encodeMap(v.toMap(), depth));
    // Shares the tag of maps, so a hash comes back as a QVariantMap.
    case QMetaType::QVariantHash: {
        const QVariantHash h = v.toHash();
        QVariantMap m;
        for (auto it = h.cbegin(); it != h.cend(); ++it)
            m.insert(it.key(), it.value());
        return tagged("m", encodeMap(m, depth));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QJsonArray a;
        // A string list arrives here as variants too, so each text gets its own "s" tag and the
        // whole comes back as a QVariantList.
        for (const QVariant& item : v.toList())
            a.append(encodeValue(item, depth + 1));
        return tagged("l", a);
    }
    default:
        return QJsonValue(); // refused by isStorable before we get here
    }
}

// Turns tagged JSON back into variants and refuses whatever does not fit its tag. The methods
// return false on the first problem and the callers pass that straight up; the out argument counts
// only after true, since decodeMap() fills it entry by entry.
struct Decoder {
    QString error;

    // Returns false so that a caller can record the reason and leave in one statement. The first
    // reason is kept.
    bool fail(const QString& why)
    {
        if (error.isEmpty())
            error = why;
        return false;
    }

    bool decodeMap(const QJsonObject& o, int depth, QVariantMap& out)
    {
        for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
            QVariant item;
            if (!decodeValue(it.value(), depth + 1, item))
                return false;
            out.insert(it.key(), item);
        }
        return true;
    }

    bool decodeValue(const QJsonValue& j, int depth, QVariant& out)
    {
        // Bounds the recursion, so a deeply nested file ends in an error and not in an exhausted
        // stack.
        if (depth > MAX_DEPTH)
            return fail(QStringLiteral("values nested too deep"));
        if (!j.isArray())
            return fail(QStringLiteral("value without a type tag"));
        const QJsonArray a = j.toArray();
        const QString tag = a.isEmpty() ? QString() : a.at(0).toString();
        // An empty array or a tag that is not text reads as an empty string and is refused here.
        // The tag.at(0) in the switch below relies on this check.
        if (tag.size() != 1)
            return fail(QStringLiteral("value without a type tag"));
        if (a.size() == 1) {
            if (tag == QLatin1String("n")) {
                out = QVariant();
                return true;
            }
            if (tag == QLatin1String("t")) {
                out = QDateTime();
                return true;
            }
            return fail(QStringLiteral("value without a payload"));
        }
        if (a.size() != 2)
            return fail(QStringLiteral("value with extra elements"));
        const QJsonValue p = a.at(1);
        bool ok = false;
        switch (tag.at(0).unicode()) {
        case 'b':
            if (!p.isBool())
                break;
            out = p.toBool();
            return true;
        case 'i': {
            const double d = p.toDouble(std::nan(""));
            // The cast below is defined only for values in int's range, and it would drop a
            // fraction: 2.5 fails the trunc test and 2147483648 is one past INT_MAX.
            if (!p.isDouble() || d != std::trunc(d) || d < INT_MIN || d > INT_MAX)
                break;
            out = int(d);
            return true;
        }
        case 'u': {
            const double d = p.toDouble(std::nan(""));
            if (!p.isDouble() || d != std::trunc(d) || d < 0 || d > double(UINT_MAX))
                break;
            out = uint(d);
            return true;
        }
        case 'I': {
            // A payload that is not text reads as an empty string, which leaves ok false, as does
            // a number too large for 64 bits.
            const qlonglong n = p.toString().toLongLong(&ok);
            if (!ok)
                break;
            out = n;
            return true;
        }
        case 'U': {
            const qulonglong n = p.toString().toULongLong(&ok);
            if (!ok)
                break;
            out = n;
            return true;
        }
        case 'd':
        case 'f': {
            const auto d = decodeDouble(p);
            if (!d)
                break;
            // The float was widened to double for writing, which is exact, so narrowing it here
            // gives the same float back.
            if (tag == QLatin1String("f"))
                out = float(*d);
            else
                out = *d;
            return true;
        }
        case 's':
            if (!p.isString())
                break;
            out = p.toString();
            return true;
        case 'y': {
            if (!p.isString())
                break;
            // The default decoding skips characters that are not base64 and would return altered
            // bytes; this option makes it fail instead.
            auto r = QByteArray::fromBase64Encoding(p.toString().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
            if (!r)
                break;
            out = *r;
            return true;
        }
        case 't': {
            const qlonglong ms = p.toString().toLongLong(&ok);
            if (!ok)
                break;
            // Built in UTC, so the result does not depend on the time zone of the machine that
            // reads it.
            out = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
            return true;
        }
        case 'm': {
            if (!p.isObject())
                break;
            QVariantMap m;
            // The nested call has already recorded its reason, so this returns without calling
            // fail().
            if (!decodeMap(p.toObject(), depth, m))
                return false;
            out = m;
            return true;
        }
        case 'l': {
            if (!p.isArray())
                break;
            QVariantList l;
            const QJsonArray items = p.toArray();
            l.reserve(items.size());
            for (const QJsonValue& item : items) {
                QVariant v;
                if (!decodeValue(item, depth + 1, v))
                    return false;
                l.append(v);
            }
            out = l;
            return true;
        }
        default:
            return fail(QStringLiteral("unknown type tag"));
        }
        // Each break in the switch lands here: the tag is known, but its payload has the wrong
        // kind or range.
        return fail(QStringLiteral("payload does not match its type tag"));
    }
};

// Walks the value before it is written and stops at the first part that cannot be stored. The
// reason goes to why, which may be null.
bool storable(const QVariant& v, int depth, QString* why)
{
    if (depth > MAX_DEPTH) {
        if (why)
            *why = QStringLiteral("values nested too deep");
        return false;
    }
    // The types accepted here must have a case in encodeValue(). One accepted only here would be
    // written as a bare null, which decodeValue() refuses as untagged, and that makes the whole
    // file unreadable.
    switch (v.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            if (!storable(it.value(), depth + 1, why))
                return false;
        return true;
    }
    case QMetaType::QVariantHash: {
        const QVariantHash h = v.toHash();
        for (auto it = h.cbegin(); it != h.cend(); ++it)
            if (!storable(it.value(), depth + 1, why))
                return false;
        return true;
    }
    case QMetaType::QVariantList:
        for (const QVariant& item : v.toList())
            if (!storable(item, depth + 1, why))
                return false;
        return true;
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::QString:
    case QMetaType::QStringList:
    case QMetaType::QByteArray:
    case QMetaType::QDateTime:
        return true;
    default:
        if (why)
            *why = QStringLiteral("values of type %1 cannot be stored")
                       .arg(QString::fromLatin1(v.metaType().name()));
        return false;
    }
}

} // namespace

bool isStorable(const QVariant& value, QString* why)
{
    // A top-level value has depth 1, as in decode(), which starts its map at 0 and adds one for
    // each entry.
    return storable(value, 1, why);
}

// Does not report values it has no tag for, so they have to pass isStorable() first.
QByteArray encode(const QString& name, const QVariantMap& values)
{
    QJsonObject root;
    root.insert(QStringLiteral("format"), FORMAT);
    root.insert(QStringLiteral("version"), VERSION);
    // The name lets the reader notice a file that was written for a different store.
    root.insert(QStringLiteral("name"), name);
    root.insert(QStringLiteral("values"), encodeMap(values, 0));
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Goes from the outside in: size, JSON syntax, format, version, shape, then the values. One bad
// value fails the whole file, so a caller does not get a partly filled map. The reason goes to
// error, if given.
std::optional<Decoded> decode(const QByteArray& bytes, QString* error)
{
    auto failed = [error](const QString& why) -> std::optional<Decoded> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (bytes.size() > MAX_FILE_BYTES)
        return failed(QStringLiteral("file larger than %1 bytes").arg(MAX_FILE_BYTES));
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return failed(QStringLiteral("not JSON: %1 at %2")
                          .arg(parseError.errorString())
                          .arg(parseError.offset));
    const QJsonObject root = doc.object();
    if (!doc.isObject() || root.value(QStringLiteral("format")).toString() != FORMAT)
        return failed(QStringLiteral("not a store file"));
    // A missing or non-numeric version becomes -1, which cannot equal VERSION.
    if (root.value(QStringLiteral("version")).toInt(-1) != VERSION)
        return failed(QStringLiteral("unknown store file version"));
    const QJsonValue name = root.value(QStringLiteral("name"));
    const QJsonValue values = root.value(QStringLiteral("values"));
    if (!name.isString() || !values.isObject())
        return failed(QStringLiteral("store file without name or values"));
    Decoded out;
    out.name = name.toString();
    Decoder d;
    if (!d.decodeMap(values.toObject(), 0, out.values))
        return failed(d.error);
    return out;
}

} // namespace zb::store::codec
