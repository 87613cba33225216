// Writes the seed corpora of fuzz_amf0 and fuzz_amf3 from values built with our encoders.
#include "platform/amf/Amf0.h"
#include "platform/amf/Amf3.h"

#include <cstdio>
#include <functional>
#include <limits>

#include <QDir>
#include <QFile>

using namespace zb::amf;

namespace {
QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// All of `members` count as sealed, because `sealedCount` is taken from the list's size. A
// property appended afterwards lies beyond that count, so a caller who adds one passes `dynamic`
// as true, as `users` does.
Value sealed(const char* cls, std::initializer_list<Property> members, bool dynamic)
{
    auto o = std::make_shared<Object>(s(cls));
    o->properties.assign(members.begin(), members.end());
    o->sealedCount = int(members.size());
    o->dynamic = dynamic;
    return Value(std::shared_ptr<Node>(o));
}

// Converts the pointer to a concrete node type into a pointer to `Node`, the form from which
// `Value` is built here. Ownership is moved along, not duplicated.
template <typename T> Value node(std::shared_ptr<T> n)
{
    return Value(std::shared_ptr<Node>(std::move(n)));
}

Value connectObject()
{
    return Value::object({{s("app"), "lumo/nolt"},
                          {s("flashVer"), "LNX 11,2,202,235"},
                          {s("tcUrl"), "rtmp://127.0.0.1:1935/lumo/nolt"},
                          {s("fpad"), false},
                          {s("capabilities"), 239.0},
                          {s("audioCodecs"), 3575.0},
                          {s("videoCodecs"), 252.0},
                          {s("videoFunction"), 1.0},
                          {s("objectEncoding"), 3.0}});
}

// Mixes a boolean, an integer and strings. The text holds multi-byte UTF-8 characters next to
// ASCII, so its byte length differs from its character count.
Value chatLine()
{
    return Value::object({{s("private"), true},
                          {s("postId"), "p-1"},
                          {s("card"), 7},
                          {s("text"), s("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 hi")},
                          {s("from"), "u1"},
                          {s("to"), "u2"}});
}

// Puts a wide range of value kinds into one array, so that a single seed gives the fuzzer their
// markers to mutate and recombine. The containers are built first because they need members set
// that an initializer list cannot express.
Value everything()
{
    auto ints = std::make_shared<IntVector>();
    ints->items = {0, -1, 1 << 20};
    auto uints = std::make_shared<UIntVector>();
    uints->fixed = true;
    // The largest 32-bit unsigned value, which would turn into -1 if it were handled as a signed
    // integer.
    uints->items = {0xFFFFFFFFu};
    auto doubles = std::make_shared<DoubleVector>();
    // Doubles that plain comparison handles badly: -0.0 equals 0.0, and NaN does not equal itself.
    doubles->items = {-0.0, std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity()};
    auto objects = std::make_shared<ObjectVector>();
    objects->className = s("User");
    // The null item stands beside a real object, so a reader of the vector meets both cases.
    objects->items = {sealed("User", {{s("id"), "a"}}, false), nullptr};
    auto dict = std::make_shared<Dictionary>();
    dict->entries.emplace_back(Value(1), Value("one"));
    // The key is itself an object, so keys cannot be assumed to be strings or numbers.
    dict->entries.emplace_back(Value::object(), Value(Date{0, 0}));
    Value mixed = Value::array({1, "two"});
    // The array now has both parts: 1 and "two" in the dense part, and "k" = 3.5 in the
    // associative part.
    mixed.asArray()->associative.emplace_back(s("k"), 3.5);
    // The integers 268435455 and -268435456 are the two ends of the signed 29-bit range of AMF3
    // integers; anything beyond them has to be sent as a double. The byte array is given its
    // length explicitly because it starts with a zero byte, where a C string would end.
    return Value::array({Value(),
                         nullptr,
                         true,
                         false,
                         0,
                         -1,
                         (1 << 28) - 1,
                         -(1 << 28),
                         1.5,
                         -0.0,
                         s("\xe2\x82\xac"),
                         Value(Date{1.5e12, 0}),
                         Value::xml(s("<a b=\"1\"/>")),
                         Value::xmlDocument(s("<doc/>")),
                         Value(QByteArray("\x00\x01\xff", 3)),
                         node(ints),
                         node(uints),
                         node(doubles),
                         node(objects),
                         node(dict),
                         mixed,
                         Value::typedObject(s("T"), {{s("x"), 1}})});
}

// Builds both kinds of sharing: the same object stands twice in the list, and the object and the
// list each contain a reference to themselves. Code that walks such a value without recognising
// references would not come to an end.
Value selfReferencing()
{
    Value o = Value::object({{s("name"), "loop"}});
    // The object has to exist before it can be referred to, so the member is appended after
    // construction; the same goes for the list below.
    o.asObject()->append(s("self"), Value::backReference(o));
    Value list = Value::array({o, o});
    list.asArray()->associative.emplace_back(s("me"), Value::backReference(list));
    return list;
}

// Repeats one class with the same five sealed names, which gives the AMF3 encoder repeated strings
// and traits to refer back to. For i = 3 the record is id "1003", nick "user3", level 3, coins
// 40.5, vip true and lang "en".
Value users(int count)
{
    std::vector<Value> items;
    for (int i = 0; i < count; ++i) {
        items.push_back(sealed("User",
                               {{s("id"), QString::number(1000 + i)},
                                {s("nick"), QStringLiteral("user%1").arg(i)},
                                {s("level"), i % 50},
                                {s("coins"), i * 13.5},
                                {s("vip"), i % 3 == 0}},
                               true));
        // Appended after `sealed` fixed the count at five, so this sixth property is a dynamic
        // one.
        items.back().asObject()->append(s("lang"), i % 2 ? "en" : "ru");
    }
    return Value::array(std::move(items));
}

// Containers nested `levels` deep, each declaring `count` elements, the first of which is the
// next level; then the deepest level's own elements. The input holds one level's elements, not
// every level's, so a decoder must refuse the second count instead of sizing each level by it.
QByteArray nestedCounts0(int levels, quint32 count, bool amf3Inside)
{
    // The encoders and the direct appends all add to this one buffer, so the order of the
    // statements is the byte layout.
    QByteArray bytes;
    Amf0Encoder e(bytes);
    e.writeU8(0x0A); // strict array
    e.writeU32(count);
    if (amf3Inside) {
        // The AMF0 marker that switches to AMF3 for the value after it. From here on `e3` writes
        // to the same buffer.
        e.writeU8(0x11);
        Amf3Encoder e3(bytes);
        // Starts at 1 because the AMF0 array written above is already the first level.
        for (int i = 1; i < levels; ++i) {
            e3.writeU8(0x09); // array: dense count, no associative part
            // The low bit set means the array follows inline; cleared, it would be a reference. A
            // count of 4096 is written as 8193.
            e3.writeU29(count << 1 | 1);
            e3.writeU8(0x01);
        }
        bytes += QByteArray(int(count), char(0x01)); // AMF3 nulls
        return bytes;
    }
    for (int i = 1; i < levels; ++i) {
        e.writeU8(0x0A);
        e.writeU32(count);
    }
    // With 64 levels of 4096 the headers take 64 * 5 = 320 bytes and the nulls 4096, so 4416 bytes
    // declare 262144 elements in all.
    bytes += QByteArray(int(count), char(0x05)); // AMF0 nulls
    return bytes;
}

enum class Nest { Array, ObjectVector, Dictionary, SealedMembers };

// The AMF3 counterpart of `nestedCounts0`: each header is followed directly by the next one, which
// makes the next container the first element of the one before. `count` must be at least 1, or
// there is no element to nest in.
QByteArray nestedCounts3(Nest kind, int levels, quint32 count)
{
    QByteArray bytes;
    Amf3Encoder e(bytes);
    // Handled apart from the switch because the member count is declared once, in the class
    // traits, and the deeper levels only refer to it.
    if (kind == Nest::SealedMembers) {
        // One sealed class of `count` members, every name the first by reference; then
        // objects of that class by traits reference, each the first member of the one before.
        e.writeU8(0x0A);
        // The two low bits say that both the object and its traits are inline; the next two, left
        // clear, say not externalizable and not dynamic. The sealed member count sits above them,
        // so 4096 gives 65539.
        e.writeU29(count << 4 | 0x03);
        (void)e.writeString(QString());
        (void)e.writeString(s("a"));
        // Each zero byte is a reference to string 0. That is "a", since the empty class name
        // written before it does not enter the reference table. One name is already out, hence
        // `count` - 1.
        bytes += QByteArray(int(count) - 1, char(0x00));
        for (int i = 1; i < levels; ++i) {
            e.writeU8(0x0A);
            // An inline object (bit 0 set) whose traits are a reference (bit 1 clear) to entry 0,
            // the class declared above.
            e.writeU29(0x01);
        }
        bytes += QByteArray(int(count), char(0x01));
        return bytes;
    }
    // Starts at 0, unlike the loop above, because no level has been written yet.
    for (int i = 0; i < levels; ++i) {
        switch (kind) {
        case Nest::Array:
            e.writeU8(0x09);
            e.writeU29(count << 1 | 1);
            e.writeU8(0x01); // no associative part
            break;
        case Nest::ObjectVector:
            e.writeU8(0x10);
            e.writeU29(count << 1 | 1);
            e.writeU8(0x00); // not fixed
            (void)e.writeString(QString());
            break;
        // Only `Dictionary` gets here, as `SealedMembers` has already returned. The next level
        // lands where the first pair's key is expected.
        default:
            e.writeU8(0x11);
            e.writeU29(count << 1 | 1);
            e.writeU8(0x00); // strong keys
            break;
        }
    }
    // Nulls: one per element, two per dictionary pair.
    bytes += QByteArray(int(kind == Nest::Dictionary ? 2 * count : count), char(0x01));
    return bytes;
}

struct Seed {
    const char* name;
    std::function<void(Amf0Encoder&)> amf0;
};

// Replaces an existing file. `main` adds the result to its count of seeds, true as 1 and false as
// 0.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // QFile::write returns -1 on an error and may return less than asked, so comparing with the
    // size catches both.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}
} // namespace

