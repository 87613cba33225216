#include "platform/amf/Amf3.h"

#include "platform/amf/Utf8_p.h"

#include <bit>
#include <cstring>
#include <functional>

namespace zb::amf {

using namespace detail;

namespace {
enum Marker : quint8 {
    kUndefined = 0x00,
    kNull = 0x01,
    kFalse = 0x02,
    kTrue = 0x03,
    kInteger = 0x04,
    kDouble = 0x05,
    kString = 0x06,
    kXmlDocument = 0x07,
    kDate = 0x08,
    kArray = 0x09,
    kObject = 0x0A,
    kXml = 0x0B,
    kByteArray = 0x0C,
    kIntVector = 0x0D,
    kUIntVector = 0x0E,
    kDoubleVector = 0x0F,
    kObjectVector = 0x10,
    kDictionary = 0x11,
};

constexpr qint64 kIntMin = -(qint64(1) << 28);
constexpr qint64 kIntMax = (qint64(1) << 28) - 1;
constexpr quint32 kMaxU29Length = (1u << 28) - 1;  // a length shifted left by one must fit 29 bits

template <typename T>
Value wrap(std::shared_ptr<T> node)
{
    return Value(std::shared_ptr<Node>(std::move(node)));
}
} // namespace

// ---- Externals ----

void Externals::add(const QString& className, Reader reader, Writer writer)
{
    for (auto& e : m_entries) {
        if (e.className == className) {
            e.reader = std::move(reader);
            e.writer = std::move(writer);
            return;
        }
    }
    m_entries.push_back({className, std::move(reader), std::move(writer)});
}

const Externals::Reader* Externals::reader(QStringView className) const
{
    for (const auto& e : m_entries) {
        if (e.className == className && e.reader)
            return &e.reader;
    }
    return nullptr;
}

const Externals::Writer* Externals::writer(QStringView className) const
{
    for (const auto& e : m_entries) {
        if (e.className == className && e.writer)
            return &e.writer;
    }
    return nullptr;
}

// ---- decoder ----

Amf3Decoder::Amf3Decoder(QByteArrayView data, const Limits& limits) : m_data(data), m_limits(limits) {}

void Amf3Decoder::reset(QByteArrayView data)
{
    m_data = data;
    m_pos = 0;
    m_values = 0;
    m_depthBase = 0;
    m_strings.clear();
    m_objects.clear();
    m_traits.clear();
}

Error Amf3Decoder::fail(ErrorCode code, QString message) const
{
    return Error{code, m_pos, std::move(message)};
}

Status Amf3Decoder::countValue()
{
    if (++m_values > m_limits.maxValues)
        return fail(ErrorCode::LimitExceeded, QStringLiteral("too many values in one message"));
    return {};
}

Status Amf3Decoder::checkCount(quint64 count, qsizetype minBytesEach)
{
    if (count > quint64(m_limits.maxElements))
        return fail(ErrorCode::LimitExceeded, QStringLiteral("%1 elements declared").arg(count));
    // Every element takes at least minBytesEach bytes, so a count the input cannot hold is
    // refused before anything is allocated for it.
    if (count * quint64(minBytesEach) > quint64(remaining()))
        return fail(ErrorCode::Truncated, QStringLiteral("%1 elements declared, input ends first").arg(count));
    return {};
}

size_t Amf3Decoder::openSlot(Value value)
{
    m_objects.push_back({std::move(value), true});
    return m_objects.size() - 1;
}

Result<Value> Amf3Decoder::read()
{
    if (m_data.size() > m_limits.maxTotalBytes)
        return fail(ErrorCode::LimitExceeded, QStringLiteral("input of %1 bytes").arg(m_data.size()));
    return readValue(m_depthBase);
}

Result<quint8> Amf3Decoder::readU8()
{
    if (remaining() < 1)
        return fail(ErrorCode::Truncated, QStringLiteral("byte expected"));
    return quint8(m_data[m_pos++]);
}

Result<quint32> Amf3Decoder::readU32()
{
    if (remaining() < 4)
        return fail(ErrorCode::Truncated, QStringLiteral("32-bit integer expected"));
    const quint32 v = readBigEndian32(m_data.data() + m_pos);
    m_pos += 4;
    return v;
}

Result<double> Amf3Decoder::readDouble()
{
    if (remaining() < 8)
        return fail(ErrorCode::Truncated, QStringLiteral("double expected"));
    const double v = detail::readDouble(m_data.data() + m_pos);
    m_pos += 8;
    return v;
}

Result<quint32> Amf3Decoder::readU29()
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i) {
        if (m_pos >= m_data.size())
            return fail(ErrorCode::Truncated, QStringLiteral("U29 integer cut short"));
        const quint8 b = quint8(m_data[m_pos++]);
        if (i == 3)
            return (v << 8) | b;  // the fourth byte carries eight bits
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80))
            return v;
    }
    return v;
}

