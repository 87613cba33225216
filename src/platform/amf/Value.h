#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QVariant>
#include <QtGlobal>

namespace zb::amf {

enum class Type : quint8 {
    Undefined,
    Null,
    Bool,
    Integer,
    Double,
    String,
    Date,
    Array,  // dense part plus associative part (AMF0 strict and ECMA arrays, AMF3 arrays)
    Object, // anonymous or typed
    ByteArray,
    Xml,         // AMF3 XML (E4X)
    XmlDocument, // AMF0 XML document, AMF3 legacy XMLDocument
    IntVector,
    UIntVector,
    DoubleVector,
    ObjectVector,
    Dictionary,
};

struct Date {
    double ms = 0;        // milliseconds since 1970-01-01 UTC
    qint16 tzMinutes = 0; // AMF0 only; AMF3 dates carry no zone
    friend bool operator==(const Date&, const Date&) = default;
};

class Value;
using Property = std::pair<QString, Value>;

// The containers are shared: copying a Value that holds one copies a pointer, and every copy
// sees the same container, as references on the wire mean.
namespace detail {
class RefTable;
}

class Node {
public:
    explicit Node(Type type) : m_type(type), m_serial(nextSerial()) {}
    Node(const Node& other) : m_type(other.m_type), m_serial(nextSerial()) {}
    Node& operator=(const Node& other)
    {
        m_type = other.m_type;
        return *this;
    }
    virtual ~Node() = default;
    Type type() const { return m_type; }

private:
    friend class detail::RefTable;
    // Unique for the life of the process, so an encoder can tell a container from a later one
    // that took its address.
    static quint64 nextSerial();

    Type m_type;
    quint64 m_serial;
};

class Object;
class Array;
class IntVector;
class UIntVector;
class DoubleVector;
class ObjectVector;
class Dictionary;

class Value {
public:
    Value() = default; // undefined
    Value(std::nullptr_t) : m_data(NullTag{}) {}
    Value(bool b) : m_data(b) {}
    Value(int i) : m_data(qint64(i)) {}
    Value(unsigned i) : m_data(qint64(i)) {}
    Value(long i) : m_data(qint64(i)) {}
    Value(long long i) : m_data(qint64(i)) {}
    Value(double d) : m_data(d) {}
    Value(const QString& s) : m_data(s) {}
    Value(QString&& s) : m_data(std::move(s)) {}
    Value(const char* utf8) : m_data(QString::fromUtf8(utf8)) {}
    Value(Date d) : m_data(d) {}
    Value(const QByteArray& bytes) : m_data(bytes) {}
    Value(std::shared_ptr<Node> node);

    static Value undefined() { return {}; }
    static Value null() { return nullptr; }
    static Value integer(qint64 i) { return Value((long long)i); }
    static Value number(double d) { return Value(d); }
    static Value xml(QString text);
    static Value xmlDocument(QString text);
    // A new anonymous object with these members, in this order.
    static Value object(std::initializer_list<Property> members = {});
    static Value typedObject(QString className, std::initializer_list<Property> members = {});
    static Value array(std::vector<Value> dense = {});
    static Value ecmaArray(std::initializer_list<Property> members = {});
    // A link to a container that does not keep it alive. Use it for the edge that closes a
    // cycle in a graph built by hand; decoders make such links themselves for self-references.
    static Value backReference(const Value& target);

    Type type() const
    {
        switch (m_data.index()) {
        case 0:
            return Type::Undefined;
        case 1:
            return Type::Null;
        case 2:
            return Type::Bool;
        case 3:
            return Type::Integer;
        case 4:
            return Type::Double;
        case 5:
            return Type::String;
        case 6:
            return Type::Date;
        case 7:
            return Type::ByteArray;
        case 8:
            return Type::Xml;
        case 9:
            return Type::XmlDocument;
        case 12:
        case 13:
            return Type::String;
        default: {
            const Node* n = rawNode();
            return n ? n->type() : Type::Undefined;
        }
        }
    }
    bool isUndefined() const { return type() == Type::Undefined; }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isDouble() const { return type() == Type::Double; }
    bool isNumber() const { return isInteger() || isDouble(); }
    bool isString() const { return type() == Type::String; }
    bool isObject() const { return type() == Type::Object; }
    bool isArray() const { return type() == Type::Array; }
    // True when this is a back reference (see backReference()).
    bool isWeak() const { return m_data.holds<std::weak_ptr<Node>>(); }

