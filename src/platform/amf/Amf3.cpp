/*
 * Reads and writes values in AMF3, the ActionScript 3 serialization format. The decoder takes a
 * marker byte, branches on it and recurses for nested values; its internal readers store a failure
 * in m_error and return false. Strings, complex values and class traits each go into a table that
 * later references index by position, so decoder and encoder must add entries in the same order.
 * The tables last across calls until reset(), which starts the next message. Externalizable
 * objects are handed to callbacks kept in Externals, and these call back into the public read and
 * write methods and share the same tables.
 */
#include "platform/amf/Amf3.h"

#include "platform/amf/Claim_p.h"
#include "platform/amf/Utf8_p.h"

#include <bit>
#include <cstring>
#include <functional>
#include <type_traits>

namespace zb::amf {

using namespace detail;

namespace {
// The byte that opens a value. From kString upward a U29 header follows whose low bit tells inline
// content (1) from a reference (0); kString refers to the string table, the later ones to the
// object table.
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

// The signed 29-bit range, -268435456 to 268435455. writeValue() sends integers outside it as
// doubles.
constexpr qint64 kIntMin = -(qint64(1) << 28);
constexpr qint64 kIntMax = (qint64(1) << 28) - 1;
// At this limit of 268435455, shifting left and setting the inline bit gives 0x1FFFFFFF, which is
// all 29 bits.
constexpr quint32 kMaxU29Length = (1u << 28) - 1; // a length shifted left by one must fit 29 bits

// Consumes the pointer, so a caller that fills the node afterwards takes a reference to it first.
template <typename T> Value wrap(std::shared_ptr<T> node)
{
    return Value(std::shared_ptr<Node>(std::move(node)));
}
} // namespace

// ---- Externals ----

void Externals::add(const QString& className, Reader reader, Writer writer)
{
    // Adding a class name again replaces both callbacks, so an empty reader or writer passed here
    // also drops the earlier one.
    for (auto& e : m_entries) {
        if (e.className == className) {
            e.reader = std::move(reader);
            e.writer = std::move(writer);
            return;
        }
    }
    m_entries.push_back({className, std::move(reader), std::move(writer)});
}

// An entry whose reader is empty counts as having none, so object() reports Unsupported instead of
// calling an empty function. The result points into m_entries and should not be kept across add().
const Externals::Reader* Externals::reader(QStringView className) const
{
    for (const auto& e : m_entries) {
        if (e.className == className && e.reader)
            return &e.reader;
    }
    return nullptr;
}

// The same lookup for encoding; null makes writeObject() refuse the object before its traits are
// written.
const Externals::Writer* Externals::writer(QStringView className) const
{
    for (const auto& e : m_entries) {
        if (e.className == className && e.writer)
            return &e.writer;
    }
    return nullptr;
}

// ---- decoder ----

Amf3Decoder::Amf3Decoder(QByteArrayView data, const Limits& limits) : m_data(data), m_limits(limits)
{
}

// The tables have to go with the old input: an index left over from the previous message would
// otherwise resolve to a wrong value. Limits and externals stay as set.
void Amf3Decoder::reset(QByteArrayView data)
{
    m_data = data;
    m_pos = 0;
    m_values = 0;
    m_claimed = 0;
    m_depthBase = 0;
    m_strings.clear();
    m_objects.clear();
    m_traits.clear();
}

// Records the current position, so a reader that wants the error to point at an earlier byte must
// move m_pos back first. Returns false so that callers can return its result directly.
bool Amf3Decoder::fail(ErrorCode code, QString message)
{
    m_error = Error{code, m_pos, std::move(message)};
    return false;
}

// Call before allocating for a declared count. With 25 bytes remaining and 6 claimed by outer
// containers, 10 dictionary entries of at least 2 bytes need 20 and are refused, since only 19 are
// free. The element limit comes first and so bounds the count before the multiplication.
bool Amf3Decoder::checkCount(quint64 count, qsizetype minBytesEach)
{
    if (count > quint64(m_limits.maxElements))
        return fail(ErrorCode::LimitExceeded, QStringLiteral("%1 elements declared").arg(count));
    // Every element takes at least minBytesEach bytes, and the containers around this one still
    // need theirs after it, so a count the input cannot hold is refused before anything is
    // allocated for it, at any depth.
    if (qint64(count) * minBytesEach > remaining() - m_claimed)
        return fail(ErrorCode::Truncated,
                    QStringLiteral("%1 elements declared, input ends first").arg(count));
    return true;
}

// The size limit applies to the whole input, not to what remains. Reading starts at m_depthBase
// rather than 0, so a value read by an Externals reader counts as nested inside its object.
Result<Value> Amf3Decoder::read()
{
    if (m_data.size() > m_limits.maxTotalBytes)
        return Error{ErrorCode::LimitExceeded, 0,
                     QStringLiteral("input of %1 bytes").arg(m_data.size())};
    Value v;
    if (!value(m_depthBase, v))
        return m_error;
    return v;
}

// This and the other fixed-size raw readers build their own Error, leave m_error alone and do not
// move the position when input is short.
Result<quint8> Amf3Decoder::readU8()
{
    if (remaining() < 1)
        return Error{ErrorCode::Truncated, m_pos, QStringLiteral("byte expected")};
    return quint8(m_data[m_pos++]);
}

Result<quint32> Amf3Decoder::readU32()
{
    if (remaining() < 4)
        return Error{ErrorCode::Truncated, m_pos, QStringLiteral("32-bit integer expected")};
    const quint32 v = readBigEndian32(m_data.data() + m_pos);
    m_pos += 4;
    return v;
}

Result<double> Amf3Decoder::readDouble()
{
    if (remaining() < 8)
        return Error{ErrorCode::Truncated, m_pos, QStringLiteral("double expected")};
    // Qualified because the plain name would find this member function first.
    const double v = detail::readDouble(m_data.data() + m_pos);
    m_pos += 8;
    return v;
}

// If the input ends inside the integer, the bytes already taken stay consumed.
Result<quint32> Amf3Decoder::readU29()
{
    quint32 v = 0;
    if (!u29(v))
        return m_error;
    return v;
}

// Uses the same string table as strings inside values, so an Externals reader that calls it keeps
// later string references in step.
Result<QString> Amf3Decoder::readString()
{
    QString s;
    if (!string(s))
        return m_error;
    return s;
}

// Raw bytes with no header and no table entry. The result is a copy and may outlive the input; a
// negative count fails as truncated.
Result<QByteArray> Amf3Decoder::readBytes(qsizetype count)
{
    if (count < 0 || count > remaining())
        return Error{ErrorCode::Truncated, m_pos, QStringLiteral("%1 bytes expected").arg(count)};
    QByteArray out(m_data.data() + m_pos, count);
    m_pos += count;
    return out;
}

// Each of the first three bytes gives seven bits, and its high bit says that another byte follows;
// with eight from the fourth that makes 29. For example 0x81 0x00 gives 1, then (1 << 7) | 0 =
// 128.
bool Amf3Decoder::u29(quint32& out)
{
    quint32 v = 0;
    for (int i = 0; i < 4; ++i) {
        if (m_pos >= m_data.size())
            return fail(ErrorCode::Truncated, QStringLiteral("U29 integer cut short"));
        const quint8 b = quint8(m_data[m_pos++]);
        if (i == 3) {
            out = (v << 8) | b; // the fourth byte carries eight bits
            return true;
        }
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80))
            break;
    }
    out = v;
    return true;
}

