/*
 * Builds, reads, compares and converts the variant-like value that stands for one piece of AMF
 * data. A scalar sits directly in a value's m_data, while a container is a separately allocated
 * Node held by shared pointer, or by weak pointer for a back reference, so a value can be part of
 * a graph with shared or cyclic parts. Readers test which alternative is held and return a
 * fallback or an empty result on a mismatch. Comparison and conversion to QVariant walk that graph
 * recursively, each with a helper struct made for a single call that remembers the nodes already
 * met. Conversion from QVariant recurses through nested maps and lists and builds new nodes.
 */
#include "platform/amf/Value.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <set>

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTimeZone>

namespace zb::amf {

// Hands out numbers that differ between threads as well as within one, provided no thread draws
// more than 2^40 of them and so runs into the next thread's range.
quint64 Node::nextSerial()
{
    // A thread's own counter under a number for the thread: no shared counter to contend for.
    static std::atomic<quint64> threads{0};
    // Zero means that this thread has no range yet. The first thread to call gets 1 << 40 and
    // counts up from there, the second starts at 2 << 40, so 0 is not handed out as a serial.
    thread_local quint64 next = 0;
    // Relaxed order is enough: fetch_add alone makes the thread numbers distinct, and no other
    // data is published through the counter.
    if (Q_UNLIKELY(next == 0))
        next = (threads.fetch_add(1, std::memory_order_relaxed) + 1) << 40;
    return next++;
}

// A null pointer leaves the default value in place, so m_data does not end up holding an empty
// shared_ptr from here.
Value::Value(std::shared_ptr<Node> node)
{
    if (node)
        m_data.emplace<std::shared_ptr<Node>>(std::move(node));
}

// The text goes into its own alternative rather than a plain QString, which keeps XML distinct
// from a string holding the same characters; toString() reads either.
Value Value::xml(QString text)
{
    Value v;
    v.m_data.emplace<XmlText>(XmlText{std::move(text)});
    return v;
}

Value Value::xmlDocument(QString text)
{
    Value v;
    v.m_data.emplace<XmlDocumentText>(XmlDocumentText{std::move(text)});
    return v;
}

// Members are copied in the order given and repeated keys are kept; a lookup then finds the last
// of them. The size passed to makeObject() is that of the list assigned right after.
Value Value::object(std::initializer_list<Property> members)
{
    auto o = detail::makeObject(members.size());
    o->properties.assign(members.begin(), members.end());
    return Value(std::shared_ptr<Node>(std::move(o)));
}

Value Value::typedObject(QString className, std::initializer_list<Property> members)
{
    auto o = detail::makeObject(std::move(className), members.size());
    o->properties.assign(members.begin(), members.end());
    return Value(std::shared_ptr<Node>(std::move(o)));
}

// Fills the dense part only, so the elements are reached by at() and not by operator[], which
// searches the associative part.
Value Value::array(std::vector<Value> dense)
{
    auto a = std::make_shared<Array>();
    a->dense = std::move(dense);
    return Value(std::shared_ptr<Node>(std::move(a)));
}

// The counterpart of array(): only the associative part is filled, so at() finds nothing here and
// operator[] does.
Value Value::ecmaArray(std::initializer_list<Property> members)
{
    auto a = std::make_shared<Array>();
    a->associative.assign(members.begin(), members.end());
    return Value(std::shared_ptr<Node>(std::move(a)));
}

// Holds the target weakly, so a container that refers back to itself or to a parent does not keep
// itself alive. Something else must own the target for as long as the reference is to be followed.
// A target without a node gives a default value.
Value Value::backReference(const Value& target)
{
    Value v;
    if (auto n = target.node())
        v.m_data.emplace<std::weak_ptr<Node>>(n);
    return v;
}

// No conversion takes place: an integer 1 is not a bool and yields the fallback.
bool Value::toBool(bool fallback) const
{
    const bool* b = m_data.get_if<bool>();
    return b ? *b : fallback;
}

// Doubles are truncated toward zero, so 2.7 gives 2 and -2.7 gives -2. The 9.2e18 bound lies just
// below 2^63 (about 9.223e18), so a double that passes it fits a qint64.
qint64 Value::toInteger(qint64 fallback) const
{
    if (const qint64* i = m_data.get_if<qint64>())
        return *i;
    if (const double* d = m_data.get_if<double>()) {
        // Out-of-range and NaN doubles have no integer; converting them is undefined.
        if (std::isfinite(*d) && std::fabs(*d) < 9.2e18)
            return qint64(*d);
    }
    return fallback;
}

// Integers beyond 2^53 in magnitude may be rounded, since a double cannot hold all of them
// exactly.
double Value::toDouble(double fallback) const
{
    if (const qint64* i = m_data.get_if<qint64>())
        return double(*i);
    if (const double* d = m_data.get_if<double>())
        return *d;
    return fallback;
}

// A text may be stored as a QString, a ShortText or a Utf8Text, and callers need not know which:
// each form comes out as a QString. Numbers and other kinds are not formatted but give an empty
// string.
QString Value::toString() const
{
    if (const QString* s = m_data.get_if<QString>())
        return *s;
    if (const ShortText* t = m_data.get_if<ShortText>())
        return t->toString();
    if (const Utf8Text* t = m_data.get_if<Utf8Text>())
        return t->toString();
    if (const XmlText* x = m_data.get_if<XmlText>())
        return x->text;
    if (const XmlDocumentText* x = m_data.get_if<XmlDocumentText>())
        return x->text;
    return {};
}

Date Value::toDate() const
{
    const Date* d = m_data.get_if<Date>();
    return d ? *d : Date{};
}

QByteArray Value::toByteArray() const
{
    const QByteArray* b = m_data.get_if<QByteArray>();
    return b ? *b : QByteArray();
}

// The one place where owning and back references are told apart; the container accessors go
// through it and treat both alike. The result is null for scalars and for a back reference whose
// target is gone. The returned pointer keeps the node alive while the caller uses it.
std::shared_ptr<Node> Value::node() const
{
    if (auto* s = m_data.get_if<std::shared_ptr<Node>>())
        return *s;
    if (auto* w = m_data.get_if<std::weak_ptr<Node>>())
        return w->lock();
    return {};
}

namespace {
// The type tag is checked first because static_pointer_cast checks nothing itself. The result
// shares ownership with the value's node, so changes made through it are seen by every value that
// refers to that node.
template <typename T> std::shared_ptr<T> nodeAs(const Value& v, Type t)
{
    auto n = v.node();
    if (!n || n->type() != t)
        return {};
    return std::static_pointer_cast<T>(n);
}

// Searches from the back so that the last of several members with the same key wins. The pointer
// refers into props and is valid only until that container changes.
template <typename Props> const Value* findLast(const Props& props, QStringView key)
{
    for (auto it = props.rbegin(); it != props.rend(); ++it) {
        if (it->first == key)
            return &it->second;
    }
    return nullptr;
}
} // namespace

std::shared_ptr<Object> Value::asObject() const
{
    return nodeAs<Object>(*this, Type::Object);
}
std::shared_ptr<Array> Value::asArray() const
{
    return nodeAs<Array>(*this, Type::Array);
}
std::shared_ptr<IntVector> Value::asIntVector() const
{
    return nodeAs<IntVector>(*this, Type::IntVector);
}
std::shared_ptr<UIntVector> Value::asUIntVector() const
{
    return nodeAs<UIntVector>(*this, Type::UIntVector);
}
std::shared_ptr<DoubleVector> Value::asDoubleVector() const
{
    return nodeAs<DoubleVector>(*this, Type::DoubleVector);
}
std::shared_ptr<ObjectVector> Value::asObjectVector() const
{
    return nodeAs<ObjectVector>(*this, Type::ObjectVector);
}
std::shared_ptr<Dictionary> Value::asDictionary() const
{
    return nodeAs<Dictionary>(*this, Type::Dictionary);
}

// Only objects and the associative part of arrays have string keys; vectors and dictionaries give
// a default value, as a missing key does. Holding n for the whole call matters for a back
// reference, whose target might otherwise go away during the lookup.
Value Value::operator[](QStringView key) const
{
    auto n = node();
    if (!n)
        return {};
    if (n->type() == Type::Object)
        return static_cast<const Object&>(*n).value(key);
    if (n->type() == Type::Array)
        return static_cast<const Array&>(*n).value(key);
    return {};
}

// Negative indexes are turned away before the cast to size_t, which would make them huge. Only
// dense arrays and object vectors are served; numeric vectors are read through their own
// accessors.
Value Value::at(qsizetype index) const
{
    auto n = node();
    if (!n || index < 0)
        return {};
    if (n->type() == Type::Array) {
        const auto& d = static_cast<const Array&>(*n).dense;
        return size_t(index) < d.size() ? d[size_t(index)] : Value();
    }
    if (n->type() == Type::ObjectVector) {
        const auto& d = static_cast<const ObjectVector&>(*n).items;
        return size_t(index) < d.size() ? d[size_t(index)] : Value();
    }
    return {};
}

Value Object::value(QStringView key) const
{
    const Value* v = findLast(properties, key);
    return v ? *v : Value();
}

bool Object::contains(QStringView key) const
{
    return findLast(properties, key) != nullptr;
}

// A replaced member keeps its position and a new one goes to the end. Order matters, because
// comparison goes member by member in sequence.
void Object::insert(const QString& key, Value value)
{
    for (auto& p : properties) {
        if (p.first == key) {
            p.second = std::move(value);
            return;
        }
    }
    properties.emplace_back(key, std::move(value));
}

// Keys may repeat, so every match goes, and contains() is false for the key afterwards. remove_if
// only moves the survivors forward; the erase then drops the leftover tail.
bool Object::remove(QStringView key)
{
    const auto from = std::remove_if(properties.begin(), properties.end(),
                                     [key](const Property& p) { return p.first == key; });
    if (from == properties.end())
        return false;
    properties.erase(from, properties.end());
    return true;
}

Value Array::value(QStringView key) const
{
    const Value* v = findLast(associative, key);
    return v ? *v : Value();
}

// ---- comparison ----

namespace {
// Structural equality of two value graphs, with the state for a single comparison. equal() handles
// scalars and passes containers to nodes(), which calls back through props() and values(). The
// first difference makes every caller up the chain return false.
struct Comparer {
    // Pairs of containers under comparison; meeting one again means both sides closed the
    // same cycle at the same place.
    std::set<std::pair<const Node*, const Node*>> open;
    // Pairs already found equal: shared subgraphs are compared once, not once per path.
    std::set<std::pair<const Node*, const Node*>> equalPairs;