    // Plain reads; a value of another type gives the default.
    bool toBool(bool fallback = false) const;
    qint64 toInteger(qint64 fallback = 0) const; // Integer, or a Double cut toward zero
    double toDouble(double fallback = 0) const;  // Integer or Double
    QString toString() const;                    // String, Xml or XmlDocument text
    Date toDate() const;
    QByteArray toByteArray() const;

    // The container, or null when this value holds another type (or a back reference to a
    // container that is gone).
    std::shared_ptr<Node> node() const;
    std::shared_ptr<Object> asObject() const;
    std::shared_ptr<Array> asArray() const;
    std::shared_ptr<IntVector> asIntVector() const;
    std::shared_ptr<UIntVector> asUIntVector() const;
    std::shared_ptr<DoubleVector> asDoubleVector() const;
    std::shared_ptr<ObjectVector> asObjectVector() const;
    std::shared_ptr<Dictionary> asDictionary() const;

    // Member of an object or associative member of an array; undefined when absent.
    Value operator[](QStringView key) const;
    // Dense element of an array or object vector; undefined when out of range.
    Value at(qsizetype index) const;

    // Deep comparison: same types, same contents, doubles bit for bit (NaN equals NaN,
    // -0 differs from 0), the same sharing shape for cycles.
    friend bool operator==(const Value& a, const Value& b);

    // Upper layers and QML speak QVariant. Undefined -> invalid QVariant; null ->
    // std::nullptr_t; Integer -> int (or qlonglong when it does not fit); Date -> QDateTime
    // (UTC); ByteArray -> QByteArray; Xml texts -> QString; arrays with only a dense part
    // and vectors -> QVariantList; objects, arrays with associative members and dictionaries
    // -> QVariantMap (dense items under "0", "1", …; dictionary keys as text). A typed
    // object's class name goes under kClassNameKey. A cycle becomes an invalid QVariant
    // where it closes.
    QVariant toVariant() const;
    // The reverse: QVariantMap/QVariantHash -> object (typed when kClassNameKey holds a
    // text), QVariantList/QStringList -> dense array, integral types -> Integer, floating
    // -> Double, QDateTime/QDate -> Date, QByteArray -> ByteArray; anything else that
    // converts to QString -> String, else undefined.
    static Value fromVariant(const QVariant& v);

private:
    friend class Object;
    friend class Amf0Encoder;
    friend class Amf3Encoder;
    friend class Amf0Decoder;
    friend class Amf3Decoder;
    // The container without touching its reference count; null for other types.
    const Node* rawNode() const
    {
        if (auto* p = m_data.get_if<std::shared_ptr<Node>>())
            return p->get();
        if (auto* w = m_data.get_if<std::weak_ptr<Node>>())
            return w->lock().get(); // the graph that holds the target keeps it alive
        return nullptr;
    }
    struct NullTag {
        friend bool operator==(NullTag, NullTag) { return true; }
    };
    struct XmlText {
        QString text;
    };
    struct XmlDocumentText {
        QString text;
    };
    // Texts as a decoder found them, UTF-8 that converts to QString and back to the same
    // bytes: an encoder copies the bytes, readers get a QString. A short one is held in the
    // value itself, without allocation or reference count.
    struct ShortText {
        static constexpr qsizetype kCapacity = 23;
        char bytes[kCapacity];
        quint8 size;
        QString toString() const { return QString::fromUtf8(bytes, size); }
    };
    struct Utf8Text {
        QByteArray bytes;
        QString toString() const { return QString::fromUtf8(bytes); }
    };

