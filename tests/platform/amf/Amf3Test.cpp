/*
 * Checks an AMF3 encoder and decoder against exact wire bytes, malformed input and values that the
 * format cannot carry. As with AMF0, tables of rows drive the parameterised tests, with decode3
 * and encode3 handling one value with fresh tables. Separate tests follow the three reference
 * tables, for strings, objects and traits, across several values and through cycles, and check
 * that those graphs are freed. Others plug in a codec for an externalizable class, cut a rich
 * sample at each length, and feed the encoder values it must refuse without leaving bytes in the
 * caller's array.
 */
#include "platform/amf/Amf3.h"

#include "AmfTestUtil.h"
#include "BadInput.h"
#include "platform/amf/Amf0.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

using namespace zb::amf;
using namespace zb::amf::test;

namespace {

// The codecs have to be set before the read, since an externalizable object needs its reader as
// soon as its traits are known. The default null leaves the decoder without any.
Value decode3(const QByteArray& bytes, const Limits& limits = {}, const Externals* ext = nullptr)
{
    Amf3Decoder d(bytes, limits);
    d.setExternals(ext);
    auto r = d.read();
    EXPECT_TRUE(r.ok()) << errorCodeName(r.error().code).toStdString() << ": "
                        << r.error().message.toStdString();
    EXPECT_TRUE(d.atEnd()) << "left " << d.remaining() << " bytes";
    return r.ok() ? r.value() : Value();
}

QByteArray encode3(const Value& v, const Externals* ext = nullptr)
{
    QByteArray out;
    Amf3Encoder e(out);
    e.setExternals(ext);
    auto s = e.write(v);
    EXPECT_TRUE(s.ok()) << s.error().message.toStdString();
    return out;
}

// Builds an object whose given members are all sealed: their names belong to the traits and their
// values follow in the same order. sealedCount marks where the sealed part ends, so members that a
// caller appends later count as dynamic, which needs dynamic to be true.
Value sealed(const char* cls, std::initializer_list<Property> members, bool dynamic)
{
    auto o = std::make_shared<Object>(s(cls));
    o->properties.assign(members.begin(), members.end());
    o->sealedCount = int(members.size());
    o->dynamic = dynamic;
    return Value(std::shared_ptr<Node>(o));
}

// Lengths, counts and integers use the variable-length U29: seven bits a byte with the top bit
// meaning more, and eight bits in a fourth byte. So 128 is 81 00, and 2097152 is 80 c0 80 00,
// where the 0x40 in the second byte is shifted by 15. Lengths and counts give their lowest bit to
// a flag, 1 for data in place and 0 for a reference: "hello" has 0b, which is 5 * 2 + 1.
const WireCase kAmf3Cases[] = {
    {"Undefined", "00", [] { return Value(); }},
    {"Null", "01", [] { return Value(nullptr); }},
    {"False", "02", [] { return Value(false); }},
    {"True", "03", [] { return Value(true); }},
    {"IntZero", "04 00", [] { return Value(0); }},
    {"Int127", "04 7f", [] { return Value(127); }},
    {"Int128", "04 81 00", [] { return Value(128); }},
    {"Int16383", "04 ff 7f", [] { return Value(16383); }},
    {"Int16384", "04 81 80 00", [] { return Value(16384); }},
    {"Int2097151", "04 ff ff 7f", [] { return Value(2097151); }},
    {"Int2097152", "04 80 c0 80 00", [] { return Value(2097152); }},
    {"IntMax29", "04 bf ff ff ff", [] { return Value((1 << 28) - 1); }},
    {"IntMinusOne", "04 ff ff ff ff", [] { return Value(-1); }},
    {"IntMin29", "04 c0 80 80 00", [] { return Value(-(1 << 28)); }},
    {"IntAboveRangeIsDouble", "05 41 b0 00 00 00 00 00 00", [] { return Value::integer(1 << 28); },
     WireCase::EncodeOnly},
    {"IntBelowRangeIsDouble", "05 c1 b0 00 00 01 00 00 00",
     [] { return Value::integer(-(1 << 28) - 1); }, WireCase::EncodeOnly},
    {"Double", "05 3f f8 00 00 00 00 00 00", [] { return Value(1.5); }},
    {"NegativeZero", "05 80 00 00 00 00 00 00 00", [] { return Value(-0.0); }},
    {"NaN", "05 7f f8 00 00 00 00 00 00", [] { return Value(nan()); }},
    {"PlusInfinity", "05 7f f0 00 00 00 00 00 00", [] { return Value(inf()); }},
    {"MinusInfinity", "05 ff f0 00 00 00 00 00 00", [] { return Value(-inf()); }},
    {"EmptyString", "06 01", [] { return Value(QString()); }},
    {"String", "06 0b 68 65 6c 6c 6f", [] { return Value("hello"); }},
    {"Utf8String", "06 05 c3 a9", [] { return Value(s("\xc3\xa9")); }},
    {"SurrogatePair", "06 09 f0 9f 98 80", [] { return Value(s("\xf0\x9f\x98\x80")); }},
    {"XmlDocument", "07 09 3c 61 2f 3e", [] { return Value::xmlDocument(s("<a/>")); }},
    {"Date", "08 01 3f f0 00 00 00 00 00 00",
     [] {
         return Value(Date{1.0, 0});
     }},
    {"DateNaN", "08 01 7f f8 00 00 00 00 00 00",
     [] {
         // ExactBytes compares with ==, so equality of values has to treat NaN as equal to NaN
         // here, unlike a plain double.
         return Value(Date{nan(), 0});
     }},
    {"DenseArray", "09 05 01 04 01 04 02",
     [] {
         return Value::array({1, 2});
     }},
    {"AssociativeArray", "09 03 03 61 04 01 01 06 03 78",
     [] {
         // The named part comes first on the wire although the dense element is set first here:
         // count 03 for one dense element, then "a" with 1, the empty name 01, and only then "x".
         Value v = Value::array({"x"});
         v.asArray()->associative.emplace_back(s("a"), 1);
         return v;
     }},
    {"AnonymousObject", "0a 0b 01 03 61 04 01 01",
     [] {
         return Value::object({{s("a"), 1}});
     }},
    {"EmptyObject", "0a 0b 01 01", [] { return Value::object(); }},
    {"SealedTypedObject", "0a 23 03 50 03 78 03 79 04 01 04 02",
     [] {
         // 0x23 is 35, or 2 * 16 + 3: two sealed members, with the low bits saying that object and
         // traits are both in place and not dynamic. The names x and y come before either value.
         return sealed("P", {{s("x"), 1}, {s("y"), 2}}, false);
     }},
    {"SealedAndDynamic", "0a 1b 03 50 03 78 04 01 03 7a 02 01",
     [] {
         Value v = sealed("P", {{s("x"), 1}}, true);
         // Appended after the sealed part, so z is written with its own name behind the sealed
         // value and closed by 01. The traits byte 1b is 1 * 16 + 8 + 3, where the 8 stands for
         // dynamic.
         v.asObject()->append(s("z"), false);
         return v;
     }},
    {"Xml", "0b 09 3c 61 2f 3e", [] { return Value::xml(s("<a/>")); }},
    {"ByteArray", "0c 07 01 02 03", [] { return Value(QByteArray("\x01\x02\x03", 3)); }},
    {"IntVector", "0d 05 00 00 00 00 01 ff ff ff ff",
     [] {
         auto v = std::make_shared<IntVector>();
         v->items = {1, -1};
         return Value(std::shared_ptr<Node>(v));
     }},
    {"UIntVectorFixed", "0e 03 01 ff ff ff ff",
     [] {
         // The byte after the count is the fixed flag, 01 here and 00 in the other vector rows.
         auto v = std::make_shared<UIntVector>();
         v->fixed = true;
         v->items = {0xFFFFFFFFu};
         return Value(std::shared_ptr<Node>(v));
     }},
    {"DoubleVector", "0f 05 00 3f f0 00 00 00 00 00 00 80 00 00 00 00 00 00 00",
     [] {
         auto v = std::make_shared<DoubleVector>();
         v->items = {1.0, -0.0};
         return Value(std::shared_ptr<Node>(v));
     }},
    {"ObjectVector", "10 05 00 03 2a 01 06 03 61",
     [] {
         auto v = std::make_shared<ObjectVector>();
         v->className = s("*");
         v->items = {nullptr, "a"};
         return Value(std::shared_ptr<Node>(v));
     }},
    {"Dictionary", "11 03 01 06 03 6b 04 01",
     [] {
         // The byte after the count is the weak-keys flag. It says nothing about ownership in this
         // graph and only has to survive the round trip.
         auto d = std::make_shared<Dictionary>();
         d->weakKeys = true;
         d->entries.emplace_back(Value("k"), Value(1));
         return Value(std::shared_ptr<Node>(d));
     }},
    // Each inner count is checked beside what the outer containers still need: exactly enough
    // passes.
    {"NestedArraysFillTheInput", "09 05 01 09 03 01 01 09 03 01 01",
     [] {
         return Value::array({Value::array({nullptr}), Value::array({nullptr})});
     }},
    {"NestedVectorsFillTheInput", "10 05 00 01 10 03 00 01 01 10 03 00 01 01",
     [] {
         auto inner = [] {
             auto v = std::make_shared<ObjectVector>();
             v->items = {nullptr};
             return Value(std::shared_ptr<Node>(v));
         };
         auto v = std::make_shared<ObjectVector>();
         v->items = {inner(), inner()};
         return Value(std::shared_ptr<Node>(v));
     }},
    {"NestedDictionariesFillTheInput", "11 03 00 11 03 00 01 01 01",
     [] {
         // An entry needs two values, so a count of one asks for at least two bytes. After the
         // inner header three bytes are left: two for the inner entry and one for the value that
         // the outer entry still lacks.
         auto inner = std::make_shared<Dictionary>();
         inner->entries.emplace_back(Value(nullptr), Value(nullptr));
         auto d = std::make_shared<Dictionary>();
         d->entries.emplace_back(Value(std::shared_ptr<Node>(inner)), Value(nullptr));
         return Value(std::shared_ptr<Node>(d));
     }},
    {"NestedSealedObjectsFillTheInput", "0a 13 03 50 03 78 0a 01 01",
     [] {
         // Both objects have the same traits, so the inner one is just 0a 01, a reference to
         // traits 0, and its null. With the names gone from the wire, one byte is enough for its
         // member.
         return sealed("P", {{s("x"), sealed("P", {{s("x"), nullptr}}, false)}}, false);
     }},
    // References by index: strings, objects (the outer array is object 0) and traits.
    {"StringReference", "09 05 01 06 05 61 62 06 00",
     [] {
         return Value::array({"ab", "ab"});
     }},
    {"KeyAndValueShareStrings", "0a 0b 01 03 61 06 00 01",
     [] {
         // Names and string values share one table. The name "a" enters it first, so the value is
         // 06 00, a reference to string 0.
         return Value::object({{s("a"), "a"}});
     }},
    {"TraitsReference", "09 05 01 0a 0b 01 03 61 04 01 01 0a 01 00 04 02 01",
     [] {
         // In the second object 01 refers to traits 0 and the following 00 is the name "a" by
         // reference. A dynamic name still has to be given again, because traits list only sealed
         // ones.
         return Value::array({Value::object({{s("a"), 1}}), Value::object({{s("a"), 2}})});
     }},
    {"SealedTraitsReference", "09 05 01 0a 13 03 50 03 78 04 01 0a 01 04 02",
     [] {
         return Value::array(
             {sealed("P", {{s("x"), 1}}, false), sealed("P", {{s("x"), 2}}, false)});
     }},
    {"DatesTakeObjectSlots", "09 07 01 08 01 00 00 00 00 00 00 00 00 0a 0b 01 01 0a 04",
     [] {
         // The array has slot 0, the date slot 1 and the object slot 2, so the reference is 2 * 2,
         // or 04. A decoder that kept no slot for dates would look for the object one place too
         // far.
         Value o = Value::object();
         return Value::array({Value(Date{}), o, o});
     }},
};

class Amf3Wire : public ::testing::TestWithParam<WireCase> {};

TEST_P(Amf3Wire, ExactBytes)
{
    const WireCase& c = GetParam();
    const QByteArray bytes = hex(c.bytes);
    const Value expected = c.make();
    if (c.direction != WireCase::DecodeOnly) {
        EXPECT_EQ(spaced(encode3(expected)), spaced(bytes));
    }
    if (c.direction != WireCase::EncodeOnly) {
        const Value decoded = decode3(bytes);
        EXPECT_TRUE(decoded == expected);
        // Decoded values are encoded again in each row that decodes, so the bytes of such a row
        // must be the very form that the encoder picks.
        EXPECT_EQ(spaced(encode3(decoded)), spaced(bytes))
            << "decoded value encodes back differently";
    }
}

INSTANTIATE_TEST_SUITE_P(Types, Amf3Wire, ::testing::ValuesIn(kAmf3Cases),
                         [](const auto& info) { return caseName(info.param.name); });

TEST(Amf3References, ReferencedObjectDecodesToTheSameObject)
{
    // The last 0a 02 is object reference 1, the slot after the outer array. Its empty object
    // therefore appears once in the input and twice in the result.
    const Value v = decode3(hex("09 05 01 0a 0b 01 01 0a 02"));
    ASSERT_TRUE(v.at(0).isObject());
    EXPECT_EQ(v.at(0).asObject().get(), v.at(1).asObject().get());

    // Encoding keeps the sharing as a reference to the same slot.
    EXPECT_EQ(spaced(encode3(v)), "09 05 01 0a 0b 01 01 0a 02");
}

TEST(Amf3References, SelfReferenceDecodesEncodesAndFrees)
{
    const QByteArray bytes = hex("0a 0b 01 09 73 65 6c 66 0a 00 01"); // o = {self: o}
    Value v = decode3(bytes);
    ASSERT_TRUE(v.isObject());
    // This stays in scope until the end of the test. As it is weak it does not hold the object, so
    // the check that the node is gone below still means something.
    const Value self = v[u"self"];
    EXPECT_TRUE(self.isWeak());
    EXPECT_EQ(self.asObject().get(), v.asObject().get());
    EXPECT_EQ(spaced(encode3(v)), spaced(bytes));
    EXPECT_TRUE(v == decode3(bytes));

    std::weak_ptr<Node> watch = v.node();
    v = Value();
    EXPECT_TRUE(watch.expired()) << "a self-referencing graph must not keep itself alive";
}

TEST(Amf3References, CycleThroughArrayAndDictionary)
{
    // a = [d], d = {a: a}: the inner edge back to a is the only weak one.
    auto dict = std::make_shared<Dictionary>();
    Value a = Value::array({Value(std::shared_ptr<Node>(dict))});
    // The array owns the dictionary, so the way back must not own the array. On the wire it is 09
    // 00, the array marker with a reference to object 0.
    dict->entries.emplace_back(Value("a"), Value::backReference(a));
    const QByteArray bytes = encode3(a);
    EXPECT_EQ(spaced(bytes), "09 03 01 11 03 00 06 03 61 09 00");
    const Value back = decode3(bytes);
    EXPECT_TRUE(back == a);
    EXPECT_EQ(back.at(0).asDictionary()->entries[0].second.asArray().get(), back.asArray().get());
}

TEST(Amf3References, TablesLastForOneDecoderUntilReset)
{
    const QByteArray bytes = hex("06 05 61 62 06 00");
    Amf3Decoder d(bytes);
    ASSERT_EQ(d.read()->toString(), s("ab"));
    auto second = d.read();
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second->toString(), s("ab"));