// The length is in bytes, not characters. Both checks must pass before the input is touched, and
// the position moves only after the text is taken.
bool Amf3Decoder::utf8(qsizetype length, QString& out)
{
    if (length > m_limits.maxStringBytes)
        return fail(ErrorCode::LimitExceeded, QStringLiteral("string of %1 bytes").arg(length));
    if (length > remaining())
        return fail(ErrorCode::Truncated,
                    QStringLiteral("string of %1 bytes, input ends first").arg(length));
    m_cache.get(m_data.data() + m_pos, length, out);
    m_pos += length;
    return true;
}

// The header's low bit picks the form: 0x06 is a reference to string 3, while 0x07 announces 3
// bytes of text.
bool Amf3Decoder::string(QString& out)
{
    quint32 h = 0;
    if (!u29(h))
        return false;
    if (!(h & 1)) {
        const quint32 index = h >> 1;
        if (index >= m_strings.size())
            return fail(
                ErrorCode::BadReference,
                QStringLiteral("string reference %1 of %2").arg(index).arg(m_strings.size()));
        out = m_strings[index];
        return true;
    }
    const qsizetype length = h >> 1;
    // The empty string takes no table entry, just as in the encoder. Storing it would shift the
    // index of every string after it.
    if (length == 0) {
        out = QString();
        return true;
    }
    if (!utf8(length, out))
        return false;
    m_strings.push_back(out);
    return true;
}

// The index counts dates, XML, byte arrays and containers together, in the order their inline
// forms began.
bool Amf3Decoder::reference(quint32 index, Value& out)
{
    if (index >= m_objects.size())
        return fail(ErrorCode::BadReference,
                    QStringLiteral("object reference %1 of %2").arg(index).arg(m_objects.size()));
    const ObjectSlot& slot = m_objects[index];
    // A reference to a container still being read is a cycle; a weak link keeps the graph freeable.
    out = slot.open ? Value::backReference(slot.value) : slot.value;
    return true;
}

// Counts references and plain nulls too, over the whole message, because reset() is what clears
// m_values. This bounds the work even where the values take one byte each.
bool Amf3Decoder::value(int depth, Value& out)
{
    if (++m_values > m_limits.maxValues)
        return fail(ErrorCode::LimitExceeded, QStringLiteral("too many values in one message"));
    if (atEnd())
        return fail(ErrorCode::Truncated, QStringLiteral("value expected"));
    const quint8 marker = quint8(m_data[m_pos++]);
    return marked(marker, depth, out);
}