    // The alternatives as a tagged union with std::variant's get_if/emplace/index. A variant
    // destroys, copies and moves through a table of calls; a decoded tree is mostly numbers
    // and short texts, which here cost one test.
    class Storage {
    public:
        using Types = std::tuple<std::monostate, NullTag, bool, qint64, double, QString, Date,
                                 QByteArray, XmlText, XmlDocumentText, std::shared_ptr<Node>,
                                 std::weak_ptr<Node>, ShortText, Utf8Text>;
        template <typename T, size_t I = 0> static constexpr quint8 indexOf()
        {
            static_assert(I < std::tuple_size_v<Types>, "not an alternative");
            if constexpr (std::is_same_v<T, std::tuple_element_t<I, Types>>)
                return quint8(I);
            else
                return indexOf<T, I + 1>();
        }

        Storage() noexcept = default;
        template <typename T,
                  typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Storage>>>
        explicit Storage(T&& v)
        {
            emplace<std::decay_t<T>>(std::forward<T>(v));
        }
        Storage(const Storage& o) { copyFrom(o); }
        Storage(Storage&& o) noexcept { takeFrom(o); }
        Storage& operator=(const Storage& o)
        {
            if (this != &o) {
                Storage copy(o); // o may live inside a container this value owns
                destroy();
                takeFrom(copy);
            }
            return *this;
        }
        Storage& operator=(Storage&& o) noexcept
        {
            if (this != &o) {
                Storage taken(std::move(o));
                destroy();
                takeFrom(taken);
            }
            return *this;
        }
        ~Storage() { destroy(); }

        size_t index() const { return m_index; }
        template <typename T> bool holds() const { return m_index == indexOf<T>(); }
        template <typename T> T* get_if() noexcept { return holds<T>() ? at<T>() : nullptr; }
        template <typename T> const T* get_if() const noexcept
        {
            return holds<T>() ? at<T>() : nullptr;
        }
        // Into an undefined storage, which has nothing to destroy: what decoders fill.
        template <typename T, typename... Args> T& construct(Args&&... args)
        {
            Q_ASSERT(m_index == 0);
            T* t = ::new (static_cast<void*>(m_bytes)) T(std::forward<Args>(args)...);
            m_index = indexOf<T>();
            return *t;
        }
        template <typename T, typename... Args> T& emplace(Args&&... args)
        {
            destroy();
            T* t = ::new (static_cast<void*>(m_bytes)) T(std::forward<Args>(args)...);
            m_index = indexOf<T>();
            return *t;
        }

    private:
        // Kinds with nothing to destroy, whose bytes copy as they are.
        static constexpr quint32 kPlain =
            1u << 0 | 1u << 1 | 1u << 2 | 1u << 3 | 1u << 4 | 1u << 6 | 1u << 12;
        bool plain() const { return (kPlain >> m_index) & 1; }

        template <typename T> T* at() { return std::launder(reinterpret_cast<T*>(m_bytes)); }
        template <typename T> const T* at() const
        {
            return std::launder(reinterpret_cast<const T*>(m_bytes));
        }

