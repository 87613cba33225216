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

Error Amf0Decoder::fail(ErrorCode code, QString message) const
{
    return Error{code, m_pos, std::move(message)};
}

Status Amf0Decoder::countValue()
{
    if (++m_values > m_limits.maxValues)
        return fail(ErrorCode::LimitExceeded, QStringLiteral("too many values in one message"));
    return {};
}

Result<Value> Amf0Decoder::read()
{
    if (m_data.size() > m_limits.maxTotalBytes)
        return fail(ErrorCode::LimitExceeded, QStringLiteral("input of %1 bytes").arg(m_data.size()));
    return readValue(0);
}

Result<std::vector<Value>> Amf0Decoder::readAll()
{
    std::vector<Value> values;
    while (!atEnd()) {
        auto v = read();
        if (!v)
            return v.error();
        values.push_back(std::move(v).value());
    }
    return values;
}

Result<quint8> Amf0Decoder::readU8()
{
    if (remaining() < 1)
        return fail(ErrorCode::Truncated, QStringLiteral("byte expected"));
    return quint8(m_data[m_pos++]);
}

Result<quint16> Amf0Decoder::readU16()
{
    if (remaining() < 2)
        return fail(ErrorCode::Truncated, QStringLiteral("16-bit integer expected"));
    const quint16 v = readBigEndian16(m_data.data() + m_pos);
    m_pos += 2;
    return v;
}

Result<quint32> Amf0Decoder::readU32()
{
    if (remaining() < 4)
        return fail(ErrorCode::Truncated, QStringLiteral("32-bit integer expected"));
    const quint32 v = readBigEndian32(m_data.data() + m_pos);
    m_pos += 4;
    return v;
}

Result<QString> Amf0Decoder::readUtf8Body(qsizetype length)
{
    if (length > m_limits.maxStringBytes)
        return fail(ErrorCode::LimitExceeded, QStringLiteral("string of %1 bytes").arg(length));
    if (length > remaining())
        return fail(ErrorCode::Truncated, QStringLiteral("string of %1 bytes, input ends first").arg(length));
    QString s = QString::fromUtf8(m_data.data() + m_pos, length);
    m_pos += length;
    return s;
}

Result<QString> Amf0Decoder::readUtf8()
{
    auto n = readU16();
    if (!n)
        return n.error();
    return readUtf8Body(*n);
}

Result<Value> Amf0Decoder::readProperties(std::vector<Property>& into, int depth)
{
    for (;;) {
        auto length = readU16();
        if (!length)
            return length.error();
        if (*length == 0) {
            if (atEnd())
                return fail(ErrorCode::Truncated, QStringLiteral("object end expected"));
            if (quint8(m_data[m_pos]) == kObjectEnd) {
                ++m_pos;
                return Value();
            }
        }
        if (qsizetype(into.size()) >= m_limits.maxElements)
            return fail(ErrorCode::LimitExceeded, QStringLiteral("too many members"));
        auto key = readUtf8Body(*length);
        if (!key)
            return key.error();
        auto v = readValue(depth + 1);
        if (!v)
            return v.error();
        into.emplace_back(std::move(key).value(), std::move(v).value());
    }
}