// Expects the marker byte to be consumed already. Depth is the number of containers around this
// value.
bool Amf3Decoder::marked(quint8 marker, int depth, Value& out)
{
    switch (marker) {
    case kUndefined:
        out = Value();
        return true;
    case kNull:
        out = Value(nullptr);
        return true;
    case kFalse:
        out = Value(false);
        return true;
    case kTrue:
        out = Value(true);
        return true;
    case kInteger: {
        quint32 u = 0;
        if (!u29(u))
            return false;
        qint64 v = u;
        // Bit 28 is the sign. 0x1FFFFFFF becomes -1 and 0x10000000 becomes -268435456; values
        // below that bit stay as they are.
        if (v & 0x10000000)
            v -= 0x20000000;
        out = Value::integer(v);
        return true;
    }
    case kDouble: {
        if (remaining() < 8)
            return fail(ErrorCode::Truncated, QStringLiteral("double cut short"));
        out = Value(detail::readDouble(m_data.data() + m_pos));
        m_pos += 8;
        return true;
    }
    case kString: {
        QString s;
        if (!string(s))
            return false;
        out = Value(std::move(s));
        return true;
    }
    case kXmlDocument:
        return text(true, out);
    case kXml:
        return text(false, out);
    case kDate:
        return date(out);
    case kByteArray:
        return byteArray(out);
    case kArray:
    case kObject:
    case kIntVector:
    case kUIntVector:
    case kDoubleVector:
    case kObjectVector:
    case kDictionary:
        // Checked once for all containers, before their header is read, so a reference to a
        // container at this depth is refused as well. Containers may sit at depths 0 to maxDepth -
        // 1; simple values may sit one deeper.
        if (depth >= m_limits.maxDepth)
            return fail(ErrorCode::LimitExceeded,
                        QStringLiteral("nesting deeper than %1").arg(m_limits.maxDepth));
        switch (marker) {
        case kArray:
            return array(depth, out);
        case kObject:
            return object(depth, out);
        case kObjectVector:
            return objectVector(depth, out);
        case kDictionary:
            return dictionary(depth, out);
        // Only the int, uint and double vector markers get here. They hold no nested values and
        // need no depth.
        default:
            return numberVector(marker, out);
        }
    default:
        // Steps back so that the error position is that of the unknown marker.
        --m_pos;
        return fail(ErrorCode::BadMarker,
                    QStringLiteral("AMF3 marker 0x%1").arg(marker, 2, 16, QLatin1Char('0')));
    }
}

// For an inline date only the low header bit matters; the others are ignored.
bool Amf3Decoder::date(Value& out)
{
    quint32 h = 0;
    if (!u29(h))
        return false;
    if (!(h & 1))
        return reference(h >> 1, out);
    if (remaining() < 8)
        return fail(ErrorCode::Truncated, QStringLiteral("date cut short"));
    out = Value(Date{detail::readDouble(m_data.data() + m_pos), 0});
    m_pos += 8;
    // Entered as closed, because a date holds no values that could refer back to it.
    m_objects.push_back({out, false});
    return true;
}

// Reads both XML forms. The body takes a slot in the object table and none in the string table, so
// it must go through utf8() and not string().
bool Amf3Decoder::text(bool document, Value& out)
{
    quint32 h = 0;
    if (!u29(h))
        return false;
    if (!(h & 1))
        return reference(h >> 1, out);
    QString t;
    if (!utf8(h >> 1, t))
        return false;
    out = document ? Value::xmlDocument(std::move(t)) : Value::xml(std::move(t));
    m_objects.push_back({out, false});
    return true;
}

// Shares the byte limit of strings. Unlike an empty string, an empty byte array still takes a
// table slot.
bool Amf3Decoder::byteArray(Value& out)
{
    quint32 h = 0;
    if (!u29(h))
        return false;
    if (!(h & 1))
        return reference(h >> 1, out);
    const qsizetype length = h >> 1;
    if (length > m_limits.maxStringBytes)
        return fail(ErrorCode::LimitExceeded, QStringLiteral("byte array of %1 bytes").arg(length));
    if (length > remaining())
        return fail(ErrorCode::Truncated,
                    QStringLiteral("byte array of %1 bytes, input ends first").arg(length));
    out = Value(QByteArray(m_data.data() + m_pos, length));
    m_pos += length;
    m_objects.push_back({out, false});
    return true;
}

// On the wire come the header with the dense count, then name and value pairs ended by an empty
// name, then the dense values. A header of 0x05 means inline with two dense values.
bool Amf3Decoder::array(int depth, Value& out)
{
    quint32 h = 0;
    if (!u29(h))
        return false;
    if (!(h & 1))
        return reference(h >> 1, out);
    const quint32 count = h >> 1;
    if (!checkCount(count, 1))
        return false;
    Claim claim(m_claimed, count, 1); // the dense values follow the associative part
    auto node = std::make_shared<Array>();
    // Stays valid after the move below, since the node itself does not move and out keeps it
    // alive.
    Array& array = *node;
    out = wrap(std::move(node));
    // The slot is taken before any child is read: children may refer to this array, and their own
    // slots must come after it. An index is kept instead of a reference because children append to
    // m_objects, which may move its entries.
    const size_t slot = m_objects.size();
    m_objects.push_back({out, true});
    for (;;) {
        QString key;
        if (!string(key))
            return false;
        if (key.isEmpty())
            break;
        // The associative part declares no count up front, so its size is capped as it grows.
        if (qsizetype(array.associative.size()) >= m_limits.maxElements)
            return fail(ErrorCode::LimitExceeded, QStringLiteral("too many associative members"));
        array.associative.emplace_back(std::move(key), Value());
        if (!value(depth + 1, array.associative.back().second))
            return false;
    }
    array.dense.resize(count);
    for (quint32 i = 0; i < count; ++i) {
        // Goes before the read, so that m_claimed covers only the elements still to come when the
        // nested value checks its own count.
        claim.next();
        if (!value(depth + 1, array.dense[i]))
            return false;
    }
    // From here on a reference to this array is a repeat and not a cycle, so reference() hands out
    // the stored value itself.
    m_objects[slot].open = false;
    return true;
}