    // Compares representations rather than numbers: a NaN equals a NaN with the same bits, which
    // == would deny, and 0.0 differs from -0.0.
    static bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    // Order counts: members a, b do not equal b, a even when the values match.
    template <typename Props> bool props(const Props& a, const Props& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i].first != b[i].first || !equal(a[i].second, b[i].second))
                return false;
        }
        return true;
    }

    bool values(const std::vector<Value>& a, const std::vector<Value>& b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i) {
            if (!equal(a[i], b[i]))
                return false;
        }
        return true;
    }

    bool nodes(const Node& a, const Node& b)
    {
        if (a.type() != b.type())
            return false;
        auto key = std::make_pair(&a, &b);
        // Taking an open pair as equal is sound because a real difference found elsewhere still
        // turns the whole result false. For two arrays that each contain themselves, the pair (A,
        // B) is opened, met again as their first element and accepted, so the recursion ends.
        if (open.count(key) || equalPairs.count(key))
            return true;
        open.insert(key);
        bool same = false;
        switch (a.type()) {
        case Type::Object: {
            const auto& x = static_cast<const Object&>(a);
            const auto& y = static_cast<const Object&>(b);
            same = x.className == y.className && x.sealedCount == y.sealedCount &&
                   x.dynamic == y.dynamic && x.externalizable == y.externalizable &&
                   props(x.properties, y.properties);
            break;
        }
        case Type::Array: {
            const auto& x = static_cast<const Array&>(a);
            const auto& y = static_cast<const Array&>(b);
            same = values(x.dense, y.dense) && props(x.associative, y.associative);
            break;
        }
        case Type::IntVector: {
            const auto& x = static_cast<const IntVector&>(a);
            const auto& y = static_cast<const IntVector&>(b);
            same = x.fixed == y.fixed && x.items == y.items;
            break;
        }
        case Type::UIntVector: {
            const auto& x = static_cast<const UIntVector&>(a);
            const auto& y = static_cast<const UIntVector&>(b);
            same = x.fixed == y.fixed && x.items == y.items;
            break;
        }
        case Type::DoubleVector: {
            const auto& x = static_cast<const DoubleVector&>(a);
            const auto& y = static_cast<const DoubleVector&>(b);
            same = x.fixed == y.fixed && x.items.size() == y.items.size();
            // Elements go through sameBits() instead of the vector's own ==, so that doubles here
            // follow the same rule as single ones.
            for (size_t i = 0; same && i < x.items.size(); ++i)
                same = sameBits(x.items[i], y.items[i]);
            break;
        }
        case Type::ObjectVector: {
            const auto& x = static_cast<const ObjectVector&>(a);
            const auto& y = static_cast<const ObjectVector&>(b);
            same = x.fixed == y.fixed && x.className == y.className && values(x.items, y.items);
            break;
        }
        case Type::Dictionary: {
            const auto& x = static_cast<const Dictionary&>(a);
            const auto& y = static_cast<const Dictionary&>(b);
            // Entries are compared in stored order, not looked up by key, so the same entries in
            // another order are unequal.
            same = x.weakKeys == y.weakKeys && x.entries.size() == y.entries.size();
            for (size_t i = 0; same && i < x.entries.size(); ++i)
                same = equal(x.entries[i].first, y.entries[i].first) &&
                       equal(x.entries[i].second, y.entries[i].second);
            break;
        }
        default:
            break;
        }
        open.erase(key);
        if (same)
            equalPairs.insert(key);
        return same;
    }

    // Types must match exactly, so an integer 1 and a double 1.0 are unequal. The two values may
    // still store a text differently, since toString() brings both to a QString first.
    bool equal(const Value& a, const Value& b)
    {
        const Type t = a.type();
        if (t != b.type())
            return false;
        switch (t) {
        case Type::Undefined:
        case Type::Null:
            return true;
        case Type::Bool:
            return a.toBool() == b.toBool();
        case Type::Integer:
            return a.toInteger() == b.toInteger();
        case Type::Double:
            return sameBits(a.toDouble(), b.toDouble());
        case Type::String:
        case Type::Xml:
        case Type::XmlDocument:
            return a.toString() == b.toString();
        case Type::Date: {
            const Date x = a.toDate(), y = b.toDate();
            return sameBits(x.ms, y.ms) && x.tzMinutes == y.tzMinutes;
        }
        case Type::ByteArray:
            return a.toByteArray() == b.toByteArray();
        default:
            return nodes(*a.node(), *b.node());
        }
    }
};
} // namespace