    // Skips 06 05 61 62, leaving 06 00. Those two bytes gave "ab" a moment ago through the table
    // and have nothing to refer to after the reset.
    const QByteArray tail = bytes.mid(4);
    d.reset(tail);
    auto afterReset = d.read();
    ASSERT_FALSE(afterReset.ok());
    EXPECT_EQ(afterReset.error().code, ErrorCode::BadReference);

    QByteArray out;
    Amf3Encoder e(out);
    ASSERT_TRUE(e.write(Value("ab")).ok());
    ASSERT_TRUE(e.write(Value("ab")).ok());
    // Reset empties the tables but leaves the output alone: the third "ab" is added behind the
    // earlier bytes and written in full again.
    e.reset();
    ASSERT_TRUE(e.write(Value("ab")).ok());
    EXPECT_EQ(spaced(out), "06 05 61 62 06 00 06 05 61 62");
}

// The rows that test other limits fit within 16 bytes, such as TooManyValues with 13;
// InputOverTotal has 19.
Limits smallLimits()
{
    return test::smallLimits(16);
}

// References carry their index above the flag bits: 06 02 asks for string 1 and 0a 05 for traits
// 1. A count must be weighed by the size of its items: HugeDoubleVector says 81 01, which is 129
// and so 64 doubles, or 512 bytes, and carries eight. As in AMF0, raisedLimits() lets a huge count
// reach the check against the bytes really present.
const BadInput kAmf3Bad[] = {
    {"Empty", "", ErrorCode::Truncated},
    {"UnknownMarker", "12", ErrorCode::BadMarker},
    {"CutU29", "04 80", ErrorCode::Truncated},
    {"CutDouble", "05 3f f0", ErrorCode::Truncated},
    {"StringRefIntoEmptyTable", "06 02", ErrorCode::BadReference},
    {"StringRefPastTable", "09 05 01 06 03 61 06 02", ErrorCode::BadReference},
    {"ObjectRefPastTable", "09 03 01 0a 04", ErrorCode::BadReference},
    {"DateRefIntoEmptyTable", "08 00", ErrorCode::BadReference},
    {"TraitsRefIntoEmptyTable", "0a 05", ErrorCode::BadReference},
    {"ExternalizableWithoutReader", "0a 07 03 41 00", ErrorCode::Unsupported},
    {"HugeArrayCount", "09 ff ff ff ff 01", ErrorCode::LimitExceeded},
    {"HugeArrayCountRaisedLimit", "09 ff ff ff ff 01", ErrorCode::Truncated, raisedLimits()},
    {"HugeStringLength", "06 ff ff ff ff 61", ErrorCode::LimitExceeded},
    {"HugeStringLengthRaisedLimit", "06 ff ff ff ff 61", ErrorCode::Truncated, raisedLimits()},
    {"HugeByteArray", "0c ff ff ff ff", ErrorCode::Truncated, raisedLimits()},
    {"HugeSealedCount", "0a ff ff ff f3 01", ErrorCode::Truncated, raisedLimits()},
    {"HugeDoubleVector", "0f 81 01 00 3f f0 00 00 00 00 00 00", ErrorCode::Truncated},
    {"HugeDictionary", "11 ff ff ff ff 00", ErrorCode::Truncated, raisedLimits()},
    {"IntVectorCut", "0d 05 00 00 00 00 01 ff", ErrorCode::Truncated},
    {"DynamicMembersWithoutEnd", "0a 0b 01 03 61 04 01", ErrorCode::Truncated},
    {"TooManyMembers", "0a 0b 01 03 61 01 03 62 01 03 63 01 01", ErrorCode::LimitExceeded,
     smallLimits()},
    {"TooManyValues", "09 05 01 09 05 01 01 01 09 05 01 01 01", ErrorCode::LimitExceeded,
     smallLimits()},
    {"StringOverLimit", "06 0b 68 65 6c 6c 6f", ErrorCode::LimitExceeded, smallLimits()},
    {"InputOverTotal", "0c 23 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
     ErrorCode::LimitExceeded, smallLimits()},
};