Result<QByteArray> Amf3Decoder::readBytes(qsizetype count)
{
    if (count < 0 || count > remaining())
        return fail(ErrorCode::Truncated, QStringLiteral("%1 bytes expected").arg(count));
    QByteArray out(m_data.data() + m_pos, count);
    m_pos += count;
    return out;
}

Result<QString> Amf3Decoder::readUtf8Body(qsizetype length)
{
    if (length > m_limits.maxStringBytes)
        return fail(ErrorCode::LimitExceeded, QStringLiteral("string of %1 bytes").arg(length));
    if (length > remaining())
        return fail(ErrorCode::Truncated, QStringLiteral("string of %1 bytes, input ends first").arg(length));
    QString s = QString::fromUtf8(m_data.data() + m_pos, length);
    m_pos += length;
    return s;
}

Result<QString> Amf3Decoder::readString()
{
    auto h = readU29();
    if (!h)
        return h.error();
    if (!(*h & 1)) {
        const quint32 index = *h >> 1;
        if (index >= m_strings.size())
            return fail(ErrorCode::BadReference, QStringLiteral("string reference %1 of %2").arg(index).arg(m_strings.size()));
        return m_strings[index];
    }
    const qsizetype length = *h >> 1;
    if (length == 0)
        return QString();
    auto s = readUtf8Body(length);
    if (s)
        m_strings.push_back(*s);
    return s;
}

Result<Value> Amf3Decoder::objectReference(quint32 index)
{
    if (index >= m_objects.size())
        return fail(ErrorCode::BadReference, QStringLiteral("object reference %1 of %2").arg(index).arg(m_objects.size()));
    const ObjectSlot& slot = m_objects[index];
    // A reference to a container still being read is a cycle; a weak link keeps the graph freeable.
    return slot.open ? Value::backReference(slot.value) : slot.value;
}

Result<Value> Amf3Decoder::readValue(int depth)
{
    if (auto c = countValue(); !c)
        return c.error();
    if (atEnd())
        return fail(ErrorCode::Truncated, QStringLiteral("value expected"));
    const quint8 marker = quint8(m_data[m_pos++]);
    return readMarked(marker, depth);
}

Result<Value> Amf3Decoder::readMarked(quint8 marker, int depth)
{
    switch (marker) {
    case kUndefined: return Value();
    case kNull: return Value(nullptr);
    case kFalse: return Value(false);
    case kTrue: return Value(true);
    case kInteger: {
        auto u = readU29();
        if (!u)
            return u.error();
        qint64 v = *u;
        if (v & 0x10000000)
            v -= 0x20000000;
        return Value::integer(v);
    }
    case kDouble: {
        auto d = readDouble();
        if (!d)
            return d.error();
        return Value(*d);
    }
    case kString: {
        auto s = readString();
        if (!s)
            return s.error();
        return Value(std::move(s).value());
    }
    case kXmlDocument: return readXml(true);
    case kXml: return readXml(false);
    case kDate: return readDate();
    case kByteArray: return readByteArray();
    case kArray:
    case kObject:
    case kIntVector:
    case kUIntVector:
    case kDoubleVector:
    case kObjectVector:
    case kDictionary:
        if (depth >= m_limits.maxDepth)
            return fail(ErrorCode::LimitExceeded, QStringLiteral("nesting deeper than %1").arg(m_limits.maxDepth));
        switch (marker) {
        case kArray: return readArray(depth);
        case kObject: return readObject(depth);
        case kObjectVector: return readObjectVector(depth);
        case kDictionary: return readDictionary(depth);
        default: return readIntVector(marker);
        }
    default:
        --m_pos;
        return fail(ErrorCode::BadMarker, QStringLiteral("AMF3 marker 0x%1").arg(marker, 2, 16, QLatin1Char('0')));
    }
}