        Q_ALWAYS_INLINE void destroy() noexcept
        {
            if (!plain())
                destroySlow();
            m_index = 0;
        }
        Q_NEVER_INLINE void destroySlow() noexcept
        {
            switch (m_index) {
            case 5:
                at<QString>()->~QString();
                break;
            case 7:
                at<QByteArray>()->~QByteArray();
                break;
            case 8:
                at<XmlText>()->~XmlText();
                break;
            case 9:
                at<XmlDocumentText>()->~XmlDocumentText();
                break;
            case 10:
                at<std::shared_ptr<Node>>()->~shared_ptr();
                break;
            case 11:
                at<std::weak_ptr<Node>>()->~weak_ptr();
                break;
            case 13:
                at<Utf8Text>()->~Utf8Text();
                break;
            default:
                break;
            }
        }
        // Into an empty storage.
        Q_ALWAYS_INLINE void copyFrom(const Storage& o)
        {
            std::memcpy(m_bytes, o.m_bytes, sizeof m_bytes);
            m_index = o.m_index;
            if (!o.plain())
                copySlow(o);
        }
        Q_NEVER_INLINE void copySlow(const Storage& o)
        {
            m_index = 0;
            switch (o.m_index) {
            case 5:
                emplace<QString>(*o.at<QString>());
                break;
            case 7:
                emplace<QByteArray>(*o.at<QByteArray>());
                break;
            case 8:
                emplace<XmlText>(*o.at<XmlText>());
                break;
            case 9:
                emplace<XmlDocumentText>(*o.at<XmlDocumentText>());
                break;
            case 10:
                emplace<std::shared_ptr<Node>>(*o.at<std::shared_ptr<Node>>());
                break;
            case 11:
                emplace<std::weak_ptr<Node>>(*o.at<std::weak_ptr<Node>>());
                break;
            case 13:
                emplace<Utf8Text>(*o.at<Utf8Text>());
                break;
            default:
                break;
            }
        }
        // Into an empty storage; o is left undefined.
        Q_ALWAYS_INLINE void takeFrom(Storage& o) noexcept
        {
            if (!o.plain()) {
                takeSlow(o);
                return;
            }
            std::memcpy(m_bytes, o.m_bytes, sizeof m_bytes);
            m_index = o.m_index;
        }
        Q_NEVER_INLINE void takeSlow(Storage& o) noexcept
        {
            switch (o.m_index) {
            case 5:
                emplace<QString>(std::move(*o.at<QString>()));
                break;
            case 7:
                emplace<QByteArray>(std::move(*o.at<QByteArray>()));
                break;
            case 8:
                emplace<XmlText>(std::move(*o.at<XmlText>()));
                break;
            case 9:
                emplace<XmlDocumentText>(std::move(*o.at<XmlDocumentText>()));
                break;
            case 10:
                emplace<std::shared_ptr<Node>>(std::move(*o.at<std::shared_ptr<Node>>()));
                break;
            case 11:
                emplace<std::weak_ptr<Node>>(std::move(*o.at<std::weak_ptr<Node>>()));
                break;
            case 13:
                emplace<Utf8Text>(std::move(*o.at<Utf8Text>()));
                break;
            default:
                break;
            }
            o.destroySlow();
            o.m_index = 0;
        }