using Amf3Bad = BadInputTest<Amf3Decoder>;

TEST_P(Amf3Bad, RefusedWithClearError)
{
    expectRefused();
}

INSTANTIATE_TEST_SUITE_P(Inputs, Amf3Bad, ::testing::ValuesIn(kAmf3Bad),
                         [](const auto& info) { return caseName(info.param.name); });

TEST(Amf3Bad, DepthBombStopsAtTheLimit)
{
    // The levels nest through an array element, a dynamic member, an object vector item and a
    // dictionary value behind a null key, so each of these ways down has to count depth.
    for (const char* level : {"09 03 01", "0a 0b 01 03 61", "10 03 00 01", "11 03 00 01"}) {
        QByteArray nested;
        for (int i = 0; i < 100000; ++i)
            nested += hex(level);
        Amf3Decoder d(nested);
        auto r = d.read();
        ASSERT_FALSE(r.ok()) << level;
        EXPECT_EQ(r.error().code, ErrorCode::LimitExceeded) << level;
    }

    // Exactly at the limit is fine.
    Limits l;
    l.maxDepth = 3;
    // Three arrays, the innermost holding a null: plain values add no depth. The other input has a
    // fourth array in place of the null, and even an empty one is too deep.
    const QByteArray atLimit = hex("09 03 01 09 03 01 09 03 01 01");
    Amf3Decoder d(atLimit, l);
    EXPECT_TRUE(d.read().ok());
    const QByteArray overLimit = hex("09 03 01 09 03 01 09 03 01 09 01 01");
    Amf3Decoder deeper(overLimit, l);
    EXPECT_EQ(deeper.read().error().code, ErrorCode::LimitExceeded);
}