Result<Value> Amf3Decoder::readDate()
{
    auto h = readU29();
    if (!h)
        return h.error();
    if (!(*h & 1))
        return objectReference(*h >> 1);
    auto ms = readDouble();
    if (!ms)
        return ms.error();
    Value v(Date{*ms, 0});
    m_objects.push_back({v, false});
    return v;
}

Result<Value> Amf3Decoder::readXml(bool document)
{
    auto h = readU29();
    if (!h)
        return h.error();
    if (!(*h & 1))
        return objectReference(*h >> 1);
    auto text = readUtf8Body(*h >> 1);
    if (!text)
        return text.error();
    Value v = document ? Value::xmlDocument(std::move(text).value()) : Value::xml(std::move(text).value());
    m_objects.push_back({v, false});
    return v;
}

Result<Value> Amf3Decoder::readByteArray()
{
    auto h = readU29();
    if (!h)
        return h.error();
    if (!(*h & 1))
        return objectReference(*h >> 1);
    const qsizetype length = *h >> 1;
    if (length > m_limits.maxStringBytes)
        return fail(ErrorCode::LimitExceeded, QStringLiteral("byte array of %1 bytes").arg(length));
    auto bytes = readBytes(length);
    if (!bytes)
        return bytes.error();
    Value v(*bytes);
    m_objects.push_back({v, false});
    return v;
}

Result<Value> Amf3Decoder::readArray(int depth)
{
    auto h = readU29();
    if (!h)
        return h.error();
    if (!(*h & 1))
        return objectReference(*h >> 1);
    const quint32 count = *h >> 1;
    if (auto c = checkCount(count, 1); !c)
        return c.error();
    auto array = std::make_shared<Array>();
    Value result = wrap(array);
    const size_t slot = openSlot(result);
    for (;;) {
        auto key = readString();
        if (!key)
            return key.error();
        if (key->isEmpty())
            break;
        if (qsizetype(array->associative.size()) >= m_limits.maxElements)
            return fail(ErrorCode::LimitExceeded, QStringLiteral("too many associative members"));
        auto v = readValue(depth + 1);
        if (!v)
            return v.error();
        array->associative.emplace_back(std::move(key).value(), std::move(v).value());
    }
    array->dense.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        auto v = readValue(depth + 1);
        if (!v)
            return v.error();
        array->dense.push_back(std::move(v).value());
    }
    m_objects[slot].open = false;
    return result;
}