// Header bits from the lowest: inline object, inline traits, externalizable, dynamic, then the
// sealed count. 0x2B is an inline dynamic object with two sealed members; 0x05 is an inline object
// that uses traits entry 1.
bool Amf3Decoder::object(int depth, Value& out)
{
    quint32 h = 0;
    if (!u29(h))
        return false;
    if (!(h & 1))
        return reference(h >> 1, out);
    size_t traitsIndex = 0;
    if (!(h & 2)) {
        traitsIndex = h >> 2;
        if (traitsIndex >= m_traits.size())
            return fail(
                ErrorCode::BadReference,
                QStringLiteral("traits reference %1 of %2").arg(traitsIndex).arg(m_traits.size()));
    } else {
        TraitsInfo traits;
        traits.externalizable = (h & 4) != 0;
        traits.dynamic = (h & 8) != 0;
        // An externalizable class has no sealed members here; the remaining header bits are
        // ignored.
        const quint32 sealedCount = traits.externalizable ? 0 : h >> 4;
        if (!checkCount(sealedCount, 1))
            return false;
        if (!string(traits.className))
            return false;
        traits.sealed.resize(sealedCount);
        for (quint32 i = 0; i < sealedCount; ++i) {
            if (!string(traits.sealed[i]))
                return false;
        }
        // Added only once the class name and all sealed names are read, so a table entry is always
        // complete.
        m_traits.push_back(std::move(traits));
        traitsIndex = m_traits.size() - 1;
    }

    auto node = std::make_shared<Object>(m_traits[traitsIndex].className);
    Object& object = *node;
    object.dynamic = m_traits[traitsIndex].dynamic;
    object.externalizable = m_traits[traitsIndex].externalizable;
    out = wrap(std::move(node));
    const size_t slot = m_objects.size();
    m_objects.push_back({out, true});

    if (object.externalizable) {
        const Externals::Reader* reader =
            m_externals ? m_externals->reader(object.className) : nullptr;
        // This has to fail the message: the body carries no length, so without a reader there is
        // no way to skip to the next value.
        if (!reader)
            return fail(
                ErrorCode::Unsupported,
                QStringLiteral("externalizable class \"%1\" has no reader").arg(object.className));
        // Makes read() calls inside the callback start one level below this object: for an object
        // at depth 2 they start at 3. The old base is restored even on failure, since
        // externalizable objects can nest.
        const int savedBase = m_depthBase;
        m_depthBase = depth + 1;
        Status s = (*reader)(*this, object);
        m_depthBase = savedBase;
        if (!s) {
            // The callback reports through its Status, so its error is copied to where the callers
            // of the internal readers look for it.
            m_error = s.error();
            return false;
        }
        m_objects[slot].open = false;
        return true;
    }

    // Traits by reference cost two bytes, so their sealed count is checked for every object.
    const size_t sealedCount = m_traits[traitsIndex].sealed.size();
    if (!checkCount(sealedCount, 1))
        return false;
    Claim claim(m_claimed, quint32(sealedCount), 1);
    // Marks how many of the first properties are sealed. writeObject() relies on this split to
    // rebuild the traits.
    object.sealedCount = int(sealedCount);
    object.properties.reserve(object.dynamic ? sealedCount + 4 : sealedCount);
    // The traits are looked up by index on each round, because a nested object may append to
    // m_traits and move its entries. The values arrive without names, in the order of the sealed
    // names.
    for (size_t i = 0; i < sealedCount; ++i) {
        claim.next();
        object.properties.emplace_back(m_traits[traitsIndex].sealed[i], Value());
        if (!value(depth + 1, object.properties.back().second))
            return false;
    }
    if (object.dynamic) {
        for (;;) {
            QString key;
            if (!string(key))
                return false;
            if (key.isEmpty())
                break;
            // Sealed and dynamic members count together against the limit.
            if (qsizetype(object.properties.size()) >= m_limits.maxElements)
                return fail(ErrorCode::LimitExceeded, QStringLiteral("too many members"));
            object.properties.emplace_back(std::move(key), Value());
            if (!value(depth + 1, object.properties.back().second))
                return false;
        }
    }
    m_objects[slot].open = false;
    return true;
}

// Reads the common start of vectors and dictionaries. Callers test the return value first and then
// referenced: if that is set, out is already complete, and count and flag are left untouched.
bool Amf3Decoder::readHead(Value& out, bool& referenced, quint32& count, bool& flag,
                           const char* what)
{
    quint32 h = 0;
    if (!u29(h))
        return false;
    referenced = !(h & 1);
    if (referenced)
        return reference(h >> 1, out);
    count = h >> 1;
    if (remaining() < 1)
        return fail(ErrorCode::Truncated, QLatin1String(what) + QStringLiteral(" cut short"));
    flag = m_data[m_pos++] != 0;
    return true;
}