QByteArray richSample()
{
    // Takes in many kinds of value at once. The user appears twice, so its second use is an object
    // reference, and the last element "id" repeats a member name and becomes a string reference.
    Value user = sealed("User", {{s("id"), "u1"}, {s("age"), 30}}, true);
    user.asObject()->append(s("nick"), s("\xd0\x98\xd0\xb2\xd0\xb0\xd0\xbd"));
    auto ints = std::make_shared<IntVector>();
    ints->items = {1, 2, 3};
    auto dict = std::make_shared<Dictionary>();
    dict->entries.emplace_back(Value(1), Value("one"));
    Value root = Value::array({user, user, Value(Date{1.5e12, 0}), Value(QByteArray("xyz")),
                               Value::xml(s("<x/>")), Value(std::shared_ptr<Node>(ints)),
                               Value(std::shared_ptr<Node>(dict)), -0.0, "id"});
    // A back reference, since the array would otherwise own itself and leak.
    root.asArray()->associative.emplace_back(s("k"), Value::backReference(root));
    return encode3(root);
}

TEST(Amf3Bad, EveryTruncationIsReportedAsTruncated)
{
    const QByteArray full = richSample();
    // Makes sure that the sample has not shrunk to something whose prefixes test little.
    ASSERT_GT(full.size(), 40);
    EXPECT_TRUE(decode3(full).isArray());
    for (qsizetype n = 0; n < full.size(); ++n) {
        const QByteArray cut = full.left(n);
        Amf3Decoder d(cut);
        auto r = d.read();
        ASSERT_FALSE(r.ok()) << "prefix of " << n << " bytes decoded";
        EXPECT_EQ(r.error().code, ErrorCode::Truncated)
            << "prefix of " << n << ": " << r.error().message.toStdString();
        // An error may not point past the input that was given.
        EXPECT_LE(r.error().offset, n);
    }
}