bool operator==(const Value& a, const Value& b)
{
    Comparer c;
    return c.equal(a, b);
}

// ---- QVariant ----

namespace {
// State for one conversion to QVariant. Nodes are remembered by address, which works because the
// graph being converted outlives the call.
struct ToVariant {
    std::set<const Node*> open;
    // A container met again converts to the same (implicitly shared) QVariant, so a graph
    // that shares subgraphs cannot blow up into an exponential tree.
    std::map<const Node*, QVariant> done;

    // A QVariantMap sorts by key, so member order is lost, and a repeated key ends with its last
    // value, as a lookup by key would give.
    template <typename Props> QVariantMap propsToMap(const Props& props)
    {
        QVariantMap m;
        for (const auto& p : props)
            m.insert(p.first, convert(p.second));
        return m;
    }

    QVariantList list(const std::vector<Value>& items)
    {
        QVariantList l;
        l.reserve(qsizetype(items.size()));
        for (const auto& v : items)
            l.append(convert(v));
        return l;
    }

    QVariant node(const Node& n)
    {
        switch (n.type()) {
        case Type::Object: {
            const auto& o = static_cast<const Object&>(n);
            QVariantMap m = propsToMap(o.properties);
            // Inserted after the members, so the class name replaces any member that uses the same
            // key.
            if (!o.className.isEmpty())
                m.insert(kClassNameKey, o.className);
            return m;
        }
        case Type::Array: {
            const auto& a = static_cast<const Array&>(n);
            if (a.associative.empty())
                return list(a.dense);
            // A list has no place for named members, so a mixed array becomes a map with its dense
            // elements under their indexes: dense [x, y] plus a member n gives the keys 0, 1 and
            // n. Dense elements go in last and win over a member named, say, "0".
            QVariantMap m = propsToMap(a.associative);
            for (size_t i = 0; i < a.dense.size(); ++i)
                m.insert(QString::number(i), convert(a.dense[i]));
            return m;
        }
        case Type::IntVector: {
            QVariantList l;
            for (qint32 i : static_cast<const IntVector&>(n).items)
                l.append(i);
            return l;
        }
        case Type::UIntVector: {
            QVariantList l;
            for (quint32 i : static_cast<const UIntVector&>(n).items)
                l.append(i);
            return l;
        }
        case Type::DoubleVector: {
            QVariantList l;
            for (double d : static_cast<const DoubleVector&>(n).items)
                l.append(d);
            return l;
        }
        case Type::ObjectVector:
            return list(static_cast<const ObjectVector&>(n).items);
        case Type::Dictionary: {
            QVariantMap m;
            // Map keys must be strings, so keys with the same string form collapse into one entry
            // and the last stays: an integer 1 and a string "1" both become "1".
            for (const auto& [k, v] : static_cast<const Dictionary&>(n).entries)
                m.insert(convert(k).toString(), convert(v));
            return m;
        }
        default:
            return {};
        }
    }