namespace {
// Does no bounds check: the caller must have made sure that count * width bytes are present at p.
template <typename V, typename Read>
std::shared_ptr<V> numbers(bool fixed, quint32 count, const char* p, qsizetype width, Read read)
{
    auto v = std::make_shared<V>();
    v->fixed = fixed;
    v->items.resize(count);
    for (quint32 i = 0; i < count; ++i)
        v->items[i] = read(p + width * i);
    return v;
}
} // namespace

bool Amf3Decoder::numberVector(quint8 marker, Value& out)
{
    bool referenced = false, fixed = false;
    quint32 count = 0;
    if (!readHead(out, referenced, count, fixed, "vector"))
        return false;
    if (referenced)
        return true;
    const qsizetype width = marker == kDoubleVector ? 8 : 4;
    // The sole check that the whole block is there. Three doubles need 24 unclaimed bytes, three
    // integers 12.
    if (!checkCount(count, width))
        return false;
    const char* p = m_data.data() + m_pos;
    // The position can move past the block before decoding, since p keeps its start.
    m_pos += qsizetype(count) * width;
    if (marker == kIntVector)
        out = wrap(numbers<IntVector>(fixed, count, p, width,
                                      [](const char* q) { return qint32(readBigEndian32(q)); }));
    else if (marker == kUIntVector)
        out = wrap(numbers<UIntVector>(fixed, count, p, width,
                                       [](const char* q) { return readBigEndian32(q); }));
    else
        out = wrap(numbers<DoubleVector>(fixed, count, p, width,
                                         [](const char* q) { return detail::readDouble(q); }));
    m_objects.push_back({out, false});
    return true;
}

// The class name sits between the head and the items and goes through the string table, so it
// takes its entry before any string in the items. It is stored but not checked against the items.
bool Amf3Decoder::objectVector(int depth, Value& out)
{
    bool referenced = false, fixed = false;
    quint32 count = 0;
    if (!readHead(out, referenced, count, fixed, "vector"))
        return false;
    if (referenced)
        return true;
    QString typeName;
    if (!string(typeName))
        return false;
    if (!checkCount(count, 1))
        return false;
    Claim claim(m_claimed, count, 1);
    auto node = std::make_shared<ObjectVector>();
    ObjectVector& vector = *node;
    vector.fixed = fixed;
    vector.className = std::move(typeName);
    out = wrap(std::move(node));
    const size_t slot = m_objects.size();
    m_objects.push_back({out, true});
    vector.items.resize(count);
    for (quint32 i = 0; i < count; ++i) {
        claim.next();
        if (!value(depth + 1, vector.items[i]))
            return false;
    }
    m_objects[slot].open = false;
    return true;
}

// Keys may be any value, not just strings. An entry takes at least two bytes, one marker each for
// key and value, hence the 2 in the count check and the claim.
bool Amf3Decoder::dictionary(int depth, Value& out)
{
    bool referenced = false, weak = false;
    quint32 count = 0;
    if (!readHead(out, referenced, count, weak, "dictionary"))
        return false;
    if (referenced)
        return true;
    if (!checkCount(count, 2))
        return false;
    Claim claim(m_claimed, count, 2);
    auto node = std::make_shared<Dictionary>();
    Dictionary& dict = *node;
    dict.weakKeys = weak;
    out = wrap(std::move(node));
    const size_t slot = m_objects.size();
    m_objects.push_back({out, true});
    dict.entries.resize(count);
    for (quint32 i = 0; i < count; ++i) {
        claim.next();
        // The key must be read before the value, as on the wire; the || guarantees that order and
        // stops at the first failure.
        if (!value(depth + 1, dict.entries[i].first) || !value(depth + 1, dict.entries[i].second))
            return false;
    }
    m_objects[slot].open = false;
    return true;
}

// ---- encoder ----

Amf3Encoder::Amf3Encoder(QByteArray& out, int maxDepth)
    : m_ownSink(std::in_place, out), m_sink(*m_ownSink), m_maxDepth(maxDepth)
{
}

// Writes into a sink the caller owns, which must outlive this encoder. The other constructor makes
// its own sink around the byte array.
Amf3Encoder::Amf3Encoder(detail::Sink& sink, int maxDepth) : m_sink(sink), m_maxDepth(maxDepth) {}

// Clears the counter together with the tables, as the next message numbers its entries from 0.
// Output already in the sink stays.
void Amf3Encoder::reset()
{
    m_strings.clear();
    m_objects.clear();
    m_objectCount = 0;
    m_traits.clear();
    m_traitsByHash.clear();
}

// The raw writers add neither marker nor table entry. An Externals writer uses them for the body
// of its object, and the matching reader must take the same pieces in the same order.
void Amf3Encoder::writeU8(quint8 v)
{
    SinkScope scope(m_sink);
    m_sink.put(char(v));
}

void Amf3Encoder::writeU32(quint32 v)
{
    SinkScope scope(m_sink);
    m_sink.put32(v);
}

void Amf3Encoder::writeDouble(double v)
{
    SinkScope scope(m_sink);
    m_sink.putDouble(v);
}

// Bits above the 29th are dropped without an error.
void Amf3Encoder::writeU29(quint32 v)
{
    SinkScope scope(m_sink);
    u29(v);
}

// Writes no marker, but uses the string table, so a repeated text comes out as a reference.
Status Amf3Encoder::writeString(const QString& s)
{
    SinkScope scope(m_sink);
    if (!string(s))
        return textTooLong(s);
    return {};
}