TEST(Amf3Externalizable, RegisteredCodecReadsAndWritesTheBody)
{
    const QString cls = s("flex.messaging.io.ArrayCollection");
    Externals ext;
    ext.add(
        cls,
        [](Amf3Decoder& d, Object& o) -> Status {
            // Reads through the decoder it is handed and not a new one, so the body shares the
            // tables of the message and references in it still resolve. The writer below does the
            // same with its encoder.
            auto source = d.read();
            if (!source)
                return source.error();
            o.append(s("source"), std::move(source).value());
            return {};
        },
        [](Amf3Encoder& e, const Object& o) { return e.write(o.value(u"source")); });

    // traits 07 (inline, externalizable), class name, then the body: [1]
    QByteArray bytes = hex("0a 07 43");
    bytes += cls.toUtf8();
    bytes += hex("09 03 01 04 01");

    const Value v = decode3(bytes, {}, &ext);
    ASSERT_TRUE(v.isObject());
    EXPECT_EQ(v.asObject()->className, cls);
    EXPECT_TRUE(v.asObject()->externalizable);
    EXPECT_EQ(v[u"source"].at(0).toInteger(), 1);
    EXPECT_EQ(spaced(encode3(v, &ext)), spaced(bytes));

    // Without the codec the same bytes are refused, both ways.
    Amf3Decoder plain(bytes);
    EXPECT_EQ(plain.read().error().code, ErrorCode::Unsupported);
    QByteArray out;
    Amf3Encoder e(out);
    // The decoded object keeps its externalizable flag, so the encoder asks for a codec and does
    // not fall back to writing the members as an ordinary object.
    EXPECT_EQ(e.write(v).error().code, ErrorCode::Unsupported);
}