    QVariant convert(const Value& v)
    {
        switch (v.type()) {
        case Type::Undefined:
            return {};
        case Type::Null:
            return QVariant::fromValue(nullptr);
        case Type::Bool:
            return v.toBool();
        case Type::Integer: {
            const qint64 i = v.toInteger();
            // Values that fit become a plain int, the usual QVariant integer type: 2147483647 is
            // an int, 2147483648 a qlonglong.
            if (i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max())
                return int(i);
            return qlonglong(i);
        }
        case Type::Double:
            return v.toDouble();
        case Type::String:
        case Type::Xml:
        case Type::XmlDocument:
            return v.toString();
        case Type::Date: {
            const double ms = v.toDate().ms;
            // The check must come before the cast, since converting a NaN or far too large double
            // to qint64 is undefined. The result is then an invalid QDateTime, which fromVariant()
            // turns into null. The offset in tzMinutes is not carried over.
            if (!std::isfinite(ms) || std::fabs(ms) > 8.64e15)
                return QDateTime();
            return QDateTime::fromMSecsSinceEpoch(qint64(ms), QTimeZone::utc());
        }
        case Type::ByteArray:
            return v.toByteArray();
        default: {
            auto n = v.node();
            // A node still in open is one of its own ancestors; QVariant cannot express a cycle,
            // so the link that closes it becomes an invalid QVariant.
            if (!n || open.count(n.get()))
                return {};
            if (auto it = done.find(n.get()); it != done.end())
                return it->second;
            open.insert(n.get());
            QVariant out = node(*n);
            // The node leaves open once its contents are converted, so a later sibling that refers
            // to it is no cycle and gets the finished result from done.
            open.erase(n.get());
            done.emplace(n.get(), out);
            return out;
        }
        }
    }
};

// The reverse of the object case in ToVariant, calling back into fromVariant() for each member.
// Members come out in the map's key order.
Value fromMap(const QVariantMap& map)
{
    auto o = std::make_shared<Object>();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        // Only a string is taken as the class name; any other type under that key stays an
        // ordinary member.
        if (it.key() == kClassNameKey && it.value().typeId() == QMetaType::QString)
            o->className = it.value().toString();
        else
            o->properties.emplace_back(it.key(), Value::fromVariant(it.value()));
    }
    return Value(std::shared_ptr<Node>(std::move(o)));
}
} // namespace