// Writes no length; the reading side must learn it some other way.
void Amf3Encoder::writeBytes(QByteArrayView bytes)
{
    SinkScope scope(m_sink);
    m_sink.putBytes(bytes.data(), bytes.size());
}

// The shortest form is chosen by size: 127 takes one byte, 128 becomes 0x81 0x00. In the four-byte
// form the last byte holds eight bits, so the shifts are 22, 15 and 8 instead of multiples of
// seven: 0x200000 becomes 0x80 0xC0 0x80 0x00.
void Amf3Encoder::u29(quint32 v)
{
    v &= 0x1FFFFFFF;
    // Asks for the longest form at once; commit() then takes the end actually reached.
    char* p = m_sink.need(4);
    if (v < 0x80) {
        *p++ = char(v);
    } else if (v < 0x4000) {
        *p++ = char(0x80 | (v >> 7));
        *p++ = char(v & 0x7F);
    } else if (v < 0x200000) {
        *p++ = char(0x80 | (v >> 14));
        *p++ = char(0x80 | ((v >> 7) & 0x7F));
        *p++ = char(v & 0x7F);
    } else {
        *p++ = char(0x80 | (v >> 22));
        *p++ = char(0x80 | ((v >> 15) & 0x7F));
        *p++ = char(0x80 | ((v >> 8) & 0x7F));
        *p++ = char(v & 0xFF);
    }
    m_sink.commit(p);
}

// The length must be the UTF-8 size of the text, already checked against kMaxU29Length, because
// the header is written before the bytes. Three bytes give a header of 7.
void Amf3Encoder::inlineText(QStringView s, qsizetype length)
{
    u29(quint32(length << 1) | 1);
    m_sink.putUtf8(s, length);
}

// Returns false only for a text that is too long, with nothing written and the table unchanged;
// callers turn that into textTooLong().
bool Amf3Encoder::string(const QString& s)
{
    if (s.isEmpty()) {
        m_sink.put(char(0x01)); // the empty string is never sent by reference
        return true;
    }
    // A UTF-16 unit takes three UTF-8 bytes at most: only a text this long needs measuring
    // before the lookup. Refused texts never enter the table.
    if (s.size() > qsizetype(kMaxU29Length / 3) && utf8Length(s) > qsizetype(kMaxU29Length))
        return false;
    auto it = m_strings.constFind(s);
    if (it != m_strings.constEnd()) {
        u29(quint32(*it) << 1);
        return true;
    }
    // The size before insertion is the new index, so the first text gets 0, as in the decoder's
    // table.
    m_strings.insert(s, int(m_strings.size()));
    inlineText(s, utf8Length(s));
    return true;
}

namespace {
// Encoding has no input position, so the error offset is 0.
Error encodeError(ErrorCode code, QString message)
{
    return Error{code, 0, std::move(message)};
}
} // namespace

Error Amf3Encoder::textTooLong(const QString& s)
{
    return encodeError(ErrorCode::Unsupported,
                       QStringLiteral("a text of %1 UTF-8 bytes does not fit AMF3 (at most %2)")
                           .arg(utf8Length(s))
                           .arg(kMaxU29Length));
}

namespace {

// Used for element counts and for byte lengths, since both are shifted left by one in a U29
// header.
Status checkLength(size_t n)
{
    if (n > kMaxU29Length)
        return encodeError(ErrorCode::Unsupported,
                           QStringLiteral("%1 elements do not fit AMF3").arg(n));
    return {};
}
} // namespace

// A failed write takes its bytes back, but the tables keep what it added. Those entries would
// produce references to content that is no longer in the output, so reset() has to come before the
// next write.
Status Amf3Encoder::write(const Value& value)
{
    SinkScope scope(m_sink);
    const qsizetype start = m_sink.position();
    Status s = writeValue(value, 0);
    if (!s)
        m_sink.rewind(start);
    return s;
}

// Matches by node identity, so two equal but separate containers are both written in full. A new
// node is numbered before its children are written, which turns a cycle back to it into a
// reference instead of endless recursion. True means the value is finished; the marker must
// already be out.
bool Amf3Encoder::writeObjectRef(const Value& value)
{
    const int index = m_objects.find(value.rawNode());
    if (index >= 0) {
        u29(quint32(index) << 1);
        return true;
    }
    m_objects.add(value.rawNode(), m_objectCount++);
    return false;
}

// The shared head of vectors and dictionaries: marker, then a reference, or the inline
// count and the flag byte (fixed length, weak keys).
Status Amf3Encoder::writeHead(char marker, const Value& value, size_t count, bool flag,
                              bool& referenced)
{
    m_sink.put(marker);
    // With referenced set, an ok status means that nothing more may be written for this value.
    referenced = writeObjectRef(value);
    if (referenced)
        return {};
    if (auto s = checkLength(count); !s)
        return s;
    u29(quint32(count << 1) | 1);
    m_sink.put(flag ? 1 : 0);
    return {};
}