TEST(Amf3Encode, RefusesValuesTheWireCannotCarry)
{
    struct Case {
        const char* name;
        std::function<Value()> make;
        ErrorCode code;
    };
    const Case cases[] = {
        {"SealedObjectWithExtraMembers",
         [] {
             // The traits name one sealed member and do not allow dynamic ones, so the format has
             // no place for y. Dropping it silently would lose data.
             Value v = sealed("P", {{s("x"), 1}}, false);
             v.asObject()->append(s("y"), 2);
             return v;
         },
         ErrorCode::Unsupported},
        {"SealedCountOverMembers",
         [] {
             // The traits would promise two sealed values when the object has one member.
             Value v = Value::object({{s("x"), 1}});
             v.asObject()->sealedCount = 2;
             return v;
         },
         ErrorCode::Unsupported},
        {"DynamicMemberWithoutName",
         [] {
             // An empty name is the end mark of the dynamic members, so a member without a name
             // would end the object early and leave its value to be read as the next item. The
             // named part of an array ends in the same way.
             return Value::object({{QString(), 1}});
         },
         ErrorCode::Unsupported},
        {"ArrayMemberWithoutName",
         [] {
             return Value::ecmaArray({{QString(), 1}});
         },
         ErrorCode::Unsupported},
        {"TooDeep",
         [] {
             Value v = Value::array();
             for (int i = 0; i < 100; ++i)
                 v = Value::array({v});
             return v;
         },
         ErrorCode::LimitExceeded},
    };
    for (const Case& c : cases) {
        QByteArray out("head");
        Amf3Encoder e(out);
        // The refused value is the second element, so the array header and the integer are already
        // encoded when the error comes and have to be removed again.
        auto st = e.write(Value::array({1, c.make()}));
        ASSERT_FALSE(st.ok()) << c.name;
        EXPECT_EQ(st.error().code, c.code) << c.name;
        // Nothing of the refused value is left behind to be sent.
        EXPECT_EQ(out, QByteArray("head")) << c.name;
    }
}

