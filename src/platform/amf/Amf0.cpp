/*
 * Reads and writes AMF0 values, the marker-prefixed format of RTMP commands, and passes to the
 * AMF3 classes what follows the 0x11 marker. Both directions try an inlined scalar() first and
 * fall back to a general method that handles containers by recursion and reports the faults.
 * Decoder and encoder each number containers in the order they begin, and the two numberings must
 * agree for references to resolve. The decoder checks every declared length against its limits and
 * the remaining input before it uses it, and the encoder takes back a value it could not finish.
 */
#include "platform/amf/Amf0.h"

#include "platform/amf/Claim_p.h"
#include "platform/amf/Utf8_p.h"

#include <cstring>

namespace zb::amf {

using namespace detail;

namespace {
// The byte in front of each value that tells its type. value() refuses kMovieClip, kRecordSet and
// a kObjectEnd that does not close a member list.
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

Error encodeError(ErrorCode code, QString message)
{
    // The position is 0 because an encoding error has no place in an input to point to.
    return Error{code, 0, std::move(message)};
}
} // namespace

// ---- decoder ----

Amf0Decoder::Amf0Decoder(QByteArrayView data, const Limits& limits) : m_data(data), m_limits(limits)
{
}

// Starts on new input with an empty reference table and fresh counts. m_cache is left alone, so
// names and member counts learned from earlier messages still help with the next.
void Amf0Decoder::reset(QByteArrayView data)
{
    m_data = data;
    m_pos = 0;
    m_values = 0;
    m_claimed = 0;
    m_objects.clear();
    if (m_amf3)
        m_amf3->reset(data);
}

void Amf0Decoder::setLimits(const Limits& limits)
{
    m_limits = limits;
    if (m_amf3)
        m_amf3->setLimits(limits);
}

void Amf0Decoder::setExternals(const Externals* externals)
{
    m_externals = externals;
    if (m_amf3)
        m_amf3->setExternals(externals);
}

// The AMF3 decoder is built at the first value that needs it, from the input, limits and externals
// in force by then. Once it exists, reset() and the setters pass their changes on to it.
Amf3Decoder& Amf0Decoder::amf3()
{
    if (!m_amf3) {
        m_amf3.emplace(m_data, m_limits);
        m_amf3->setExternals(m_externals);
    }
    return *m_amf3;
}

bool Amf0Decoder::fail(ErrorCode code, QString message)
{
    m_error = Error{code, m_pos, std::move(message)};
    return false;
}

// Reads one value at the cursor and leaves the cursor behind it, so repeated calls walk through a
// message. References may point to containers from earlier calls until reset() empties the table.
Result<Value> Amf0Decoder::read()
{
    if (m_data.size() > m_limits.maxTotalBytes)
        return Error{ErrorCode::LimitExceeded, 0,
                     QStringLiteral("input of %1 bytes").arg(m_data.size())};
    Value v;
    if (!value(0, v))
        return m_error;
    return v;
}

Result<std::vector<Value>> Amf0Decoder::readAll()
{
    if (m_data.size() > m_limits.maxTotalBytes)
        return Error{ErrorCode::LimitExceeded, 0,
                     QStringLiteral("input of %1 bytes").arg(m_data.size())};
    std::vector<Value> values;
    values.reserve(4);
    while (!atEnd()) {
        Value& v = values.emplace_back();
        // On success this has moved m_pos past the value. On false nothing was consumed or
        // counted, so value() can start from the same byte. One bad value makes the whole call
        // fail, and the values before it are dropped.
        if (scalar(m_pos, v))
            continue;
        if (!value(0, v))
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

// Reads a bare name: a 16-bit length and its bytes, with no type marker in front. It is the
// counterpart of writeUtf8().
Result<QString> Amf0Decoder::readUtf8()
{
    quint16 n = 0;
    QString s;
    if (!u16(n) || !name(n, s))
        return m_error;
    return s;
}

Q_ALWAYS_INLINE bool Amf0Decoder::u16(quint16& out)
{
    if (remaining() < 2)
        return fail(ErrorCode::Truncated, QStringLiteral("16-bit integer expected"));
    out = readBigEndian16(m_data.data() + m_pos);
    m_pos += 2;
    return true;
}

Q_ALWAYS_INLINE bool Amf0Decoder::u32(quint32& out)
{
    if (remaining() < 4)
        return fail(ErrorCode::Truncated, QStringLiteral("32-bit integer expected"));
    out = readBigEndian32(m_data.data() + m_pos);
    m_pos += 4;
    return true;
}

Q_ALWAYS_INLINE bool Amf0Decoder::utf8(qsizetype length, QString& out)
{
    // The limit is tested before the input size, so an overlong length is reported as
    // LimitExceeded even when the input ends earlier too.
    if (length > m_limits.maxStringBytes)
        return fail(ErrorCode::LimitExceeded, QStringLiteral("string of %1 bytes").arg(length));
    if (length > remaining())
        return fail(ErrorCode::Truncated,
                    QStringLiteral("string of %1 bytes, input ends first").arg(length));
    m_cache.get(m_data.data() + m_pos, length, out);
    m_pos += length;
    return true;
}

Q_ALWAYS_INLINE bool Amf0Decoder::name(qsizetype length, QString& out)
{
    if (length > m_limits.maxStringBytes)
        return fail(ErrorCode::LimitExceeded, QStringLiteral("string of %1 bytes").arg(length));
    if (length > remaining())
        return fail(ErrorCode::Truncated,
                    QStringLiteral("string of %1 bytes, input ends first").arg(length));
    m_cache.name(m_data.data() + m_pos, length, out);
    m_pos += length;
    return true;
}

// A string value of n bytes at p, which the input holds.
Q_ALWAYS_INLINE void Amf0Decoder::text(const char* p, qsizetype n, Value& out)
{
    using ShortText = Value::ShortText;
    // One unsigned comparison covers both ends: for n = 0 the subtraction wraps to a huge number
    // and fails, so only lengths from 1 to kCapacity pass.
    if (quint64(n - 1) < quint64(ShortText::kCapacity)) {
        // Overlapping loads cover the text; they are checked for ASCII and stored as they are.
        ShortText& t = out.m_data.construct<ShortText>();
        quint64 high;
        if (n >= 8) {
            const quint64 a = qFromUnaligned<quint64>(p);
            const quint64 b = qFromUnaligned<quint64>(p + n - 8);
            const quint64 c = n > 16 ? qFromUnaligned<quint64>(p + 8) : 0;
            high = a | b | c;
            // The order of these stores matters. For n = 10, a fills bytes 0 to 7, c puts zeros
            // into 8 to 15, and b then writes bytes 2 to 9, restoring 8 and 9. For n = 20, c
            // carries the real bytes 8 to 15 and b covers 12 to 19.
            qToUnaligned(a, t.bytes);
            qToUnaligned(c, t.bytes + 8);
            qToUnaligned(b, t.bytes + n - 8);
        } else if (n >= 4) {
            const quint32 a = qFromUnaligned<quint32>(p);
            const quint32 b = qFromUnaligned<quint32>(p + n - 4);
            high = a | b;
            qToUnaligned(a, t.bytes);
            qToUnaligned(b, t.bytes + n - 4);
        } else {
            // Three stores cover every length from 1 to 3: n = 1 writes index 0 three times, n = 2
            // writes 0, 1 and 1, and n = 3 writes 0, 1 and 2.
            t.bytes[0] = p[0];
            t.bytes[n / 2] = p[n / 2];
            t.bytes[n - 1] = p[n - 1];
            high = quint8(p[0]) | quint8(p[n / 2]) | quint8(p[n - 1]);
        }
        // A set top bit in any byte means the text is not plain ASCII, and isVerbatimUtf8() then
        // decides whether the bytes may stay as they are. If not, the ShortText is replaced by a
        // QString at the end of the method.
        if (!(high & 0x8080808080808080ull) || isVerbatimUtf8(p, n)) {
            t.size = quint8(n);
            return;
        }
    } else if (n > 0) {
        // A longer text stays in UTF-8 when the cache supplies its bytes. Otherwise, and for the
        // empty text, the value becomes a QString.
        QByteArray bytes;
        if (m_cache.bytes(p, n, bytes)) {
            out.m_data.emplace<Value::Utf8Text>(Value::Utf8Text{std::move(bytes)});
            return;
        }
    }
    m_cache.get(p, n, out.m_data.emplace<QString>());
}

// Numbers, texts, booleans and nulls at pos, read without the call into value(); false leaves
// everything else, and every fault, to value(), with nothing consumed.
Q_ALWAYS_INLINE bool Amf0Decoder::scalar(qsizetype& pos, Value& out)
{
    // Everything is measured from the pos passed in, not from m_pos, because properties() keeps
    // its cursor in a local.
    const qsizetype left = m_data.size() - pos;
    const char* p = m_data.data() + pos;
    if (left < 1 || m_values >= m_limits.maxValues)
        return false;
    switch (quint8(*p)) {
    case kNumber:
        if (left < 9)
            return false;
        out.m_data.construct<double>(detail::readDouble(p + 1));
        pos += 9;
        break;
    case kString: {
        if (left < 3)
            return false;
        // A text of three bytes takes six in all: the marker, two for the length and the text. The
        // length is compared with what is left after the first three.
        const qsizetype n = readBigEndian16(p + 1);
        if (n > left - 3 || n > m_limits.maxStringBytes)
            return false;
        text(p + 3, n, out);
        pos += 3 + n;
        break;
    }
    case kBoolean:
        if (left < 2)
            return false;
        out.m_data.construct<bool>(p[1] != 0);
        pos += 2;
        break;
    case kNull:
        out.m_data.construct<Value::NullTag>();
        pos += 1;
        break;
    default:
        return false;
    }
    // Counted only on success. After a false, value() counts the same value itself, so none is
    // counted twice.
    ++m_values;
    return true;
}

// Room for the members of the object whose first member is next: objects that start with the
// same name tend to have the same members. Sets first to that name, looked up in the cache, when
// it is well-formed and short; properties() checks it again and reports its faults.
size_t Amf0Decoder::memberRoom(const QString*& first)
{
    // This only looks ahead and never moves m_pos. A result of 0 means there is no hint, and the
    // member list then grows as it is read.
    if (remaining() < 2)
        return 0;
    const qsizetype length = readBigEndian16(m_data.data() + m_pos);
    if (quint64(length - 1) >= quint64(TextCache::kMaxLength) || length > remaining() - 2 ||
        length > m_limits.maxStringBytes)
        return 0;
    first = &m_cache.cachedName(m_data.data() + m_pos + 2, length);
    return memberRoom(*first);
}

// first, when given, is the first member's name, already looked up in the cache.
template <typename Props> bool Amf0Decoder::properties(Props& into, int depth, const QString* first)
{
    // The cursor stays in a local between the calls out, where m_pos takes it.
    const char* const data = m_data.data();
    const qsizetype size = m_data.size();
    qsizetype pos = m_pos;
    qsizetype count = qsizetype(into.size());
    for (;;) {
        if (size - pos < 2) {
            m_pos = pos;
            return fail(ErrorCode::Truncated, QStringLiteral("16-bit integer expected"));
        }
        const qsizetype length = readBigEndian16(data + pos);
        pos += 2;
        // An empty name ends the list only when the object-end marker follows. Before any other
        // byte it is a real member whose name is empty, and reading goes on below.
        if (length == 0) {
            if (pos >= size) {
                m_pos = pos;
                return fail(ErrorCode::Truncated, QStringLiteral("object end expected"));
            }
            if (quint8(data[pos]) == kObjectEnd) {
                m_pos = pos + 1;
                // Stored under the first member's name, where memberRoom() finds it for the next
                // object that begins alike. If such an object had 12 members, room for 12 is
                // reserved next time.
                if (count > 0)
                    m_cache.setMemberCount(into.front().first, size_t(count));
                return true;
            }
        }
        if (count >= m_limits.maxElements) {
            m_pos = pos;
            return fail(ErrorCode::LimitExceeded, QStringLiteral("too many members"));
        }
        if (length > m_limits.maxStringBytes || length > size - pos) {
            m_pos = pos;
            return name(length, into.emplace_back().first); // reports the fault
        }
        // As in text(), the wrapped subtraction sends the empty name here together with those too
        // long for cachedName().
        if (Q_UNLIKELY(quint64(length - 1) >= quint64(TextCache::kMaxLength))) {
            m_cache.name(data + pos, length, into.emplace_back().first);
        } else if (count == 0 && first) {
            into.emplace_back(std::piecewise_construct, std::forward_as_tuple(*first),
                              std::forward_as_tuple());
        } else {
            const QString& name = m_cache.cachedName(data + pos, length);
            // Objects that start with the same name tend to have the same members: room for
            // as many as the last such object had.
            if (count == 0)
                into.reserve(memberRoom(name));
            into.emplace_back(std::piecewise_construct, std::forward_as_tuple(name),
                              std::forward_as_tuple());
        }
        Property& property = into.back();
        ++count;
        pos += length;

        if (scalar(pos, property.second))
            continue;
        // value() works on m_pos, so the local cursor is handed over before the call and taken
        // back after it. The depth grows here, once per level of nesting.
        m_pos = pos;
        if (!value(depth + 1, property.second))
            return false;
        pos = m_pos;
    }
}

// Reads any value, marker included, and calls itself for the contents of containers. The count
// rises before anything is read, so nested values draw on the same budget as outer ones. On false
// m_error holds the reason, and out may be partly filled.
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
        out.m_data.emplace<double>(detail::readDouble(m_data.data() + m_pos));
        m_pos += 8;
        return true;
    case kBoolean:
        if (remaining() < 1)
            return fail(ErrorCode::Truncated, QStringLiteral("boolean cut short"));
        out.m_data.emplace<bool>(m_data[m_pos++] != 0);
        return true;
    case kString: {
        quint16 n = 0;
        if (!u16(n))
            return false;
        if (n > m_limits.maxStringBytes)
            return fail(ErrorCode::LimitExceeded, QStringLiteral("string of %1 bytes").arg(n));
        if (n > remaining())
            return fail(ErrorCode::Truncated,
                        QStringLiteral("string of %1 bytes, input ends first").arg(n));
        text(m_data.data() + m_pos, n, out);
        m_pos += n;
        return true;
    }
    // Both forms have a 32-bit length and UTF-8 text and differ only in the type of value they
    // yield.
    case kLongString:
    case kXmlDocument: {
        quint32 n = 0;
        QString s;
        if (!u32(n) || !utf8(qsizetype(n), s))
            return false;
        out = marker == kLongString ? Value(std::move(s)) : Value::xmlDocument(std::move(s));
        return true;
    }
    case kNull:
        out.m_data.emplace<Value::NullTag>();
        return true;
    case kUndefined:
    // A value the sender could not express is read as undefined instead of failing the message.
    case kUnsupported:
        out = Value();
        return true;
    case kReference: {
        quint16 index = 0;
        if (!u16(index))
            return false;
        // Indexes count containers in the order they began. In an object whose second member is an
        // array, the object is 0 and the array is 1.
        if (index >= m_objects.size())
            return fail(ErrorCode::BadReference,
                        QStringLiteral("reference %1 of %2").arg(index).arg(m_objects.size()));
        const Slot& slot = m_objects[index];
        // A reference to a container still being read closes a cycle: keep it weak.
        if (slot.open)
            out.m_data.emplace<std::weak_ptr<Node>>(slot.node);
        else
            out.m_data.emplace<std::shared_ptr<Node>>(slot.node);
        return true;
    }
    case kDate: {
        // Eight bytes of milliseconds and two for a signed time zone offset.
        if (remaining() < 10)
            return fail(ErrorCode::Truncated, QStringLiteral("date cut short"));
        const double ms = detail::readDouble(m_data.data() + m_pos);
        const qint16 tz = qint16(readBigEndian16(m_data.data() + m_pos + 8));
        m_pos += 10;
        out.m_data.emplace<Date>(Date{ms, tz});
        return true;
    }
    case kObject:
    case kTypedObject:
    case kEcmaArray:
    case kStrictArray:
        break;
    case kAvmPlus: {
        Amf3Decoder& amf3 = this->amf3();
        // Both decoders look at the same input, so a position means the same byte in each. The
        // value count and the bytes claimed by enclosing arrays go in as well, so switching
        // formats does not renew the budget.
        amf3.m_pos = m_pos;
        amf3.m_values = m_values;
        amf3.m_claimed = m_claimed;
        const bool ok = amf3.value(depth, out);
        m_pos = amf3.m_pos;
        m_values = amf3.m_values;
        if (!ok)
            m_error = amf3.m_error;
        return ok;
    }
    case kMovieClip:
    case kObjectEnd:
    case kRecordSet:
    default:
        // Steps back so that the error position is that of the marker itself.
        --m_pos;
        return fail(ErrorCode::BadMarker,
                    QStringLiteral("AMF0 marker 0x%1").arg(marker, 2, 16, QLatin1Char('0')));
    }

    // Only containers get this far, so scalars are not bound by the depth limit. With a maximum of
    // 2, containers at depths 0 and 1 are read and one at depth 2 is refused.
    if (depth >= m_limits.maxDepth)
        return fail(ErrorCode::LimitExceeded,
                    QStringLiteral("nesting deeper than %1").arg(m_limits.maxDepth));

    if (marker == kObject || marker == kTypedObject) {
        std::shared_ptr<Object> node;
        const QString* first = nullptr;
        if (marker == kTypedObject) {
            quint16 n = 0;
            QString className;
            if (!u16(n) || !name(n, className))
                return false;
            const size_t room = memberRoom(first);
            node = detail::makeObject(std::move(className), room);
        } else {
            node = detail::makeObject(memberRoom(first));
        }
        Object& object = *node;
        // An index is kept, not a reference to the slot, because nested containers add to
        // m_objects while the members are read.
        const size_t slot = m_objects.size();
        // The slot is taken before the members are read, so that the numbering follows the starts
        // of containers and a member can refer to the object around it. Until it is closed below,
        // such a reference is stored weak, which keeps the object from owning itself.
        m_objects.push_back(Slot{node, true});
        out.m_data.construct<std::shared_ptr<Node>>(std::move(node));
        if (!properties(object.properties, depth, first))
            return false;
        m_objects[slot].open = false;
        return true;
    }

    quint32 count = 0;
    if (!u32(count))
        return false;
    auto node = std::make_shared<Array>();
    Array& array = *node;
    const size_t slot = m_objects.size();
    m_objects.push_back({node, true});
    out.m_data.emplace<std::shared_ptr<Node>>(std::move(node));
    if (marker == kEcmaArray) {
        // The count is only a hint; the members run to the object end.
        if (!properties(array.associative, depth))
            return false;
    } else {
        // Both checks come before the resize, so a few bytes cannot make the decoder allocate for
        // billions of elements. With 6 bytes left and 4 of them claimed by outer arrays, a
        // declared count of 3 fails, since only 2 are free.
        if (count > quint64(m_limits.maxElements))
            return fail(ErrorCode::LimitExceeded,
                        QStringLiteral("%1 elements declared").arg(count));
        // A byte at least per element, beside what the arrays around this one still need.
        if (qsizetype(count) > remaining() - m_claimed)
            return fail(ErrorCode::Truncated,
                        QStringLiteral("%1 elements declared, input ends first").arg(count));
        Claim claim(m_claimed, count, 1);
        array.dense.resize(count);
        for (quint32 i = 0; i < count; ++i) {
            claim.next();
            if (!value(depth + 1, array.dense[i]))
                return false;
        }
    }
    // From here on a reference to this array shares ownership of it.
    m_objects[slot].open = false;
    return true;
}

// ---- encoder ----

Amf0Encoder::Amf0Encoder(QByteArray& out, int maxDepth) : m_sink(out), m_maxDepth(maxDepth) {}

Amf0Encoder::~Amf0Encoder() = default;

// Forgets which containers were sent. Because write() does not do this itself, values written
// between two resets share one reference table, and a receiver has to read them with one table
// too.
void Amf0Encoder::reset()
{
    m_objects.clear();
    m_objectCount = 0;
    if (m_amf3)
        m_amf3->reset();
}

void Amf0Encoder::setExternals(const Externals* externals)
{
    m_externals = externals;
    if (m_amf3)
        m_amf3->setExternals(externals);
}

void Amf0Encoder::writeU8(quint8 v)
{
    SinkScope scope(m_sink);
    m_sink.put(char(v));
}

void Amf0Encoder::writeU16(quint16 v)
{
    SinkScope scope(m_sink);
    m_sink.put16(v);
}

void Amf0Encoder::writeU32(quint32 v)
{
    SinkScope scope(m_sink);
    m_sink.put32(v);
}

void Amf0Encoder::writeNull()
{
    SinkScope scope(m_sink);
    m_sink.put(char(kNull));
}

void Amf0Encoder::writeUndefined()
{
    SinkScope scope(m_sink);
    m_sink.put(char(kUndefined));
}

void Amf0Encoder::writeNumber(double v)
{
    SinkScope scope(m_sink);
    m_sink.put(char(kNumber));
    m_sink.putDouble(v);
}

void Amf0Encoder::writeBool(bool v)
{
    SinkScope scope(m_sink);
    m_sink.put(char(kBoolean));
    m_sink.put(char(v ? 1 : 0));
}

void Amf0Encoder::writeString(QStringView s)
{
    SinkScope scope(m_sink);
    string(s);
}

Q_ALWAYS_INLINE void Amf0Encoder::string(QStringView s)
{
    // Room for the longest header and three bytes per UTF-16 unit; the length is known after.
    char* p = m_sink.need(5 + 3 * s.size());
    // The text is written straight after a short header, the usual case, since its length in bytes
    // is known only once it is converted.
    char* end = detail::writeUtf8Inline(p + 3, s);
    const qsizetype n = end - (p + 3);
    if (n <= 0xFFFF) {
        p[0] = char(kString);
        qToBigEndian(quint16(n), p + 1);
    } else {
        // The long header is two bytes larger, so the text moves up by two; the 5 in the room
        // asked for already allows for this. With 70000 ASCII characters the text ends at p + 3 +
        // 70000 before the move and at p + 5 + 70000 after it.
        std::memmove(p + 5, p + 3, size_t(n));
        end += 2;
        p[0] = char(kLongString);
        qToBigEndian(quint32(n), p + 1);
    }
    m_sink.commit(end);
}

// Writes a name without a marker. Names have no long form, so over 65535 bytes it returns false
// with nothing committed, and the caller words the error.
Q_ALWAYS_INLINE bool Amf0Encoder::key(QStringView s)
{
    char* p = m_sink.need(2 + 3 * s.size());
    char* end = detail::writeUtf8Inline(p + 2, s);
    const qsizetype n = end - (p + 2);
    if (n > 0xFFFF)
        return false;
    qToBigEndian(quint16(n), p);
    m_sink.commit(end);
    return true;
}

Status Amf0Encoder::writeUtf8(QStringView s)
{
    SinkScope scope(m_sink);
    if (!key(s))
        return encodeError(ErrorCode::Unsupported,
                           QStringLiteral("a name of %1 bytes").arg(utf8Length(s)));
    return {};
}

// Writes one value completely or leaves no bytes of it. With m_avmPlus set the AMF0 scalars are
// skipped and the value goes out as AMF3 behind its marker.
Status Amf0Encoder::write(const Value& value)
{
    SinkScope scope(m_sink);
    if (!m_avmPlus && scalar(value))
        return {};
    const qsizetype start = m_sink.position();
    if (m_avmPlus ? writeAmf3(value, 0) : writeContainer(value, 0))
        return {};
    // A container may fail deep inside, after its header and first members were written; this
    // drops them.
    m_sink.rewind(start);
    return std::move(m_error);
}

bool Amf0Encoder::fail(ErrorCode code, QString message)
{
    m_error = encodeError(code, std::move(message));
    return false;
}

// The AMF3 encoder is built on first use and writes to the same sink. The depth is passed along,
// so the nesting limit spans both formats.
bool Amf0Encoder::writeAmf3(const Value& value, int depth)
{
    if (!m_amf3) {
        m_amf3.reset(new Amf3Encoder(m_sink, m_maxDepth));
        m_amf3->setExternals(m_externals);
    }
    m_sink.put(char(kAvmPlus));
    Status s = m_amf3->writeValue(value, depth);
    if (!s)
        m_error = s.error();
    return s.ok();
}

// Returns true when a reference was enough. Otherwise the container gets the next number and the
// caller must write it out in full. As it is registered before its members are written, a member
// that points back to it becomes a reference and the recursion ends.
bool Amf0Encoder::writeReference(const Node* node)
{
    const int index = m_objects.find(node);
    if (index >= 0) {
        m_sink.put(char(kReference));
        m_sink.put16(quint16(index));
        return true;
    }
    // Past the 16-bit index range a container can only be sent inline.
    if (m_objectCount <= 0xFFFF)
        m_objects.add(node, m_objectCount);
    // Containers past the range are still counted, which keeps later ones out of the table. The
    // first 65536 get the numbers 0 to 65535, and the next is sent in full each time it occurs.
    ++m_objectCount;
    return false;
}

// Numbers, texts and booleans, the common members, without the call into writeValue().
Q_ALWAYS_INLINE bool Amf0Encoder::scalar(const Value& value)
{
    const auto& data = value.m_data;
    using Storage = Value::Storage;
    switch (data.index()) {
    case Storage::indexOf<double>(): {
        char* p = m_sink.need(9);
        p[0] = char(kNumber);
        qToBigEndian(*data.get_if<double>(), p + 1);
        m_sink.commit(p + 9);
        return true;
    }
    case Storage::indexOf<Value::ShortText>(): {
        // The whole inline buffer moves; the cursor takes only the text.
        const auto* text = data.get_if<Value::ShortText>();
        char* p = m_sink.need(3 + Value::ShortText::kCapacity);
        p[0] = char(kString);
        // The size of an inline text fits one byte, so the high byte of its length is always zero.
        p[1] = 0;
        p[2] = char(text->size);
        std::memcpy(p + 3, text->bytes, sizeof text->bytes);
        m_sink.commit(p + 3 + text->size);
        return true;
    }
    case Storage::indexOf<QString>():
        string(*data.get_if<QString>());
        return true;
    case Storage::indexOf<Value::Utf8Text>(): {
        const auto* text = data.get_if<Value::Utf8Text>();
        const qsizetype n = text->bytes.size();
        // Room for the longer of the two headers. The bytes are already UTF-8 and are copied
        // without conversion.
        char* p = m_sink.need(5 + n);
        if (n <= 0xFFFF) {
            p[0] = char(kString);
            qToBigEndian(quint16(n), p + 1);
            p += 3;
        } else {
            p[0] = char(kLongString);
            qToBigEndian(quint32(n), p + 1);
            p += 5;
        }
        std::memcpy(p, text->bytes.constData(), size_t(n));
        m_sink.commit(p + n);
        return true;
    }
    case Storage::indexOf<bool>(): {
        char* p = m_sink.need(2);
        p[0] = char(kBoolean);
        p[1] = char(*data.get_if<bool>() ? 1 : 0);
        m_sink.commit(p + 2);
        return true;
    }
    default:
        return false;
    }
}

// Numbers, short texts and booleans at p, which has kShortScalarRoom bytes; null for the rest.
Q_ALWAYS_INLINE char* Amf0Encoder::shortScalar(char* p, const Value& value)
{
    // Neither checks for room nor commits: the caller has made sure of the space and takes the
    // returned pointer as its new cursor.
    const auto& data = value.m_data;
    if (const auto* number = data.get_if<double>()) {
        p[0] = char(kNumber);
        qToBigEndian(*number, p + 1);
        return p + 9;
    }
    if (const auto* text = data.get_if<Value::ShortText>()) {
        p[0] = char(kString);
        p[1] = 0;
        p[2] = char(text->size);
        std::memcpy(p + 3, text->bytes, sizeof text->bytes);
        return p + 3 + text->size;
    }
    if (const auto* b = data.get_if<bool>()) {
        p[0] = char(kBoolean);
        p[1] = char(*b ? 1 : 0);
        return p + 2;
    }
    return nullptr;
}

template <typename Props> bool Amf0Encoder::writeProperties(const Props& props, int depth)
{
    if (m_avmPlus) {
        // Names keep their AMF0 form even in this mode; only the values switch, each behind its
        // own AMF3 marker.
        for (const auto& [name, v] : props) {
            if (!key(name))
                return fail(ErrorCode::Unsupported,
                            QStringLiteral("a name of %1 bytes").arg(utf8Length(name)));
            if (!writeAmf3(v, depth + 1))
                return false;
        }
    } else {
        // The cursor stays in locals, which the bytes written cannot alias, while a member's
        // name and a short value after it go in under one check for room.
        char* p = m_sink.need(0);
        char* end = m_sink.limit();
        for (const auto& [name, v] : props) {
            // The worst case for a name and a short value after it: a name of 5 UTF-16 units needs
            // 2 + 15 bytes plus kShortScalarRoom.
            const qsizetype room = 2 + 3 * name.size() + kShortScalarRoom;
            if (end - p < room) {
                // What was written so far is committed before more room is asked for, and both
                // locals are then taken anew from the sink.
                m_sink.commit(p);
                p = m_sink.need(room);
                end = m_sink.limit();
            }
            char* text = detail::writeUtf8Inline(p + 2, name);
            const qsizetype n = text - (p + 2);
            if (n > 0xFFFF) {
                // p still stands before this name, so the commit leaves the name out.
                m_sink.commit(p);
                return fail(ErrorCode::Unsupported, QStringLiteral("a name of %1 bytes").arg(n));
            }
            qToBigEndian(quint16(n), p);
            if (char* after = shortScalar(text, v)) {
                p = after;
                continue;
            }
            // The calls below write through the sink, so it must know about the name first.
            // Afterwards p and end are stale and are fetched again.
            m_sink.commit(text);
            if (!scalar(v) && !writeContainer(v, depth + 1))
                return false;
            p = m_sink.need(0);
            end = m_sink.limit();
        }
        m_sink.commit(p);
    }
    // An empty name and the end marker, the pair that properties() takes as the end of the list.
    char* p = m_sink.need(3);
    p[0] = 0;
    p[1] = 0;
    p[2] = char(kObjectEnd);
    m_sink.commit(p + 3);
    return true;
}

// Everything but numbers, texts and AMF0 containers.
bool Amf0Encoder::writeOther(const Value& value, int depth)
{
    const auto& data = value.m_data;
    switch (value.type()) {
    case Type::Undefined:
        m_sink.put(char(kUndefined));
        return true;
    case Type::Null:
        m_sink.put(char(kNull));
        return true;
    case Type::Bool: {
        char* p = m_sink.need(2);
        p[0] = char(kBoolean);
        p[1] = char(*data.get_if<bool>() ? 1 : 0);
        m_sink.commit(p + 2);
        return true;
    }
    case Type::Integer:
    case Type::Double: {
        const auto* d = data.get_if<double>();
        // AMF0 has no integer type, so a qint64 goes out as a double. Beyond 2 to the 53rd that
        // rounds: 9007199254740993 arrives as 9007199254740992.
        const double number = d ? *d : double(*data.get_if<qint64>());
        char* p = m_sink.need(9);
        p[0] = char(kNumber);
        qToBigEndian(number, p + 1);
        m_sink.commit(p + 9);
        return true;
    }
    case Type::String:
        return scalar(value);
    case Type::Date: {
        const Date d = *data.get_if<Date>();
        m_sink.put(char(kDate));
        m_sink.putDouble(d.ms);
        // A negative offset travels as its 16-bit two's complement: -60 becomes 0xFFC4, which the
        // decoder's cast to qint16 turns back into -60.
        m_sink.put16(quint16(d.tzMinutes));
        return true;
    }
    case Type::XmlDocument: {
        const QString& text = data.get_if<Value::XmlDocumentText>()->text;
        // The length goes before the text, so it is measured first and then given to putUtf8().
        const qsizetype n = utf8Length(text);
        if (n > qsizetype(0xFFFFFFFFu))
            return fail(ErrorCode::Unsupported, QStringLiteral("XML too long"));
        m_sink.put(char(kXmlDocument));
        m_sink.put32(quint32(n));
        m_sink.putUtf8(text, n);
        return true;
    }
    default:
        return writeAmf3(value, depth); // no AMF0 form
    }
}

bool Amf0Encoder::writeValue(const Value& value, int depth)
{
    if (m_avmPlus)
        return writeAmf3(value, depth);
    // The common alternatives straight from the storage, containers next; the rest apart.
    return scalar(value) || writeContainer(value, depth);
}

// What scalar() does not write.
bool Amf0Encoder::writeContainer(const Value& value, int depth)
{
    // Tested first so that a null skips the node lookup and the type switch in writeOther().
    if (value.m_data.holds<Value::NullTag>()) { // the null of every command's arguments
        m_sink.put(char(kNull));
        return true;
    }
    const Node* node = value.rawNode();
    if (!node || (node->type() != Type::Object && node->type() != Type::Array))
        return writeOther(value, depth);
    // Externalizable objects are written in AMF3 only. They leave before writeReference() and so
    // take no number in the AMF0 table.
    if (node->type() == Type::Object && static_cast<const Object&>(*node).externalizable)
        return writeAmf3(value, depth);
    // The same bound as in the decoder. It comes before the reference lookup, so even a container
    // already sent is refused at this depth.
    if (depth >= m_maxDepth)
        return fail(ErrorCode::LimitExceeded,
                    QStringLiteral("nesting deeper than %1").arg(m_maxDepth));
    if (writeReference(node))
        return true;

    if (node->type() == Type::Object) {
        const auto& object = static_cast<const Object&>(*node);
        if (object.className.isEmpty()) {
            m_sink.put(char(kObject));
        } else {
            m_sink.put(char(kTypedObject));
            // The class name stands between the marker and the members, where the decoder reads it
            // before it calls memberRoom().
            if (!key(object.className))
                return fail(ErrorCode::Unsupported,
                            QStringLiteral("a class name over 65535 bytes"));
        }
        return writeProperties(object.properties, depth);
    }

    const auto& array = static_cast<const Array&>(*node);
    // Without named members the elements go out by position alone, with a count in front and no
    // end marker.
    if (array.associative.empty()) {
        m_sink.put(char(kStrictArray));
        m_sink.put32(quint32(array.dense.size()));
        for (const Value& v : array.dense) {
            if (!writeValue(v, depth + 1))
                return false;
        }
        return true;
    }
    // An ECMA array carries the dense part under its indexes.
    m_sink.put(char(kEcmaArray));
    // Two dense elements and one named member give a count of 3, then the keys "0" and "1", the
    // named member and the object end. Our decoder puts all three into the associative part.
    m_sink.put32(quint32(array.dense.size() + array.associative.size()));
    for (size_t i = 0; i < array.dense.size(); ++i) {
        // The result can be ignored, as the digits of an index are far below the length limit for
        // names.
        key(QString::number(i));
        if (!writeValue(array.dense[i], depth + 1))
            return false;
    }
    return writeProperties(array.associative, depth);
}

} // namespace zb::amf