// Simple values are finished in the first switch; those held in a node fall through to the depth
// check and the second one.
Status Amf3Encoder::writeValue(const Value& value, int depth)
{
    switch (value.type()) {
    case Type::Undefined:
        m_sink.put(char(kUndefined));
        return {};
    case Type::Null:
        m_sink.put(char(kNull));
        return {};
    case Type::Bool:
        m_sink.put(char(value.toBool() ? kTrue : kFalse));
        return {};
    case Type::Integer: {
        const qint64 v = value.toInteger();
        if (v >= kIntMin && v <= kIntMax) {
            m_sink.put(char(kInteger));
            // The mask keeps the low 29 bits of a negative number, so -1 goes out as 0x1FFFFFFF,
            // which the decoder's sign step turns back into -1.
            u29(quint32(v) & 0x1FFFFFFF);
        } else {
            m_sink.put(char(kDouble));
            m_sink.putDouble(double(v));
        }
        return {};
    }
    case Type::Double:
        m_sink.put(char(kDouble));
        m_sink.putDouble(value.toDouble());
        return {};
    case Type::String: {
        QString converted;
        const QString* held = value.m_data.get_if<QString>();
        // A String value need not hold a QString; the conversion runs only when it does not, so a
        // held text is used without copying.
        if (!held)
            converted = value.toString();
        const QString& text = held ? *held : converted;
        m_sink.put(char(kString));
        if (!string(text))
            return textTooLong(text);
        return {};
    }
    case Type::Date:
        m_sink.put(char(kDate));
        m_sink.put(char(0x01));
        m_sink.putDouble(value.toDate().ms);
        // The decoder gives every inline date, XML text and byte array a slot, so the counter must
        // advance here too or later references would be off by one. The value is not entered in
        // m_objects, so a repeat is written out again.
        ++m_objectCount;
        return {};
    case Type::Xml:
    case Type::XmlDocument: {
        const bool xml = value.type() == Type::Xml;
        const QString& text = xml ? value.m_data.get_if<Value::XmlText>()->text
                                  : value.m_data.get_if<Value::XmlDocumentText>()->text;
        const qsizetype n = utf8Length(text);
        if (auto s = checkLength(size_t(n)); !s)
            return s;
        m_sink.put(char(xml ? kXml : kXmlDocument));
        // Written without the string table, matching how the decoder's text() reads it.
        inlineText(text, n);
        ++m_objectCount;
        return {};
    }
    case Type::ByteArray: {
        const QByteArray& bytes = *value.m_data.get_if<QByteArray>();
        if (auto s = checkLength(size_t(bytes.size())); !s)
            return s;
        m_sink.put(char(kByteArray));
        u29(quint32(bytes.size() << 1) | 1);
        m_sink.putBytes(bytes.constData(), bytes.size());
        ++m_objectCount;
        return {};
    }
    default:
        break;
    }

    const Node* node = value.rawNode();
    // Comes after the simple values, so those are still allowed at the maximum depth, as in the
    // decoder.
    if (depth >= m_maxDepth)
        return encodeError(ErrorCode::LimitExceeded,
                           QStringLiteral("nesting deeper than %1").arg(m_maxDepth));
    switch (node->type()) {
    case Type::Object:
        m_sink.put(char(kObject));
        if (writeObjectRef(value))
            return {};
        return writeObject(static_cast<const Object&>(*node), depth);
    case Type::Array:
        m_sink.put(char(kArray));
        if (writeObjectRef(value))
            return {};
        return writeArray(static_cast<const Array&>(*node), depth);
    case Type::IntVector:
        return writeNumbers(kIntVector, value, static_cast<const IntVector&>(*node));
    case Type::UIntVector:
        return writeNumbers(kUIntVector, value, static_cast<const UIntVector&>(*node));
    case Type::DoubleVector:
        return writeNumbers(kDoubleVector, value, static_cast<const DoubleVector&>(*node));
    case Type::ObjectVector: {
        const auto& v = static_cast<const ObjectVector&>(*node);
        bool referenced = false;
        if (auto s = writeHead(kObjectVector, value, v.items.size(), v.fixed, referenced);
            !s || referenced)
            return s;
        if (!string(v.className))
            return textTooLong(v.className);
        for (const Value& item : v.items) {
            if (auto s = writeValue(item, depth + 1); !s)
                return s;
        }
        return {};
    }
    case Type::Dictionary: {
        const auto& d = static_cast<const Dictionary&>(*node);
        bool referenced = false;
        if (auto s = writeHead(kDictionary, value, d.entries.size(), d.weakKeys, referenced);
            !s || referenced)
            return s;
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

template <typename Vector>
Status Amf3Encoder::writeNumbers(char marker, const Value& value, const Vector& vector)
{
    bool referenced = false;
    if (auto s = writeHead(marker, value, vector.items.size(), vector.fixed, referenced);
        !s || referenced)
        return s;
    for (const auto item : vector.items) {
        // The loop variable's const does not matter to the type trait. Signed items are cast to
        // unsigned, which keeps their bit pattern.
        if constexpr (std::is_floating_point_v<decltype(item)>)
            m_sink.putDouble(item);
        else
            m_sink.put32(quint32(item));
    }
    return {};
}

// Continues after the marker and the table lookup in writeValue(): the dense count goes first, the
// named members next and the dense values last.
Status Amf3Encoder::writeArray(const Array& array, int depth)
{
    if (auto s = checkLength(array.dense.size()); !s)
        return s;
    u29(quint32(array.dense.size() << 1) | 1);
    for (const auto& [key, v] : array.associative) {
        // An empty name would read as the end of the associative part, and everything after it
        // would be misread.
        if (key.isEmpty())
            return encodeError(ErrorCode::Unsupported,
                               QStringLiteral("an array member without a name"));
        if (!string(key))
            return textTooLong(key);
        if (auto s = writeValue(v, depth + 1); !s)
            return s;
    }
    // The empty string that ends the named members, needed even when there are none.
    m_sink.put(char(0x01));
    for (const Value& v : array.dense) {
        if (auto s = writeValue(v, depth + 1); !s)
            return s;
    }
    return {};
}

// Writes a reference if the same class shape went out before, otherwise the full traits. Names,
// their order and both flags must match. The sealed count must already be checked against the
// properties, as writeObject() does.
Status Amf3Encoder::writeTraits(const Object& object)
{
    const size_t sealed = object.externalizable ? 0 : size_t(object.sealedCount);
    size_t hash = qHash(object.className);
    for (size_t i = 0; i < sealed; ++i)
        hash = hash * 31 + qHash(object.properties[i].first);
    hash = hash * 4 + (object.dynamic ? 2 : 0) + (object.externalizable ? 1 : 0);

    auto [first, last] = m_traitsByHash.equal_range(hash);
    // The hash only narrows the search; different shapes can share it, so every field is compared.
    for (auto it = first; it != last; ++it) {
        const TraitsKey& t = m_traits[size_t(it->second)];
        if (t.className != object.className || t.dynamic != object.dynamic ||
            t.externalizable != object.externalizable || t.sealed.size() != sealed)
            continue;
        bool same = true;
        for (size_t i = 0; same && i < sealed; ++i)
            same = t.sealed[i] == object.properties[i].first;
        if (same) {
            // Low bits 01 mean an inline object with traits by reference: index 1 gives 0x05.
            u29((quint32(it->second) << 2) | 1);
            return {};
        }
    }

    // The sealed count sits above four flag bits, not one, hence the extra shift by three. The
    // largest count accepted is 33554431.
    if (auto s = checkLength(sealed << 3); !s)
        return s;
    TraitsKey key{object.className, {}, object.dynamic, object.externalizable};
    key.sealed.reserve(sealed);
    for (size_t i = 0; i < sealed; ++i)
        key.sealed.push_back(object.properties[i].first);
    // The index matches the decoder's, which adds its entry after the names, because no other
    // traits are written in between.
    m_traits.push_back(std::move(key));
    m_traitsByHash.emplace(hash, int(m_traits.size() - 1));

    if (object.externalizable) {
        // Inline object, inline traits and externalizable bits set; there is no member count.
        u29(0x07);
        if (!string(object.className))
            return textTooLong(object.className);
        return {};
    }
    // A dynamic object with two sealed members gives 0x03 | 0x08 | 0x20 = 0x2B.
    u29(quint32(0x03 | (object.dynamic ? 0x08 : 0) | (sealed << 4)));
    if (!string(object.className))
        return textTooLong(object.className);
    for (size_t i = 0; i < sealed; ++i) {
        if (!string(object.properties[i].first))
            return textTooLong(object.properties[i].first);
    }
    return {};
}

Status Amf3Encoder::writeObject(const Object& object, int depth)
{
    // The negative test comes first, since the cast would turn a negative count into a huge one.
    if (object.sealedCount < 0 || size_t(object.sealedCount) > object.properties.size())
        return encodeError(ErrorCode::Unsupported,
                           QStringLiteral("more sealed members than members"));
    // Without the dynamic part there is no place in the format for members past the sealed ones,
    // so they are refused, not dropped.
    if (!object.dynamic && !object.externalizable &&
        size_t(object.sealedCount) != object.properties.size())
        return encodeError(
            ErrorCode::Unsupported,
            QStringLiteral("members beyond the sealed ones on a non-dynamic object"));
    if (object.externalizable) {
        const Externals::Writer* writer =
            m_externals ? m_externals->writer(object.className) : nullptr;
        if (!writer)
            return encodeError(
                ErrorCode::Unsupported,
                QStringLiteral("externalizable class \"%1\" has no writer").arg(object.className));
        if (auto s = writeTraits(object); !s)
            return s;
        // The callback's output is the entire body, with no length or end mark around it.
        return (*writer)(*this, object);
    }
    if (auto s = writeTraits(object); !s)
        return s;
    const size_t sealed = size_t(object.sealedCount);
    // Only values go out here; their names are in the traits, in the same order.
    for (size_t i = 0; i < sealed; ++i) {
        if (auto s = writeValue(object.properties[i].second, depth + 1); !s)
            return s;
    }
    if (object.dynamic) {
        for (size_t i = sealed; i < object.properties.size(); ++i) {
            const auto& [key, v] = object.properties[i];
            // Refused because the decoder takes an empty name as the end of the members.
            if (key.isEmpty())
                return encodeError(ErrorCode::Unsupported,
                                   QStringLiteral("a dynamic member without a name"));
            if (!string(key))
                return textTooLong(key);
            if (auto s = writeValue(v, depth + 1); !s)
                return s;
        }
        // Ends the dynamic members and is written even if there are none; the decoder reads names
        // until it meets this one.
        m_sink.put(char(0x01));
    }
    return {};
}

} // namespace zb::amf