Result<Value> Amf3Decoder::readObject(int depth)
{
    auto h = readU29();
    if (!h)
        return h.error();
    if (!(*h & 1))
        return objectReference(*h >> 1);
    size_t traitsIndex = 0;
    if (!(*h & 2)) {
        traitsIndex = *h >> 2;
        if (traitsIndex >= m_traits.size())
            return fail(ErrorCode::BadReference, QStringLiteral("traits reference %1 of %2").arg(traitsIndex).arg(m_traits.size()));
    } else {
        TraitsInfo traits;
        traits.externalizable = (*h & 4) != 0;
        traits.dynamic = (*h & 8) != 0;
        const quint32 sealedCount = traits.externalizable ? 0 : *h >> 4;
        if (auto c = checkCount(sealedCount, 1); !c)
            return c.error();
        auto className = readString();
        if (!className)
            return className.error();
        traits.className = std::move(className).value();
        traits.sealed.reserve(sealedCount);
        for (quint32 i = 0; i < sealedCount; ++i) {
            auto name = readString();
            if (!name)
                return name.error();
            traits.sealed.push_back(std::move(name).value());
        }
        m_traits.push_back(std::move(traits));
        traitsIndex = m_traits.size() - 1;
    }

    auto object = std::make_shared<Object>(m_traits[traitsIndex].className);
    object->dynamic = m_traits[traitsIndex].dynamic;
    object->externalizable = m_traits[traitsIndex].externalizable;
    Value result = wrap(object);
    const size_t slot = openSlot(result);

    if (object->externalizable) {
        const Externals::Reader* reader = m_externals ? m_externals->reader(object->className) : nullptr;
        if (!reader)
            return fail(ErrorCode::Unsupported, QStringLiteral("externalizable class \"%1\" has no reader").arg(object->className));
        const int savedBase = m_depthBase;
        m_depthBase = depth + 1;
        Status s = (*reader)(*this, *object);
        m_depthBase = savedBase;
        if (!s)
            return s.error();
        m_objects[slot].open = false;
        return result;
    }

    const size_t sealedCount = m_traits[traitsIndex].sealed.size();
    object->sealedCount = int(sealedCount);
    object->properties.reserve(sealedCount);
    for (size_t i = 0; i < sealedCount; ++i) {
        auto v = readValue(depth + 1);
        if (!v)
            return v.error();
        object->properties.emplace_back(m_traits[traitsIndex].sealed[i], std::move(v).value());
    }
    if (object->dynamic) {
        for (;;) {
            auto key = readString();
            if (!key)
                return key.error();
            if (key->isEmpty())
                break;
            if (qsizetype(object->properties.size()) >= m_limits.maxElements)
                return fail(ErrorCode::LimitExceeded, QStringLiteral("too many members"));
            auto v = readValue(depth + 1);
            if (!v)
                return v.error();
            object->properties.emplace_back(std::move(key).value(), std::move(v).value());
        }
    }
    m_objects[slot].open = false;
    return result;
}

Result<Value> Amf3Decoder::readIntVector(quint8 marker)
{
    auto h = readU29();
    if (!h)
        return h.error();
    if (!(*h & 1))
        return objectReference(*h >> 1);
    const quint32 count = *h >> 1;
    auto fixed = readU8();
    if (!fixed)
        return fixed.error();
    const qsizetype width = marker == kDoubleVector ? 8 : 4;
    if (auto c = checkCount(count, width); !c)
        return c.error();
    const char* p = m_data.data() + m_pos;
    m_pos += qsizetype(count) * width;
    Value result;
    if (marker == kIntVector) {
        auto v = std::make_shared<IntVector>();
        v->fixed = *fixed != 0;
        v->items.resize(count);
        for (quint32 i = 0; i < count; ++i)
            v->items[i] = qint32(readBigEndian32(p + 4 * i));
        result = wrap(v);
    } else if (marker == kUIntVector) {
        auto v = std::make_shared<UIntVector>();
        v->fixed = *fixed != 0;
        v->items.resize(count);
        for (quint32 i = 0; i < count; ++i)
            v->items[i] = readBigEndian32(p + 4 * i);
        result = wrap(v);
    } else {
        auto v = std::make_shared<DoubleVector>();
        v->fixed = *fixed != 0;
        v->items.resize(count);
        for (quint32 i = 0; i < count; ++i)
            v->items[i] = detail::readDouble(p + 8 * i);
        result = wrap(v);
    }
    m_objects.push_back({result, false});
    return result;
}

Result<Value> Amf3Decoder::readObjectVector(int depth)
{
    auto h = readU29();
    if (!h)
        return h.error();
    if (!(*h & 1))
        return objectReference(*h >> 1);
    const quint32 count = *h >> 1;
    auto fixed = readU8();
    if (!fixed)
        return fixed.error();
    auto typeName = readString();
    if (!typeName)
        return typeName.error();
    if (auto c = checkCount(count, 1); !c)
        return c.error();
    auto vector = std::make_shared<ObjectVector>();
    vector->fixed = *fixed != 0;
    vector->className = std::move(typeName).value();
    Value result = wrap(vector);
    const size_t slot = openSlot(result);
    vector->items.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        auto v = readValue(depth + 1);
        if (!v)
            return v.error();
        vector->items.push_back(std::move(v).value());
    }
    m_objects[slot].open = false;
    return result;
}

