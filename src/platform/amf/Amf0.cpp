#include "platform/amf/Amf0.h"

#include "platform/amf/Utf8_p.h"

namespace zb::amf {

using namespace detail;

namespace {
enum Marker : quint8 {
    kNumber = 0x00,
    kBoolean = 0x01,
    kString = 0x02,
    kObject = 0x03,
    kMovieClip = 0x04,
    kNull = 0x05,
    kUndefined = 0x06,
    kReference = 0x07,
    kEcmaArray = 0x08,
    kObjectEnd = 0x09,
    kStrictArray = 0x0A,
    kDate = 0x0B,
    kLongString = 0x0C,
    kUnsupported = 0x0D,
    kRecordSet = 0x0E,
    kXmlDocument = 0x0F,
    kTypedObject = 0x10,
    kAvmPlus = 0x11,
};

template <typename T>
Value wrap(std::shared_ptr<T> node)
{
    return Value(std::shared_ptr<Node>(std::move(node)));
}

Error encodeError(ErrorCode code, QString message) { return Error{code, 0, std::move(message)}; }
} // namespace

// ---- decoder ----

Amf0Decoder::Amf0Decoder(QByteArrayView data, const Limits& limits)
    : m_data(data), m_limits(limits), m_amf3(data, limits)
{
}

void Amf0Decoder::reset(QByteArrayView data)
{
    m_data = data;
    m_pos = 0;
    m_values = 0;
    m_objects.clear();
    m_amf3.reset(data);
}

void Amf0Decoder::setLimits(const Limits& limits)
{
    m_limits = limits;
    m_amf3.setLimits(limits);
}

bool Amf0Decoder::fail(ErrorCode code, QString message)
{
    m_error = Error{code, m_pos, std::move(message)};
    return false;
}

Result<Value> Amf0Decoder::read()
{
    if (m_data.size() > m_limits.maxTotalBytes)
        return Error{ErrorCode::LimitExceeded, 0, QStringLiteral("input of %1 bytes").arg(m_data.size())};
    Value v;
    if (!value(0, v))
        return m_error;
    return v;
}

Result<std::vector<Value>> Amf0Decoder::readAll()
{
    if (m_data.size() > m_limits.maxTotalBytes)
        return Error{ErrorCode::LimitExceeded, 0, QStringLiteral("input of %1 bytes").arg(m_data.size())};
    std::vector<Value> values;
    values.reserve(4);
    while (!atEnd()) {
        values.emplace_back();
        if (!value(0, values.back()))
            return m_error;
    }
    return values;
}

Result<quint8> Amf0Decoder::readU8()
{
    if (remaining() < 1)
        return Error{ErrorCode::Truncated, m_pos, QStringLiteral("byte expected")};
    return quint8(m_data[m_pos++]);
}

Result<quint16> Amf0Decoder::readU16()
{
    quint16 v = 0;
    if (!u16(v))
        return m_error;
    return v;
}

Result<quint32> Amf0Decoder::readU32()
{
    quint32 v = 0;
    if (!u32(v))
        return m_error;
    return v;
}

Result<QString> Amf0Decoder::readUtf8()
{
    quint16 n = 0;
    QString s;
    if (!u16(n) || !utf8(n, s))
        return m_error;
    return s;
}

bool Amf0Decoder::u16(quint16& out)
{
    if (remaining() < 2)
        return fail(ErrorCode::Truncated, QStringLiteral("16-bit integer expected"));
    out = readBigEndian16(m_data.data() + m_pos);
    m_pos += 2;
    return true;
}

bool Amf0Decoder::u32(quint32& out)
{
    if (remaining() < 4)
        return fail(ErrorCode::Truncated, QStringLiteral("32-bit integer expected"));
    out = readBigEndian32(m_data.data() + m_pos);
    m_pos += 4;
    return true;
}

bool Amf0Decoder::utf8(qsizetype length, QString& out)
{
    if (length > m_limits.maxStringBytes)
        return fail(ErrorCode::LimitExceeded, QStringLiteral("string of %1 bytes").arg(length));
    if (length > remaining())
        return fail(ErrorCode::Truncated, QStringLiteral("string of %1 bytes, input ends first").arg(length));
    out = m_amf3.m_cache.get(m_data.data() + m_pos, length);
    m_pos += length;
    return true;
}

bool Amf0Decoder::properties(std::vector<Property>& into, int depth)
{
    into.reserve(8);
    for (;;) {
        quint16 length = 0;
        if (!u16(length))
            return false;
        if (length == 0) {
            if (atEnd())
                return fail(ErrorCode::Truncated, QStringLiteral("object end expected"));
            if (quint8(m_data[m_pos]) == kObjectEnd) {
                ++m_pos;
                return true;
            }
        }
        if (qsizetype(into.size()) >= m_limits.maxElements)
            return fail(ErrorCode::LimitExceeded, QStringLiteral("too many members"));
        QString key;
        if (!utf8(length, key))
            return false;
        into.emplace_back(std::move(key), Value());
        if (!value(depth + 1, into.back().second))
            return false;
    }
}

bool Amf0Decoder::value(int depth, Value& out)
{
    if (++m_values > m_limits.maxValues)
        return fail(ErrorCode::LimitExceeded, QStringLiteral("too many values in one message"));
    if (atEnd())
        return fail(ErrorCode::Truncated, QStringLiteral("value expected"));
    const quint8 marker = quint8(m_data[m_pos++]);
    switch (marker) {
    case kNumber:
        if (remaining() < 8)
            return fail(ErrorCode::Truncated, QStringLiteral("number cut short"));
        out = Value(detail::readDouble(m_data.data() + m_pos));
        m_pos += 8;
        return true;
    case kBoolean:
        if (remaining() < 1)
            return fail(ErrorCode::Truncated, QStringLiteral("boolean cut short"));
        out = Value(m_data[m_pos++] != 0);
        return true;
    case kString: {
        quint16 n = 0;
        QString s;
        if (!u16(n) || !utf8(n, s))
            return false;
        out = Value(std::move(s));
        return true;
    }
    case kLongString:
    case kXmlDocument: {
        quint32 n = 0;
        QString s;
        if (!u32(n) || !utf8(qsizetype(n), s))
            return false;
        out = marker == kLongString ? Value(std::move(s)) : Value::xmlDocument(std::move(s));
        return true;
    }
    case kNull: out = Value(nullptr); return true;
    case kUndefined:
    case kUnsupported: out = Value(); return true;
    case kReference: {
        quint16 index = 0;
        if (!u16(index))
            return false;
        if (index >= m_objects.size())
            return fail(ErrorCode::BadReference, QStringLiteral("reference %1 of %2").arg(index).arg(m_objects.size()));
        const Slot& slot = m_objects[index];
        // A reference to a container still being read closes a cycle: keep it weak.
        out = slot.open ? Value::backReference(slot.value) : slot.value;
        return true;
    }
    case kDate: {
        if (remaining() < 10)
            return fail(ErrorCode::Truncated, QStringLiteral("date cut short"));
        const double ms = detail::readDouble(m_data.data() + m_pos);
        const qint16 tz = qint16(readBigEndian16(m_data.data() + m_pos + 8));
        m_pos += 10;
        out = Value(Date{ms, tz});
        return true;
    }
    case kObject:
    case kTypedObject:
    case kEcmaArray:
    case kStrictArray: break;
    case kAvmPlus: {
        m_amf3.m_pos = m_pos;
        m_amf3.m_values = m_values;
        const bool ok = m_amf3.value(depth, out);
        m_pos = m_amf3.m_pos;
        m_values = m_amf3.m_values;
        if (!ok)
            m_error = m_amf3.m_error;
        return ok;
    }
    case kMovieClip:
    case kObjectEnd:
    case kRecordSet:
    default:
        --m_pos;
        return fail(ErrorCode::BadMarker, QStringLiteral("AMF0 marker 0x%1").arg(marker, 2, 16, QLatin1Char('0')));
    }

    if (depth >= m_limits.maxDepth)
        return fail(ErrorCode::LimitExceeded, QStringLiteral("nesting deeper than %1").arg(m_limits.maxDepth));

    if (marker == kObject || marker == kTypedObject) {
        QString className;
        if (marker == kTypedObject) {
            quint16 n = 0;
            if (!u16(n) || !utf8(n, className))
                return false;
        }
        auto node = std::make_shared<Object>(std::move(className));
        Object& object = *node;
        out = wrap(std::move(node));
        const size_t slot = m_objects.size();
        m_objects.push_back({out, true});
        if (!properties(object.properties, depth))
            return false;
        m_objects[slot].open = false;
        return true;
    }

    quint32 count = 0;
    if (!u32(count))
        return false;
    auto node = std::make_shared<Array>();
    Array& array = *node;
    out = wrap(std::move(node));
    const size_t slot = m_objects.size();
    m_objects.push_back({out, true});
    if (marker == kEcmaArray) {
        // The count is only a hint; the members run to the object end.
        if (!properties(array.associative, depth))
            return false;
    } else {
        if (count > quint64(m_limits.maxElements))
            return fail(ErrorCode::LimitExceeded, QStringLiteral("%1 elements declared").arg(count));
        if (count > quint64(remaining()))
            return fail(ErrorCode::Truncated, QStringLiteral("%1 elements declared, input ends first").arg(count));
        array.dense.resize(count);
        for (quint32 i = 0; i < count; ++i) {
            if (!value(depth + 1, array.dense[i]))
                return false;
        }
    }
    m_objects[slot].open = false;
    return true;
}

// ---- encoder ----

Amf0Encoder::Amf0Encoder(QByteArray& out, int maxDepth) : m_out(out), m_maxDepth(maxDepth), m_amf3(out, maxDepth) {}

void Amf0Encoder::reset()
{
    m_objects.clear();
    m_objectCount = 0;
    m_amf3.reset();
}

void Amf0Encoder::writeU16(quint16 v) { appendBigEndian16(m_out, v); }
void Amf0Encoder::writeU32(quint32 v) { appendBigEndian32(m_out, v); }

void Amf0Encoder::writeNumber(double v)
{
    m_out.append(char(kNumber));
    appendDouble(m_out, v);
}

void Amf0Encoder::writeBool(bool v)
{
    const char b[2] = {char(kBoolean), char(v ? 1 : 0)};
    m_out.append(b, 2);
}

void Amf0Encoder::writeString(QStringView s)
{
    const qsizetype n = utf8Length(s);
    if (n <= 0xFFFF) {
        m_out.append(char(kString));
        appendBigEndian16(m_out, quint16(n));
    } else {
        m_out.append(char(kLongString));
        appendBigEndian32(m_out, quint32(n));
    }
    appendUtf8(m_out, s, n);
}

Status Amf0Encoder::writeUtf8(QStringView s)
{
    const qsizetype n = utf8Length(s);
    if (n > 0xFFFF)
        return encodeError(ErrorCode::Unsupported, QStringLiteral("a name of %1 bytes").arg(n));
    appendBigEndian16(m_out, quint16(n));
    appendUtf8(m_out, s, n);
    return {};
}

Status Amf0Encoder::write(const Value& value) { return writeValue(value, 0); }

Status Amf0Encoder::writeAmf3(const Value& value, int depth)
{
    m_out.append(char(kAvmPlus));
    return m_amf3.writeValue(value, depth);
}

bool Amf0Encoder::writeReference(const Value& value)
{
    const int index = m_objects.find(value.rawNode());
    if (index >= 0) {
        const char b[3] = {char(kReference), char(index >> 8), char(index)};
        m_out.append(b, 3);
        return true;
    }
    // Past the 16-bit index range a container can only be sent inline.
    if (m_objectCount <= 0xFFFF)
        m_objects.add(value.node(), m_objectCount);
    ++m_objectCount;
    return false;
}

Status Amf0Encoder::writeProperties(const std::vector<Property>& props, int depth)
{
    for (const auto& [key, v] : props) {
        if (auto s = writeUtf8(key); !s)
            return s;
        if (auto s = writeValue(v, depth + 1); !s)
            return s;
    }
    const char end[3] = {0, 0, char(kObjectEnd)};
    m_out.append(end, 3);
    return {};
}

Status Amf0Encoder::writeValue(const Value& value, int depth)
{
    if (m_avmPlus)
        return writeAmf3(value, depth);
    switch (value.type()) {
    case Type::Undefined: writeUndefined(); return {};
    case Type::Null: writeNull(); return {};
    case Type::Bool: writeBool(value.toBool()); return {};
    case Type::Integer:
    case Type::Double: writeNumber(value.toDouble()); return {};
    case Type::String: writeString(*std::get_if<QString>(&value.m_data)); return {};
    case Type::Date: {
        const Date d = value.toDate();
        m_out.append(char(kDate));
        appendDouble(m_out, d.ms);
        appendBigEndian16(m_out, quint16(d.tzMinutes));
        return {};
    }
    case Type::XmlDocument: {
        const QString& text = std::get_if<Value::XmlDocumentText>(&value.m_data)->text;
        const qsizetype n = utf8Length(text);
        if (n > qsizetype(0xFFFFFFFFu))
            return encodeError(ErrorCode::Unsupported, QStringLiteral("XML too long"));
        m_out.append(char(kXmlDocument));
        appendBigEndian32(m_out, quint32(n));
        appendUtf8(m_out, text, n);
        return {};
    }
    case Type::Object:
    case Type::Array: break;
    default: return writeAmf3(value, depth);  // no AMF0 form
    }

    const Node* node = value.rawNode();
    if (node->type() == Type::Object && static_cast<const Object&>(*node).externalizable)
        return writeAmf3(value, depth);
    if (depth >= m_maxDepth)
        return encodeError(ErrorCode::LimitExceeded, QStringLiteral("nesting deeper than %1").arg(m_maxDepth));
    if (writeReference(value))
        return {};

    if (node->type() == Type::Object) {
        const auto& object = static_cast<const Object&>(*node);
        if (object.className.isEmpty()) {
            m_out.append(char(kObject));
        } else {
            m_out.append(char(kTypedObject));
            if (auto s = writeUtf8(object.className); !s)
                return s;
        }
        return writeProperties(object.properties, depth);
    }

    const auto& array = static_cast<const Array&>(*node);
    if (array.associative.empty()) {
        m_out.append(char(kStrictArray));
        appendBigEndian32(m_out, quint32(array.dense.size()));
        for (const Value& v : array.dense) {
            if (auto s = writeValue(v, depth + 1); !s)
                return s;
        }
        return {};
    }
    // An ECMA array carries the dense part under its indexes.
    m_out.append(char(kEcmaArray));
    appendBigEndian32(m_out, quint32(array.dense.size() + array.associative.size()));
    for (size_t i = 0; i < array.dense.size(); ++i) {
        if (auto s = writeUtf8(QString::number(i)); !s)
            return s;
        if (auto s = writeValue(array.dense[i], depth + 1); !s)
            return s;
    }
    return writeProperties(array.associative, depth);
}

} // namespace zb::amf