        alignas(8) unsigned char m_bytes[24] = {}; // plain kinds copy all of it
        quint8 m_index = 0;
    };
    Storage m_data;
};

inline const QString kClassNameKey = QStringLiteral("__className");

class Members;
namespace detail {
template <typename... ClassName>
std::shared_ptr<Object> makeObject(size_t room, ClassName&&... className);
}

// An object's members, in order, with a vector's interface. A decoder makes the object and
// room for the members it expects in one allocation; members past that room move to the heap.
// Moving from members that live in their object's room moves them one by one, so no other
// object ever points into it.
class Members {
public:
    using value_type = Property;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = Property&;
    using const_reference = const Property&;
    using pointer = Property*;
    using const_pointer = const Property*;
    using iterator = Property*;
    using const_iterator = const Property*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    Members() noexcept = default;
    Members(std::initializer_list<Property> items) { assign(items.begin(), items.end()); }
    Members(const Members& other) { assign(other.begin(), other.end()); }
    Members(Members&& other) { takeFrom(other); }
    Members& operator=(const Members& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    Members& operator=(Members&& other)
    {
        if (this != &other) {
            clear();
            takeFrom(other);
        }
        return *this;
    }
    Members& operator=(std::initializer_list<Property> items)
    {
        assign(items.begin(), items.end());
        return *this;
    }
    ~Members()
    {
        clear();
        release();
    }

    iterator begin() noexcept { return m_begin; }
    iterator end() noexcept { return m_end; }
    const_iterator begin() const noexcept { return m_begin; }
    const_iterator end() const noexcept { return m_end; }
    const_iterator cbegin() const noexcept { return m_begin; }
    const_iterator cend() const noexcept { return m_end; }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

    size_t size() const noexcept { return size_t(m_end - m_begin); }
    bool empty() const noexcept { return m_end == m_begin; }
    size_t capacity() const noexcept { return size_t(m_last - m_begin); }
    Property* data() noexcept { return m_begin; }
    const Property* data() const noexcept { return m_begin; }
    Property& operator[](size_t i) { return m_begin[i]; }
    const Property& operator[](size_t i) const { return m_begin[i]; }
    Property& front() { return *m_begin; }
    const Property& front() const { return *m_begin; }
    Property& back() { return m_end[-1]; }
    const Property& back() const { return m_end[-1]; }

    void reserve(size_t n)
    {
        if (n > capacity())
            moveTo(n);
    }
    template <typename... Args> Property& emplace_back(Args&&... args)
    {
        if (m_end == m_last)
            return growWith(std::forward<Args>(args)...);
        Property* p = ::new (static_cast<void*>(m_end)) Property(std::forward<Args>(args)...);
        ++m_end;
        return *p;
    }
    void push_back(const Property& p) { emplace_back(p); }
    void push_back(Property&& p) { emplace_back(std::move(p)); }
    void pop_back() { std::destroy_at(--m_end); }
    iterator insert(const_iterator pos, Property p)
    {
        const auto at = pos - m_begin;
        emplace_back(std::move(p));
        std::rotate(m_begin + at, m_end - 1, m_end);
        return m_begin + at;
    }
    iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
    iterator erase(const_iterator first, const_iterator last)
    {
        Property* const from = m_begin + (first - m_begin);
        Property* const to = m_begin + (last - m_begin);
        Property* const newEnd = std::move(to, m_end, from);
        std::destroy(newEnd, m_end);
        m_end = newEnd;
        return from;
    }
    void clear() noexcept
    {
        for (Property* p = m_begin; p != m_end; ++p)
            destroy(*p);
        m_end = m_begin;
    }
    // Iterators into these members are not allowed.
    template <typename It> void assign(It first, It last)
    {
        clear();
        if constexpr (std::is_base_of_v<std::forward_iterator_tag,
                                        typename std::iterator_traits<It>::iterator_category>)
            reserve(size_t(std::distance(first, last)));
        for (; first != last; ++first)
            emplace_back(*first);
    }

private:
    template <typename... ClassName>
    friend std::shared_ptr<Object> detail::makeObject(size_t room, ClassName&&... className);

    // Into empty members: takes a heap block over, moves members out of an object's room.
    void takeFrom(Members& other)
    {
        if (other.m_heap) {
            release();
            m_begin = std::exchange(other.m_begin, nullptr);
            m_end = std::exchange(other.m_end, nullptr);
            m_last = std::exchange(other.m_last, nullptr);
            m_heap = std::exchange(other.m_heap, false);
            return;
        }
        reserve(other.size());
        for (Property& p : other)
            ::new (static_cast<void*>(m_end++)) Property(std::move(p));
        other.clear();
    }
    void release() noexcept
    {
        if (m_heap)
            ::operator delete(m_begin);
        m_begin = m_end = m_last = nullptr;
        m_heap = false;
    }
    static Property* allocate(size_t n)
    {
        return static_cast<Property*>(::operator new(n * sizeof(Property)));
    }
    void adopt(Property* block, size_t n, size_t count)
    {
        release();
        m_begin = block;
        m_end = block + count;
        m_last = block + n;
        m_heap = true;
    }
    // Moves the members to a heap block of n.
    void moveTo(size_t n)
    {
        Property* block = allocate(n);
        const size_t count = size();
        std::uninitialized_move(m_begin, m_end, block);
        std::destroy(m_begin, m_end);
        adopt(block, n, count);
    }
    // The new member is made in the new block first: the arguments may refer to a member.
    template <typename... Args> Q_NEVER_INLINE Property& growWith(Args&&... args)
    {
        const size_t count = size();
        const size_t n = std::max(count * 2, size_t(4));
        Property* block = allocate(n);
        Property* p;
        try {
            p = ::new (static_cast<void*>(block + count)) Property(std::forward<Args>(args)...);
        } catch (...) {
            ::operator delete(block);
            throw;
        }
        std::uninitialized_move(m_begin, m_end, block);
        std::destroy(m_begin, m_end);
        adopt(block, n, count + 1);
        return *p;
    }

    // Decoded names are raw data, mostly, whose destructor is a call that does nothing.
    static void destroy(Property& p) noexcept
    {
        if (p.first.data_ptr().d_ptr())
            p.first.~QString();
        p.second.~Value();
    }

    Property* m_begin = nullptr;
    Property* m_end = nullptr;
    Property* m_last = nullptr;
    bool m_heap = false; // the members are in a block of ours, not in the object's room
};

class Object final : public Node {
public:
    Object() : Node(Type::Object) {}
    explicit Object(QString className) : Node(Type::Object), className(std::move(className)) {}