// 2^28 units of U+0000, one UTF-8 byte each: the shortest text a U29 length cannot carry. Its
// pages are never written, so they all map the kernel's zero page and cost no memory.
class ZeroText {
public:
    // A length gives one of its 29 bits to the reference flag, which leaves 28 bits and a largest
    // length of 268435455. This is one more.
    static constexpr qsizetype kUnits = qsizetype(1) << 28;
    ZeroText()
        : m_data(
              mmap(nullptr, kBytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))
    {
    }
    // Unmaps only what was really mapped: mmap reports failure as MAP_FAILED, not as null.
    ~ZeroText()
    {
        if (m_data != MAP_FAILED)
            munmap(m_data, kBytes);
    }
    // A copy would unmap the same pages a second time.
    ZeroText(const ZeroText&) = delete;
    ZeroText& operator=(const ZeroText&) = delete;
    bool ok() const { return m_data != MAP_FAILED; }
    // The string borrows the mapping, so it must not outlive this object, and changing it would
    // make Qt copy all 512 MiB. The pages are read-only, so a direct write would crash.
    QString text() const { return QString::fromRawData(static_cast<const QChar*>(m_data), kUnits); }

private:
    static constexpr size_t kBytes = size_t(kUnits) * sizeof(QChar);
    void* m_data;
};