QVariant Value::toVariant() const
{
    ToVariant c;
    return c.convert(*this);
}

// Recurses through maps and lists, building new containers throughout, so subgraphs shared before
// toVariant() come back as separate copies.
Value Value::fromVariant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::Nullptr:
        return nullptr;
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return Value::integer(v.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        // Values above the signed maximum would turn negative as qint64, so they go out as
        // doubles, possibly rounded: 2^63 is kept exactly, 2^63 + 1 becomes 2^63.
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return double(u);
        return Value::integer(qint64(u));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QString:
        return v.toString();
    case QMetaType::QByteArray:
        return v.toByteArray();
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        // Milliseconds since the epoch count in UTC, so the instant is kept while the source's
        // time zone is dropped and the offset set to 0.
        return dt.isValid() ? Value(Date{double(dt.toMSecsSinceEpoch()), 0}) : Value::null();
    }
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        // A date without a time becomes midnight UTC, independent of the local zone: 1970-01-02
        // gives 86400000.
        return d.isValid()
                   ? Value(Date{double(d.startOfDay(QTimeZone::utc()).toMSecsSinceEpoch()), 0})
                   : Value::null();
    }
    case QMetaType::QVariantMap:
        return fromMap(v.toMap());
    case QMetaType::QVariantHash: {
        // Hash iteration order is unspecified; going through a sorted map gives the members a
        // definite order and reuses the class name handling.
        const QVariantHash h = v.toHash();
        QVariantMap m;
        for (auto it = h.constBegin(); it != h.constEnd(); ++it)
            m.insert(it.key(), it.value());
        return fromMap(m);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        std::vector<Value> items;
        const QVariantList l = v.toList();
        items.reserve(size_t(l.size()));
        for (const QVariant& e : l)
            items.push_back(fromVariant(e));
        return Value::array(std::move(items));
    }
    default:
        // Other types that QVariant can turn into text, such as QUrl, are kept as strings; the
        // rest become a default value.
        if (v.canConvert<QString>())
            return v.toString();
        return {};
    }
}

} // namespace zb::amf