Result<Value> Amf3Decoder::readDictionary(int depth)
{
    auto h = readU29();
    if (!h)
        return h.error();
    if (!(*h & 1))
        return objectReference(*h >> 1);
    const quint32 count = *h >> 1;
    auto weak = readU8();
    if (!weak)
        return weak.error();
    if (auto c = checkCount(count, 2); !c)
        return c.error();
    auto dict = std::make_shared<Dictionary>();
    dict->weakKeys = *weak != 0;
    Value result = wrap(dict);
    const size_t slot = openSlot(result);
    dict->entries.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        auto k = readValue(depth + 1);
        if (!k)
            return k.error();
        auto v = readValue(depth + 1);
        if (!v)
            return v.error();
        dict->entries.emplace_back(std::move(k).value(), std::move(v).value());
    }
    m_objects[slot].open = false;
    return result;
}

// ---- encoder ----

Amf3Encoder::Amf3Encoder(QByteArray& out, int maxDepth) : m_out(out), m_maxDepth(maxDepth) {}

void Amf3Encoder::reset()
{
    m_strings.clear();
    m_objects.clear();
    m_objectCount = 0;
    m_traits.clear();
    m_traitsByHash.clear();
}

void Amf3Encoder::writeU32(quint32 v) { appendBigEndian32(m_out, v); }
void Amf3Encoder::writeDouble(double v) { appendDouble(m_out, v); }

void Amf3Encoder::writeU29(quint32 v)
{
    v &= 0x1FFFFFFF;
    if (v < 0x80) {
        m_out.append(char(v));
    } else if (v < 0x4000) {
        const char b[2] = {char(0x80 | (v >> 7)), char(v & 0x7F)};
        m_out.append(b, 2);
    } else if (v < 0x200000) {
        const char b[3] = {char(0x80 | (v >> 14)), char(0x80 | ((v >> 7) & 0x7F)), char(v & 0x7F)};
        m_out.append(b, 3);
    } else {
        const char b[4] = {char(0x80 | (v >> 22)), char(0x80 | ((v >> 15) & 0x7F)), char(0x80 | ((v >> 8) & 0x7F)),
                           char(v & 0xFF)};
        m_out.append(b, 4);
    }
}

void Amf3Encoder::writeUtf8Inline(QStringView s)
{
    const qsizetype n = utf8Length(s);
    writeU29(quint32(n << 1) | 1);
    appendUtf8(m_out, s, n);
}

void Amf3Encoder::writeString(const QString& s)
{
    if (s.isEmpty()) {
        m_out.append(char(0x01));  // the empty string is never sent by reference
        return;
    }
    auto it = m_strings.constFind(s);
    if (it != m_strings.constEnd()) {
        writeU29(quint32(*it) << 1);
        return;
    }
    m_strings.insert(s, int(m_strings.size()));
    writeUtf8Inline(s);
}

void Amf3Encoder::writeInteger(qint64 v)
{
    if (v >= kIntMin && v <= kIntMax) {
        m_out.append(char(kInteger));
        writeU29(quint32(v) & 0x1FFFFFFF);
    } else {
        m_out.append(char(kDouble));
        appendDouble(m_out, double(v));
    }
}

Status Amf3Encoder::write(const Value& value) { return writeValue(value, 0); }

bool Amf3Encoder::writeObjectRef(const Node* node)
{
    auto [it, inserted] = m_objects.try_emplace(node, m_objectCount);
    if (!inserted) {
        writeU29(quint32(it->second) << 1);
        return true;
    }
    ++m_objectCount;
    return false;
}

namespace {
Error encodeError(ErrorCode code, QString message) { return Error{code, 0, std::move(message)}; }

Status checkLength(size_t n)
{
    if (n > kMaxU29Length)
        return encodeError(ErrorCode::Unsupported, QStringLiteral("%1 elements do not fit AMF3").arg(n));
    return {};
}
} // namespace