TEST(Amf3Encode, RefusesTextsTooLongForTheirLength)
{
    const ZeroText zeros;
    // Must stop the test here: on failure the pointer is MAP_FAILED, and a string made from it
    // would crash when read.
    ASSERT_TRUE(zeros.ok());
    const QString text = zeros.text();
    struct Case {
        const char* name;
        std::function<Status(QByteArray&)> write;
    };
    // The same text is put in the different places where a length is written, since names, class
    // names and plain values can take separate paths through the encoder.
    const Case cases[] = {
        {"Text",
         [&](QByteArray& out) {
             return Amf3Encoder(out).write(Value::array({1, text}));
         }},
        {"DynamicMemberName",
         [&](QByteArray& out) {
             return Amf3Encoder(out).write(Value::object({{text, 1}}));
         }},
        {"ArrayMemberName",
         [&](QByteArray& out) {
             return Amf3Encoder(out).write(Value::ecmaArray({{text, 1}}));
         }},
        {"ClassName",
         [&](QByteArray& out) { return Amf3Encoder(out).write(Value::typedObject(text)); }},
        {"SealedMemberName",
         [&](QByteArray& out) {
             return Amf3Encoder(out).write(sealed("P", {{text, 1}}, false));
         }},
        {"VectorClassName",
         [&](QByteArray& out) {
             auto v = std::make_shared<ObjectVector>();
             v->className = text;
             return Amf3Encoder(out).write(Value(std::shared_ptr<Node>(v)));
         }},
        {"Piece", [&](QByteArray& out) { return Amf3Encoder(out).writeString(text); }},
        {"BehindTheAmf0Switch",
         [&](QByteArray& out) {
             // With avmPlus set the text becomes an AMF3 string, so the shorter U29 length applies
             // and not the four-byte one of AMF0. The switch byte must also be gone after the
             // refusal.
             Amf0Encoder e(out);
             e.setAvmPlus(true);
             return e.write(text);
         }},
    };
    for (const Case& c : cases) {
        QByteArray out("head");
        const Status st = c.write(out);
        ASSERT_FALSE(st.ok()) << c.name;
        EXPECT_EQ(st.error().code, ErrorCode::Unsupported) << c.name;
        // The message must give the length in UTF-8 bytes, which equals the number of units
        // because U+0000 takes one byte.
        EXPECT_TRUE(st.error().message.contains(QString::number(ZeroText::kUnits)))
            << st.error().message.toStdString();
        EXPECT_EQ(out, QByteArray("head")) << c.name;
    }
}

TEST(Amf3RoundTrip, LargeGraphSurvives)
{
    std::vector<Value> users;
    // With 300 objects the indexes need more than one byte of U29. The largest n is 299 * 100003 =
    // 29900897, well inside the 29-bit range, so n stays an integer, while i / 7.0 brings in
    // doubles.
    for (int i = 0; i < 300; ++i) {
        users.push_back(
            sealed("User", {{s("id"), QString::number(i)}, {s("n"), i * 100003}, {s("f"), i / 7.0}},
                   true));
        // Falls outside the sealed members, so it is written by name. The repeated "odd" goes
        // through the string table from its second use on.
        users.back().asObject()->append(s("tag"), i % 2 ? Value("odd") : Value(nullptr));
    }
    const Value root = Value::array(std::move(users));
    const QByteArray bytes = encode3(root);
    const Value back = decode3(bytes);
    EXPECT_TRUE(back == root);
    // Equal values could still have lost something that == does not look at; equal bytes show that
    // traits, member order and references came back too.
    EXPECT_EQ(spaced(encode3(back)), spaced(bytes));
}

} // namespace