Result<Value> Amf0Decoder::readValue(int depth)
{
    if (auto c = countValue(); !c)
        return c.error();
    if (atEnd())
        return fail(ErrorCode::Truncated, QStringLiteral("value expected"));
    const quint8 marker = quint8(m_data[m_pos++]);
    switch (marker) {
    case kNumber: {
        if (remaining() < 8)
            return fail(ErrorCode::Truncated, QStringLiteral("number cut short"));
        const double d = detail::readDouble(m_data.data() + m_pos);
        m_pos += 8;
        return Value(d);
    }
    case kBoolean: {
        auto b = readU8();
        if (!b)
            return b.error();
        return Value(*b != 0);
    }
    case kString: {
        auto s = readUtf8();
        if (!s)
            return s.error();
        return Value(std::move(s).value());
    }
    case kLongString:
    case kXmlDocument: {
        auto n = readU32();
        if (!n)
            return n.error();
        auto s = readUtf8Body(qsizetype(*n));
        if (!s)
            return s.error();
        return marker == kLongString ? Value(std::move(s).value()) : Value::xmlDocument(std::move(s).value());
    }
    case kNull: return Value(nullptr);
    case kUndefined:
    case kUnsupported: return Value();
    case kReference: {
        auto index = readU16();
        if (!index)
            return index.error();
        if (*index >= m_objects.size())
            return fail(ErrorCode::BadReference, QStringLiteral("reference %1 of %2").arg(*index).arg(m_objects.size()));
        const Slot& slot = m_objects[*index];
        // A reference to a container still being read closes a cycle: keep it weak.
        return slot.open ? Value::backReference(slot.value) : slot.value;
    }
    case kDate: {
        if (remaining() < 10)
            return fail(ErrorCode::Truncated, QStringLiteral("date cut short"));
        const double ms = detail::readDouble(m_data.data() + m_pos);
        const qint16 tz = qint16(readBigEndian16(m_data.data() + m_pos + 8));
        m_pos += 10;
        return Value(Date{ms, tz});
    }
    case kObject:
    case kTypedObject:
    case kEcmaArray:
    case kStrictArray: break;
    case kAvmPlus: {
        m_amf3.m_pos = m_pos;
        m_amf3.m_values = m_values;
        auto v = m_amf3.readValue(depth);
        m_pos = m_amf3.m_pos;
        m_values = m_amf3.m_values;
        return v;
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
            auto name = readUtf8();
            if (!name)
                return name.error();
            className = std::move(name).value();
        }
        auto object = std::make_shared<Object>(std::move(className));
        Value result = wrap(object);
        m_objects.push_back({result, true});
        const size_t slot = m_objects.size() - 1;
        if (auto r = readProperties(object->properties, depth); !r)
            return r.error();
        m_objects[slot].open = false;
        return result;
    }

    auto count = readU32();
    if (!count)
        return count.error();
    auto array = std::make_shared<Array>();
    Value result = wrap(array);
    m_objects.push_back({result, true});
    const size_t slot = m_objects.size() - 1;
    if (marker == kEcmaArray) {
        // The count is only a hint; the members run to the object end.
        if (auto r = readProperties(array->associative, depth); !r)
            return r.error();
    } else {
        if (*count > quint64(m_limits.maxElements))
            return fail(ErrorCode::LimitExceeded, QStringLiteral("%1 elements declared").arg(*count));
        if (*count > quint64(remaining()))
            return fail(ErrorCode::Truncated, QStringLiteral("%1 elements declared, input ends first").arg(*count));
        array->dense.reserve(*count);
        for (quint32 i = 0; i < *count; ++i) {
            auto v = readValue(depth + 1);
            if (!v)
                return v.error();
            array->dense.push_back(std::move(v).value());
        }
    }
    m_objects[slot].open = false;
    return result;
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

bool Amf0Encoder::writeReference(const Node* node)
{
    auto it = m_objects.find(node);
    if (it != m_objects.end()) {
        m_out.append(char(kReference));
        appendBigEndian16(m_out, quint16(it->second));
        return true;
    }
    // Past the 16-bit index range a container can only be sent inline.
    if (m_objectCount <= 0xFFFF)
        m_objects.emplace(node, m_objectCount);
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
    case Type::String: writeString(value.toString()); return {};
    case Type::Date: {
        const Date d = value.toDate();
        m_out.append(char(kDate));
        appendDouble(m_out, d.ms);
        appendBigEndian16(m_out, quint16(d.tzMinutes));
        return {};
    }
    case Type::XmlDocument: {
        const QString text = value.toString();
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

    const std::shared_ptr<Node> node = value.node();
    if (node->type() == Type::Object && static_cast<const Object&>(*node).externalizable)
        return writeAmf3(value, depth);
    if (depth >= m_maxDepth)
        return encodeError(ErrorCode::LimitExceeded, QStringLiteral("nesting deeper than %1").arg(m_maxDepth));
    if (writeReference(node.get()))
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