    QString className;  // empty for an anonymous object
    Members properties; // in insertion (wire) order
    // AMF3 traits: the first sealedCount properties are the sealed members; the rest are
    // dynamic and only allowed when dynamic is true. Anonymous objects are dynamic.
    int sealedCount = 0;
    bool dynamic = true;
    // Written and read by the externalizable codec registered for className.
    bool externalizable = false;

    // The member's value (the last one when the wire repeated a key), undefined when absent.
    Value value(QStringView key) const;
    bool contains(QStringView key) const;
    // Replaces the member in place or appends it.
    void insert(const QString& key, Value value);
    void append(QString key, Value value)
    {
        properties.emplace_back(std::move(key), std::move(value));
    }
    bool remove(QStringView key);
};

class Array final : public Node {
public:
    Array() : Node(Type::Array) {}
    std::vector<Value> dense;
    std::vector<Property> associative; // in wire order

    Value value(QStringView key) const;
};

class IntVector final : public Node {
public:
    IntVector() : Node(Type::IntVector) {}
    bool fixed = false;
    std::vector<qint32> items;
};

class UIntVector final : public Node {
public:
    UIntVector() : Node(Type::UIntVector) {}
    bool fixed = false;
    std::vector<quint32> items;
};

class DoubleVector final : public Node {
public:
    DoubleVector() : Node(Type::DoubleVector) {}
    bool fixed = false;
    std::vector<double> items;
};

class ObjectVector final : public Node {
public:
    ObjectVector() : Node(Type::ObjectVector) {}
    bool fixed = false;
    QString className; // element type name as on the wire ("*" for any)
    std::vector<Value> items;
};

class Dictionary final : public Node {
public:
    Dictionary() : Node(Type::Dictionary) {}
    bool weakKeys = false;
    std::vector<std::pair<Value, Value>> entries;
};

namespace detail {
// Puts `extra` bytes after the block allocate_shared asks for, for an object's first members.
template <typename T> struct TailAllocator {
    using value_type = T;
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);

    TailAllocator(size_t extra, void** tail) : extra(extra), tail(tail) {}
    template <typename U>
    TailAllocator(const TailAllocator<U>& other) noexcept : extra(other.extra), tail(other.tail)
    {
    }

    static size_t head(size_t n)
    {
        return (n * sizeof(T) + alignof(Property) - 1) / alignof(Property) * alignof(Property);
    }
    // Called once, for the block of the counts and the object; tail is read right after.
    T* allocate(size_t n)
    {
        char* p = static_cast<char*>(::operator new(head(n) + extra));
        *tail = p + head(n);
        return reinterpret_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept { ::operator delete(p); }

    template <typename U> bool operator==(const TailAllocator<U>& other) const
    {
        return extra == other.extra;
    }

    size_t extra;
    void** tail;
};

// An object with room for `room` members in its own allocation.
template <typename... ClassName>
Q_ALWAYS_INLINE std::shared_ptr<Object> makeObject(size_t room, ClassName&&... className)
{
    if (room == 0)
        return std::make_shared<Object>(std::forward<ClassName>(className)...);
    void* tail = nullptr;
    auto node = std::allocate_shared<Object>(TailAllocator<Object>(room * sizeof(Property), &tail),
                                             std::forward<ClassName>(className)...);
    Members& m = node->properties;
    m.m_begin = m.m_end = static_cast<Property*>(tail);
    m.m_last = m.m_begin + room;
    return node;
}
Q_ALWAYS_INLINE std::shared_ptr<Object> makeObject(QString className, size_t room)
{
    return makeObject(room, std::move(className));
}
} // namespace detail

} // namespace zb::amf