Status Amf3Encoder::writeValue(const Value& value, int depth)
{
    switch (value.type()) {
    case Type::Undefined: m_out.append(char(kUndefined)); return {};
    case Type::Null: m_out.append(char(kNull)); return {};
    case Type::Bool: m_out.append(char(value.toBool() ? kTrue : kFalse)); return {};
    case Type::Integer: writeInteger(value.toInteger()); return {};
    case Type::Double:
        m_out.append(char(kDouble));
        appendDouble(m_out, value.toDouble());
        return {};
    case Type::String:
        m_out.append(char(kString));
        writeString(value.toString());
        return {};
    case Type::Date:
        m_out.append(char(kDate));
        m_out.append(char(0x01));
        appendDouble(m_out, value.toDate().ms);
        ++m_objectCount;
        return {};
    case Type::Xml:
    case Type::XmlDocument: {
        const QString text = value.toString();
        const qsizetype n = utf8Length(text);
        if (auto s = checkLength(size_t(n)); !s)
            return s;
        m_out.append(char(value.type() == Type::Xml ? kXml : kXmlDocument));
        writeU29(quint32(n << 1) | 1);
        appendUtf8(m_out, text, n);
        ++m_objectCount;
        return {};
    }
    case Type::ByteArray: {
        const QByteArray bytes = value.toByteArray();
        if (auto s = checkLength(size_t(bytes.size())); !s)
            return s;
        m_out.append(char(kByteArray));
        writeU29(quint32(bytes.size() << 1) | 1);
        m_out.append(bytes);
        ++m_objectCount;
        return {};
    }
    default: break;
    }

    const std::shared_ptr<Node> node = value.node();
    if (depth >= m_maxDepth)
        return encodeError(ErrorCode::LimitExceeded, QStringLiteral("nesting deeper than %1").arg(m_maxDepth));
    switch (node->type()) {
    case Type::Object:
        m_out.append(char(kObject));
        if (writeObjectRef(node.get()))
            return {};
        return writeObject(static_cast<const Object&>(*node), depth);
    case Type::Array:
        m_out.append(char(kArray));
        if (writeObjectRef(node.get()))
            return {};
        return writeArray(static_cast<const Array&>(*node), depth);
    case Type::IntVector:
    case Type::UIntVector:
    case Type::DoubleVector: {
        const Type t = node->type();
        m_out.append(char(t == Type::IntVector ? kIntVector : t == Type::UIntVector ? kUIntVector : kDoubleVector));
        if (writeObjectRef(node.get()))
            return {};
        if (t == Type::DoubleVector) {
            const auto& v = static_cast<const DoubleVector&>(*node);
            if (auto s = checkLength(v.items.size()); !s)
                return s;
            writeU29(quint32(v.items.size() << 1) | 1);
            writeU8(v.fixed ? 1 : 0);
            for (double d : v.items)
                appendDouble(m_out, d);
        } else if (t == Type::IntVector) {
            const auto& v = static_cast<const IntVector&>(*node);
            if (auto s = checkLength(v.items.size()); !s)
                return s;
            writeU29(quint32(v.items.size() << 1) | 1);
            writeU8(v.fixed ? 1 : 0);
            for (qint32 i : v.items)
                appendBigEndian32(m_out, quint32(i));
        } else {
            const auto& v = static_cast<const UIntVector&>(*node);
            if (auto s = checkLength(v.items.size()); !s)
                return s;
            writeU29(quint32(v.items.size() << 1) | 1);
            writeU8(v.fixed ? 1 : 0);
            for (quint32 i : v.items)
                appendBigEndian32(m_out, i);
        }
        return {};
    }
    case Type::ObjectVector: {
        m_out.append(char(kObjectVector));
        if (writeObjectRef(node.get()))
            return {};
        const auto& v = static_cast<const ObjectVector&>(*node);
        if (auto s = checkLength(v.items.size()); !s)
            return s;
        writeU29(quint32(v.items.size() << 1) | 1);
        writeU8(v.fixed ? 1 : 0);
        writeString(v.className);
        for (const Value& item : v.items) {
            if (auto s = writeValue(item, depth + 1); !s)
                return s;
        }
        return {};
    }
    case Type::Dictionary: {
        m_out.append(char(kDictionary));
        if (writeObjectRef(node.get()))
            return {};
        const auto& d = static_cast<const Dictionary&>(*node);
        if (auto s = checkLength(d.entries.size()); !s)
            return s;
        writeU29(quint32(d.entries.size() << 1) | 1);
        writeU8(d.weakKeys ? 1 : 0);
        for (const auto& [k, v] : d.entries) {
            if (auto s = writeValue(k, depth + 1); !s)
                return s;
            if (auto s = writeValue(v, depth + 1); !s)
                return s;
        }
        return {};
    }
    default:
        return encodeError(ErrorCode::Unsupported, QStringLiteral("value type has no AMF3 form"));
    }
}