// Exits with 2 on wrong usage and with 1 when a listed value cannot be encoded, since every one of
// them is meant to be encodable.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <amf0 corpus dir> <amf3 corpus dir>\n", argv[0]);
        return 2;
    }
    const QDir dir0(QString::fromLocal8Bit(argv[1]));
    const QDir dir3(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(dir0.path());
    QDir().mkpath(dir3.path());

    // The names become file names, so they must be unique or a later seed would overwrite an
    // earlier one. The 65536-character string is one longer than a 16-bit AMF0 length can express,
    // which forces the long form.
    const std::vector<std::pair<const char*, Value>> values = {
        {"null", nullptr},
        {"undefined", Value()},
        {"bool", true},
        {"integer", 49},
        {"number_nan", std::numeric_limits<double>::quiet_NaN()},
        {"number_negzero", -0.0},
        {"number_inf", -std::numeric_limits<double>::infinity()},
        {"string", "hello"},
        {"string_utf8", s("\xf0\x9f\x98\x80 \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d")},
        {"string_over_64k", QString(65536, QLatin1Char('x'))},
        {"date", Value(Date{1.5e12, -120})},
        {"xml_document", Value::xmlDocument(s("<r><a/></r>"))},
        {"connect_object", connectObject()},
        {"chat_line", chatLine()},
        {"ecma_array", Value::ecmaArray({{s("a"), 1.0}, {s("b"), "x"}})},
        {"strict_array", Value::array({1.0, "x", nullptr})},
        {"typed_object", Value::typedObject(s("Card"), {{s("id"), 7.0}, {s("name"), "ace"}})},
        {"everything", everything()},
        {"self_reference", selfReferencing()},
        {"users", users(20)},
        {"deep",
         [] {
             // Wraps an empty object 40 times, giving 41 objects one inside the other.
             Value v = Value::object();
             for (int i = 0; i < 40; ++i)
                 v = Value::object({{s("a"), v}});
             return v;
         }()},
    };

    int written = 0;
    for (const auto& [name, value] : values) {
        // One seed of the long-string form is enough; big seeds slow the fuzzer down.
        const bool plainOnly = QByteArray(name) == "string_over_64k";
        // The second pass writes the same value with AVM+ on. "null", for example, ends up as
        // null.amf0, null_avm.amf0 and, further down, null.amf3.
        for (int avmPlus = 0; avmPlus < (plainOnly ? 1 : 2); ++avmPlus) {
            QByteArray bytes;
            Amf0Encoder e(bytes);
            e.setAvmPlus(avmPlus != 0);
            if (!e.write(value)) {
                std::fprintf(stderr, "cannot encode %s\n", name);
                return 1;
            }
            written +=
                writeFile(dir0.filePath(QStringLiteral("%1%2.amf0")
                                            .arg(QLatin1String(name),
                                                 avmPlus ? QStringLiteral("_avm") : QString())),
                          bytes);
        }
        if (plainOnly)
            continue;
        QByteArray bytes3;
        Amf3Encoder e3(bytes3);
        if (!e3.write(value)) {
            std::fprintf(stderr, "cannot encode %s as AMF3\n", name);
            return 1;
        }
        written +=
            writeFile(dir3.filePath(QStringLiteral("%1.amf3").arg(QLatin1String(name))), bytes3);
    }

    // Whole command messages: name, transaction id, command object, arguments, as RTMP sends them.
    {
        QByteArray msg;
        Amf0Encoder e(msg);
        e.writeString(u"connect");
        e.writeNumber(1);
        (void)e.write(connectObject());
        (void)e.write(
            Value::object({{s("langGroup"), "en"}, {s("session"), nullptr}, {s("gen"), 49.0}}));
        written += writeFile(dir0.filePath(QStringLiteral("command_connect.amf0")), msg);
    }
    {
        QByteArray msg;
        Amf0Encoder e(msg);
        e.writeString(u"sendMsgToLR");
        e.writeNumber(0);
        e.writeNull();
        // Switched on only after the name, the transaction id and the null command object, so
        // those stay plain AMF0 and the setting affects just the arguments.
        e.setAvmPlus(true);
        (void)e.write(chatLine());
        (void)e.write(nullptr);
        (void)e.write("room-1");
        (void)e.write(chatLine());
        written += writeFile(dir0.filePath(QStringLiteral("command_amf3_args.amf0")), msg);
    }
    {
        // Three values written one after another by a single encoder, so later ones can refer to
        // strings of earlier ones. The chat line occurs both nested and on its own.
        QByteArray msg;
        Amf3Encoder e(msg);
        (void)e.write("message");
        (void)e.write(Value::object({{s("toRoom"), "r1"}, {s("lastMsg"), chatLine()}}));
        (void)e.write(chatLine());
        written += writeFile(dir3.filePath(QStringLiteral("message_sequence.amf3")), msg);
    }
    // Nested declared counts, 64 levels of 4,096 elements; small enough to mutate quickly.
    written += writeFile(dir0.filePath(QStringLiteral("nested_counts.amf0")),
                         nestedCounts0(64, 4096, false));
    written += writeFile(dir0.filePath(QStringLiteral("nested_counts_avm.amf0")),
                         nestedCounts0(64, 4096, true));
    const std::pair<const char*, Nest> nests[] = {{"nested_arrays", Nest::Array},
                                                  {"nested_object_vectors", Nest::ObjectVector},
                                                  {"nested_dictionaries", Nest::Dictionary},
                                                  {"nested_sealed_members", Nest::SealedMembers}};
    for (const auto& [name, kind] : nests) {
        // A dictionary pair takes two values, so half the count gives the same 4096 trailing nulls
        // as the other kinds.
        written += writeFile(dir3.filePath(QStringLiteral("%1.amf3").arg(QLatin1String(name))),
                             nestedCounts3(kind, 64, kind == Nest::Dictionary ? 2048 : 4096));
    }
    std::printf("%d seeds written\n", written);
    return 0;
}