Status Amf3Encoder::writeArray(const Array& array, int depth)
{
    if (auto s = checkLength(array.dense.size()); !s)
        return s;
    writeU29(quint32(array.dense.size() << 1) | 1);
    for (const auto& [key, v] : array.associative) {
        if (key.isEmpty())
            return encodeError(ErrorCode::Unsupported, QStringLiteral("an array member without a name"));
        writeString(key);
        if (auto s = writeValue(v, depth + 1); !s)
            return s;
    }
    m_out.append(char(0x01));
    for (const Value& v : array.dense) {
        if (auto s = writeValue(v, depth + 1); !s)
            return s;
    }
    return {};
}

Status Amf3Encoder::writeTraits(const Object& object)
{
    const size_t sealed = object.externalizable ? 0 : size_t(object.sealedCount);
    size_t hash = qHash(object.className);
    for (size_t i = 0; i < sealed; ++i)
        hash = hash * 31 + qHash(object.properties[i].first);
    hash = hash * 4 + (object.dynamic ? 2 : 0) + (object.externalizable ? 1 : 0);

    auto [first, last] = m_traitsByHash.equal_range(hash);
    for (auto it = first; it != last; ++it) {
        const TraitsKey& t = m_traits[size_t(it->second)];
        if (t.className != object.className || t.dynamic != object.dynamic || t.externalizable != object.externalizable
            || t.sealed.size() != sealed)
            continue;
        bool same = true;
        for (size_t i = 0; same && i < sealed; ++i)
            same = t.sealed[i] == object.properties[i].first;
        if (same) {
            writeU29((quint32(it->second) << 2) | 1);
            return {};
        }
    }

    TraitsKey key{object.className, {}, object.dynamic, object.externalizable};
    key.sealed.reserve(sealed);
    for (size_t i = 0; i < sealed; ++i)
        key.sealed.push_back(object.properties[i].first);
    m_traits.push_back(std::move(key));
    m_traitsByHash.emplace(hash, int(m_traits.size() - 1));

    if (object.externalizable) {
        writeU29(0x07);
        writeString(object.className);
        return {};
    }
    if (auto s = checkLength(sealed << 3); !s)
        return s;
    writeU29(quint32(0x03 | (object.dynamic ? 0x08 : 0) | (sealed << 4)));
    writeString(object.className);
    for (size_t i = 0; i < sealed; ++i)
        writeString(object.properties[i].first);
    return {};
}

Status Amf3Encoder::writeObject(const Object& object, int depth)
{
    if (object.sealedCount < 0 || size_t(object.sealedCount) > object.properties.size())
        return encodeError(ErrorCode::Unsupported, QStringLiteral("more sealed members than members"));
    if (!object.dynamic && !object.externalizable && size_t(object.sealedCount) != object.properties.size())
        return encodeError(ErrorCode::Unsupported, QStringLiteral("members beyond the sealed ones on a non-dynamic object"));
    if (object.externalizable) {
        const Externals::Writer* writer = m_externals ? m_externals->writer(object.className) : nullptr;
        if (!writer)
            return encodeError(ErrorCode::Unsupported,
                               QStringLiteral("externalizable class \"%1\" has no writer").arg(object.className));
        if (auto s = writeTraits(object); !s)
            return s;
        return (*writer)(*this, object);
    }
    if (auto s = writeTraits(object); !s)
        return s;
    const size_t sealed = size_t(object.sealedCount);
    for (size_t i = 0; i < sealed; ++i) {
        if (auto s = writeValue(object.properties[i].second, depth + 1); !s)
            return s;
    }
    if (object.dynamic) {
        for (size_t i = sealed; i < object.properties.size(); ++i) {
            const auto& [key, v] = object.properties[i];
            if (key.isEmpty())
                return encodeError(ErrorCode::Unsupported, QStringLiteral("a dynamic member without a name"));
            writeString(key);
            if (auto s = writeValue(v, depth + 1); !s)
                return s;
        }
        m_out.append(char(0x01));
    }
    return {};
}

} // namespace zb::amf
