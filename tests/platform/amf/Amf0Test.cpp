/*
 * Checks an AMF0 encoder and decoder against wire bytes written out by hand. One table pairs hex
 * text with a function that builds the matching value, and a parameterised test runs a row in the
 * directions it asks for; a second table pairs malformed input with the error it must give. The
 * remaining tests cover what a single value cannot show: reference tables that last for a whole
 * message, the switch into AMF3, output arrays that the caller also changes, and refusals that
 * leave no bytes behind. Tables carry over between values, so decode0 and encode0 make a new
 * decoder or encoder per call.
 */
#include "platform/amf/Amf0.h"

#include "AmfTestUtil.h"
#include "BadInput.h"

#include <functional>

#include <gtest/gtest.h>

using namespace zb::amf;
using namespace zb::amf::test;

namespace {

// Reads exactly one value and also expects the input to be used up, so trailing bytes fail the
// calling test. The checks are EXPECT because ASSERT cannot be used in a function that returns a
// value; after a failure the caller goes on with an undefined Value.
Value decode0(const QByteArray& bytes, const Limits& limits = {})
{
    Amf0Decoder d(bytes, limits);
    auto r = d.read();
    EXPECT_TRUE(r.ok()) << errorCodeName(r.error().code).toStdString() << ": "
                        << r.error().message.toStdString();
    EXPECT_TRUE(d.atEnd()) << "left " << d.remaining() << " bytes";
    return r.ok() ? r.value() : Value();
}

// With avmPlus set, values go out behind the 11 switch byte as AMF3. A failed write is reported
// but whatever is in the array is still returned, so the caller's byte comparison fails as well.
QByteArray encode0(const Value& v, bool avmPlus = false)
{
    QByteArray out;
    Amf0Encoder e(out);
    e.setAvmPlus(avmPlus);
    auto st = e.write(v);
    EXPECT_TRUE(st.ok()) << st.error().message.toStdString();
    return out;
}

// Values are built by a function, not stored, so a test gets a graph of its own. To read a row,
// split the bytes at the marker: in Number, 00 is the marker and 3f f0 followed by six zero bytes
// is the big-endian double 1.0. A form the encoder would not choose, such as 01 02 for true, must
// be DecodeOnly, and a value that reads back as another type, such as the integer 49, must be
// EncodeOnly.
const WireCase kAmf0Cases[] = {
    {"Number", "00 3f f0 00 00 00 00 00 00", [] { return Value(1.0); }},
    {"NegativeZero", "00 80 00 00 00 00 00 00 00", [] { return Value(-0.0); }},
    {"NaN", "00 7f f8 00 00 00 00 00 00", [] { return Value(nan()); }},
    {"PlusInfinity", "00 7f f0 00 00 00 00 00 00", [] { return Value(inf()); }},
    {"MinusInfinity", "00 ff f0 00 00 00 00 00 00", [] { return Value(-inf()); }},
    {"IntegerTravelsAsNumber", "00 40 48 80 00 00 00 00 00", [] { return Value(49); },
     WireCase::EncodeOnly},
    {"True", "01 01", [] { return Value(true); }},
    {"False", "01 00", [] { return Value(false); }},
    {"AnyNonZeroByteIsTrue", "01 02", [] { return Value(true); }, WireCase::DecodeOnly},
    {"String", "02 00 02 61 62", [] { return Value("ab"); }},
    {"EmptyString", "02 00 00", [] { return Value(QString()); }},
    {"Utf8String", "02 00 02 c3 a9", [] { return Value(s("\xc3\xa9")); }},
    {"Object", "03 00 01 61 00 3f f0 00 00 00 00 00 00 00 00 09",
     [] {
         // After marker 03 comes the name with a two-byte length (00 01 61), then the value, and
         // the members end with an empty name and 09 (00 00 09).
         return Value::object({{s("a"), 1.0}});
     }},
    {"ObjectKeepsOrder", "03 00 01 7a 05 00 01 61 05 00 00 09",
     [] {
         return Value::object({{s("z"), nullptr}, {s("a"), nullptr}});
     }},
    {"EmptyObject", "03 00 00 09", [] { return Value::object(); }},
    {"Null", "05", [] { return Value(nullptr); }},
    {"Undefined", "06", [] { return Value(); }},
    {"UnsupportedIsUndefined", "0d", [] { return Value(); }, WireCase::DecodeOnly},
    {"EcmaArray", "08 00 00 00 01 00 01 61 02 00 01 62 00 00 09",
     [] {
         return Value::ecmaArray({{s("a"), "b"}});
     }},
    {"EcmaCountIsOnlyAHint", "08 00 00 00 07 00 01 61 05 00 00 09",
     [] {
         // The count says 7 but one member stands before the end mark, so the decoder has to stop
         // at 00 00 09 and not at the count. The encoder would write the real count, 1, hence
         // DecodeOnly.
         return Value::ecmaArray({{s("a"), nullptr}});
     },
     WireCase::DecodeOnly},
    {"MixedArrayAsEcma", "08 00 00 00 02 00 01 30 05 00 01 6b 06 00 00 09",
     [] {
         // A strict array has no place for names, so one named member turns the whole array into
         // the 08 form. The dense element goes out first under its index as text, name 30 for "0",
         // then "k"; the count 2 covers both.
         Value v = Value::array({nullptr});
         v.asArray()->associative.emplace_back(s("k"), Value());
         return v;
     },
     WireCase::EncodeOnly},
    {"StrictArray", "0a 00 00 00 02 05 01 01",
     [] {
         return Value::array({nullptr, true});
     }},
    // Each inner count is checked beside what the outer array still needs: exactly enough passes.
    {"NestedCountsFillTheInput", "0a 00 00 00 02 0a 00 00 00 01 05 0a 00 00 00 01 05",
     [] {
         // When the second inner count is read a single byte is left, the null it asks for. The
         // outer array then needs nothing more, so a check that still counted the element being
         // read would want two bytes and refuse good input.
         return Value::array({Value::array({nullptr}), Value::array({nullptr})});
     }},
    {"Date", "0b 42 76 80 6b 5b c0 00 00 00 00",
     [] {
         return Value(Date{1.5463008e12, 0});
     }},
    {"DateWithZone", "0b 00 00 00 00 00 00 00 00 ff c4",
     [] {
         // The zone follows the double as a signed 16-bit number: ff c4 is 65476, less 65536 gives
         // -60. Reading it unsigned would break this row.
         return Value(Date{0, -60});
     }},
    {"XmlDocument", "0f 00 00 00 04 3c 61 2f 3e", [] { return Value::xmlDocument(s("<a/>")); }},
    {"TypedObject", "10 00 01 54 00 01 78 01 00 00 00 09",
     [] {
         return Value::typedObject(s("T"), {{s("x"), false}});
     }},
    {"ByteArraySwitchesToAmf3", "11 0c 07 01 02 03",
     [] { return Value(QByteArray("\x01\x02\x03", 3)); }},
    {"XmlSwitchesToAmf3", "11 0b 09 3c 61 2f 3e", [] { return Value::xml(s("<a/>")); }},
    {"Amf3IntegerBehindSwitch", "11 04 05", [] { return Value(5); }, WireCase::DecodeOnly},
    {"Amf3ObjectBehindSwitch", "11 0a 0b 01 03 61 04 01 01",
     [] {
         // Behind the switch, 0b announces dynamic traits written in place, 01 an empty class
         // name, 03 61 the name "a", 04 01 the integer 1, and the last 01 the empty name that ends
         // the members. Without avmPlus the encoder writes a plain object in the 03 form, so this
         // row only decodes.
         return Value::object({{s("a"), 1}});
     },
     WireCase::DecodeOnly},
    {"ObjectReference", "0a 00 00 00 02 03 00 00 09 07 00 01",
     [] {
         // The same node is used twice on purpose. The array takes index 0 and the object index 1,
         // so the second use is written as 07 00 01; two equal but separate objects would both be
         // written in full.
         Value o = Value::object();
         return Value::array({o, o});
     }},
    {"SelfReference", "03 00 04 73 65 6c 66 07 00 00 00 00 09",
     [] {
         Value o = Value::object();
         // The member has to be a back reference: an ordinary Value here would make the object own
         // itself and never be freed. It is written as 07 00 00, since the object is the first
         // container in the table.
         o.asObject()->append(s("self"), Value::backReference(o));
         return o;
     }},
};

class Amf0Wire : public ::testing::TestWithParam<WireCase> {};

TEST_P(Amf0Wire, ExactBytes)
{
    const WireCase& c = GetParam();
    const QByteArray bytes = hex(c.bytes);
    const Value expected = c.make();
    // Hex text is compared, not raw arrays, so a failure prints readable bytes.
    if (c.direction != WireCase::DecodeOnly) {
        EXPECT_EQ(spaced(encode0(expected)), spaced(bytes));
    }
    if (c.direction != WireCase::EncodeOnly) {
        const Value decoded = decode0(bytes);
        EXPECT_TRUE(decoded == expected);
        // Bytes are compared again only for rows marked Both. A DecodeOnly form need not come
        // back: 01 02 decodes to true, which is written as 01 01.
        if (c.direction == WireCase::Both) {
            EXPECT_EQ(spaced(encode0(decoded)), spaced(bytes))
                << "decoded value encodes back differently";
        }
    }
}

// GoogleTest needs parameter names to be unique within a suite, so two rows must not yield the
// same name.
INSTANTIATE_TEST_SUITE_P(Types, Amf0Wire, ::testing::ValuesIn(kAmf0Cases),
                         [](const auto& info) { return caseName(info.param.name); });

TEST(Amf0Strings, LongStringsOverSixtyFourKilobytes)
{
    struct Case {
        qsizetype length;
        const char* header;
    };
    // The lengths lie on both sides of the two-byte limit. 0xFFFF still fits marker 02, 0x10000 is
    // the first to need 0c with a four-byte length, and 70000 is 0x11170, so more than one byte of
    // the long length is non-zero.
    for (const Case& c : {Case{0xFFFF, "02 ff ff"}, Case{0x10000, "0c 00 01 00 00"},
                          Case{70000, "0c 00 01 11 70"}}) {
        const QString text(c.length, QLatin1Char('x'));
        const QByteArray bytes = encode0(Value(text));
        EXPECT_EQ(spaced(bytes.left(hex(c.header).size())), spaced(hex(c.header))) << c.length;
        EXPECT_EQ(decode0(bytes).toString(), text);
    }

    // Multi-byte text is measured in UTF-8 bytes, not characters.
    const QString wide(40000, QChar(0x00e9));
    // 40000 characters of two bytes each make 80000, or 0x13880, so the long form is required
    // although the character count alone would fit in two bytes.
    EXPECT_EQ(spaced(encode0(Value(wide)).left(5)), "0c 00 01 38 80");
}

TEST(Amf0References, SharedAndSelfReferencesKeepIdentity)
{
    const Value shared = decode0(hex("0a 00 00 00 02 03 00 00 09 07 00 01"));
    // Node pointers are compared because == on values would also accept two equal copies and miss
    // lost sharing.
    EXPECT_EQ(shared.at(0).asObject().get(), shared.at(1).asObject().get());

    Value self = decode0(hex("03 00 04 73 65 6c 66 07 00 00 00 00 09"));
    EXPECT_EQ(self[u"self"].asObject().get(), self.asObject().get());
    // The weak pointer watches the node without holding it. Once self is overwritten the last
    // owner is gone, so the node can only survive if its own member holds it strongly.
    std::weak_ptr<Node> watch = self.node();
    self = Value();
    EXPECT_TRUE(watch.expired());
}

TEST(Amf0References, AllFourContainerKindsCountInTheTable)
{
    // [ {}, T{}, ecma{}, [], ref 4 (the last strict array) ]; the outer array is index 0.
    const Value v =
        decode0(hex("0a 00 00 00 05 03 00 00 09 10 00 01 54 00 00 09 08 00 00 00 00 00 00 09"
                    " 0a 00 00 00 00 07 00 04"));
    ASSERT_TRUE(v.isArray());
    // The slots are 0 for the outer array, 1 for the plain object, 2 for T, 3 for the ecma array
    // and 4 for the inner strict array. If one of these kinds took no slot, index 4 would no
    // longer lead to element 3.
    EXPECT_EQ(v.at(4).asArray().get(), v.at(3).asArray().get());
}

TEST(Amf0References, ResolvedPastTheFirstEightContainers)
{
    // [ ten {} , ref 10 (the last object), ref 3 ]; the outer array is index 0.
    QByteArray bytes = hex("0a 00 00 00 0c");
    // The ten objects take slots 1 to 10, one above their position in the array, so reference 0x0a
    // means element 9 and reference 3 means element 2. The count 0c is the ten objects plus the
    // two references.
    for (int i = 0; i < 10; ++i)
        bytes += hex("03 00 00 09");
    bytes += hex("07 00 0a 07 00 03");
    const Value v = decode0(bytes);
    ASSERT_TRUE(v.isArray());
    ASSERT_TRUE(v.at(9).isObject());
    EXPECT_EQ(v.at(10).asObject().get(), v.at(9).asObject().get());
    EXPECT_EQ(v.at(11).asObject().get(), v.at(2).asObject().get());
    // Guards against a table that answers both references with the same object, which the two
    // checks above would not notice if elements 2 and 9 were also one node.
    EXPECT_NE(v.at(11).asObject().get(), v.at(9).asObject().get());
}

TEST(Amf0References, CopiedDecoderKeepsTheMessageTable)
{
    // Copies of a decoder part way through a message still resolve its earlier containers.
    QByteArray bytes;
    // There is no outer array here, so the objects have slots 0 to 9 and the references at the end
    // name the first and the last of them.
    for (int i = 0; i < 10; ++i)
        bytes += hex("03 00 00 09");
    bytes += hex("07 00 00 07 00 09");
    Amf0Decoder d(bytes);
    std::vector<Value> objects;
    for (int i = 0; i < 10; ++i)
        objects.push_back(d.read().value());
    // Copied after ten reads, so both the position and the table must come along. The copy is read
    // first; if it shared its position with d, d would find nothing left to read.
    Amf0Decoder copy = d;
    for (Amf0Decoder* decoder : {&copy, &d}) {
        auto first = decoder->read();
        auto last = decoder->read();
        ASSERT_TRUE(first.ok() && last.ok());
        EXPECT_EQ(first->asObject().get(), objects[0].asObject().get());
        EXPECT_EQ(last->asObject().get(), objects[9].asObject().get());
    }
}

TEST(Amf0References, Amf3TablesSpanTheWholeMessage)
{
    // Two values behind separate switches: the second refers to the first's string.
    const QByteArray message = hex("02 00 01 78 11 06 05 61 62 11 06 00");
    Amf0Decoder d(message);
    auto values = d.readAll();
    ASSERT_TRUE(values.ok()) << values.error().message.toStdString();
    ASSERT_EQ(values->size(), 3u);
    EXPECT_EQ((*values)[2].toString(), s("ab"));

    QByteArray out;
    Amf0Encoder e(out);
    e.writeString(u"x");
    // Must come after writeString: "x" is meant to go out in the AMF0 form with marker 02, and the
    // strings written from here on go behind the switch.
    e.setAvmPlus(true);
    ASSERT_TRUE(e.write(Value("ab")).ok());
    ASSERT_TRUE(e.write(Value("ab")).ok());
    EXPECT_EQ(spaced(out), spaced(message));

    // A new message starts with empty tables.
    const QByteArray second = message.mid(9);
    // The first nine bytes hold "x" (four) and the first "ab" (five), so the rest is 11 06 00, a
    // reference to string 0. It was valid in the old message and has no target after the reset.
    d.reset(second);
    EXPECT_EQ(d.read().error().code, ErrorCode::BadReference);
}

TEST(Amf0Encode, TemporariesWrittenInTurnAreNeverReferences)
{
    // Each object dies right after it is written; its address is free for the next one, which
    // must still go inline, for AMF0 and for AMF3 behind the switch alike.
    for (bool avmPlus : {false, true}) {
        QByteArray out;
        Amf0Encoder e(out);
        e.setAvmPlus(avmPlus);
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(e.write(Value::object({{QString::number(i), i}})).ok());
        Amf0Decoder d(out);
        auto values = d.readAll();
        ASSERT_TRUE(values.ok()) << values.error().message.toStdString();
        ASSERT_EQ(values->size(), 20u);
        // Value i is the only one with a member named i. Had an object been written as a reference
        // to an earlier one, the lookup would find no number there.
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE((*values)[size_t(i)][QString::number(i)].isNumber())
                << "value " << i << (avmPlus ? " (AMF3)" : "");
    }
}

TEST(Amf0Encode, AppendsToTheCallersArrayWhateverItsState)
{
    // The encoder writes into the array's spare room and sets its size once per write; the
    // array may hold earlier bytes, be shared with a copy, have room before its data, or be
    // too small for the value.
    struct Row {
        const char* name;
        std::function<QByteArray()> make;
        int textLength;
    };
    // Five letters fit in the room that the reserved rows set aside, while 3000 letters force the
    // array to grow during the write. In the last row 300 bytes are reserved, too few for the
    // text, so growing and parting from the shared copy happen in one write.
    const Row rows[] = {
        {"empty", [] { return QByteArray(); }, 5},
        {"earlier bytes", [] { return QByteArray("head"); }, 5},
        {"reserved",
         [] {
             QByteArray a("head");
             a.reserve(4096);
             return a;
         },
         5},
        {"room before the data",
         [] {
             QByteArray a("xxxxhead");
             a.remove(0, 4);
             return a;
         },
         5},
        {"grows during the write", [] { return QByteArray("head"); }, 3000},
        {"grows while shared",
         [] {
             QByteArray a("head");
             a.reserve(300);
             return a;
         },
         3000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray out = row.make();
        const QByteArray before = out; // shares the data until the write
        const QString text(row.textLength, QLatin1Char('t'));
        Amf0Encoder e(out);
        ASSERT_TRUE(e.write(text).ok());
        e.writeNull();
        // The expected bytes are put together without the encoder. For 3000 letters the length is
        // 0x0BB8, so the header is 02 0b b8; the closing 05 is the null from writeNull.
        const QByteArray encoded = QByteArray::fromHex("02") +
                                   QByteArray(1, char(row.textLength >> 8)) +
                                   QByteArray(1, char(row.textLength & 0xFF)) +
                                   QByteArray(row.textLength, 't') + QByteArray::fromHex("05");
        EXPECT_EQ(out, before + encoded);
        EXPECT_EQ(before, row.make()) << "the copy changed";
        // QByteArray keeps a zero byte after its last one. Code that fills spare room directly has
        // to put it back, or readers that treat the data as a C string run on.
        EXPECT_EQ(out.constData()[out.size()], '\0');
        // A failed write leaves the bytes as they were.
        const QByteArray written = out;
        // The name is one byte too long for its two-byte length. It is refused inside the object,
        // after the object has been started, so the marker must be taken back too.
        EXPECT_FALSE(e.write(Value::object({{QString(0x10000, QLatin1Char('k')), 1}})).ok());
        EXPECT_EQ(out, written);
    }
}

TEST(Amf0Encode, LaterWritesSeeWhatTheCallerDidToTheArray)
{
    // Between two writes of one encoder the caller may copy, grow, shrink or refill the array;
    // the second write must go after whatever the array holds then, and leave copies alone.
    struct Row {
        const char* name;
        std::function<void(QByteArray&)> touch;
    };
    const Row rows[] = {
        {"nothing", [](QByteArray&) {}},
        {"appended and cut back",
         [](QByteArray& a) {
             // Leaves the size as the encoder last saw it, though the buffer may have moved and
             // other bytes were written past the end. An encoder that compared only sizes would
             // take the array for untouched.
             a.append("xyz");
             a.chop(3);
         }},
        {"appended", [](QByteArray& a) { a.append("xyz"); }},
        {"cut", [](QByteArray& a) { a.chop(1); }},
        {"squeezed", [](QByteArray& a) { a.squeeze(); }},
        {"reserved", [](QByteArray& a) { a.reserve(8192); }},
        {"cleared", [](QByteArray& a) { a.clear(); }},
        {"replaced", [](QByteArray& a) { a = QByteArray("other"); }},
        {"front removed", [](QByteArray& a) { a.remove(0, 2); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QByteArray out("head");
        Amf0Encoder e(out);
        ASSERT_TRUE(e.write(1.0).ok());
        row.touch(out);
        QByteArray expected = out;
        const QByteArray copy = out; // shares the data with out until the next write
        ASSERT_TRUE(e.write(Value(s("tail"))).ok());
        expected += hex("02 00 04 74 61 69 6c");
        EXPECT_EQ(spaced(out), spaced(expected));
        EXPECT_EQ(out.constData()[out.size()], '\0');
        // The second value takes seven bytes, 02 00 04 and four letters, so expected without its
        // last seven is what the array held when the copy was made.
        EXPECT_EQ(copy, QByteArray(expected.left(expected.size() - 7))) << "the copy changed";
    }
}

TEST(Amf0Encode, ConnectObjectKeepsFieldOrder)
{
    const Value connect =
        Value::object({{s("langGroup"), "en"}, {s("session"), nullptr}, {s("gen"), 49}});
    EXPECT_EQ(spaced(encode0(connect)),
              spaced(hex("03 00 09 6c 61 6e 67 47 72 6f 75 70 02 00 02 65 6e"
                         " 00 07 73 65 73 73 69 6f 6e 05"
                         " 00 03 67 65 6e 00 40 48 80 00 00 00 00 00 00 00 09")));
    // With AMF3 object encoding the whole value goes behind the switch.
    EXPECT_EQ(spaced(encode0(connect, true)).substr(0, 8), "11 0a 0b");
}

TEST(Amf0Encode, RefusesNamesOverSixtyFourKilobytes)
{
    QByteArray out;
    Amf0Encoder e(out);
    const QString longKey(0x10000, QLatin1Char('k'));
    // The good member stands first so that bytes have already been produced when the long name is
    // refused; the check that out is empty would prove little otherwise.
    EXPECT_EQ(e.write(Value::object({{s("ok"), 1}, {longKey, 1}})).error().code,
              ErrorCode::Unsupported);
    EXPECT_EQ(e.writeUtf8(longKey).error().code, ErrorCode::Unsupported);
    EXPECT_TRUE(out.isEmpty()) << "a refused value leaves no bytes behind";

    Value deep = Value::object();
    // Gives 101 objects inside one another, more than the default limits let the encoder enter.
    for (int i = 0; i < 100; ++i)
        deep = Value::object({{s("a"), deep}});
    QByteArray out2;
    Amf0Encoder e2(out2);
    EXPECT_EQ(e2.write(deep).error().code, ErrorCode::LimitExceeded);
}

// Small enough that short rows can pass a limit. TooManyValues has 19 bytes and fails for its
// values, while InputOverTotal has 25 and is over the 24 given here.
Limits smallLimits()
{
    return test::smallLimits(24);
}

// A huge count comes in two settings. Under the default limits it is refused as over the limit;
// with raisedLimits() it gets past that and has to be refused because the input is shorter than it
// claims. In TooManyScalarMembers the object counts as a value too: with its five members that
// makes six against a limit of five.
const BadInput kAmf0Bad[] = {
    {"Empty", "", ErrorCode::Truncated},
    {"MovieClip", "04", ErrorCode::BadMarker},
    {"StrayObjectEnd", "09", ErrorCode::BadMarker},
    {"RecordSet", "0e", ErrorCode::BadMarker},
    {"UnknownMarker", "12", ErrorCode::BadMarker},
    {"BadMarkerInsideObject", "03 00 01 61 04 00 00 09", ErrorCode::BadMarker},
    {"BadAmf3MarkerBehindSwitch", "11 12", ErrorCode::BadMarker},
    {"ReferenceIntoEmptyTable", "07 00 00", ErrorCode::BadReference},
    {"ReferencePastTable", "0a 00 00 00 01 07 00 01", ErrorCode::BadReference},
    {"CutNumber", "00 3f f0 00", ErrorCode::Truncated},
    {"CutStringBody", "02 ff ff 61", ErrorCode::Truncated},
    {"HugeLongString", "0c ff ff ff ff 61", ErrorCode::LimitExceeded},
    {"HugeLongStringRaisedLimit", "0c 3f ff ff ff 61", ErrorCode::Truncated, raisedLimits()},
    {"HugeXmlDocument", "0f 3f ff ff ff 61", ErrorCode::Truncated, raisedLimits()},
    {"HugeStrictArray", "0a ff ff ff ff", ErrorCode::LimitExceeded},
    {"HugeStrictArrayRaisedLimit", "0a 3f ff ff ff 05", ErrorCode::Truncated, raisedLimits()},
    {"ObjectWithoutEnd", "03 00 01 61 05", ErrorCode::Truncated},
    {"EcmaWithoutEnd", "08 00 00 00 01 00 01 61 05 00 00", ErrorCode::Truncated},
    {"TooManyMembers", "03 00 01 61 05 00 01 62 05 00 01 63 05 00 00 09", ErrorCode::LimitExceeded,
     smallLimits()},
    {"TooManyValues", "0a 00 00 00 02 0a 00 00 00 02 05 05 0a 00 00 00 02 05 05",
     ErrorCode::LimitExceeded, smallLimits()},
    {"StringOverLimit", "02 00 05 68 65 6c 6c 6f", ErrorCode::LimitExceeded, smallLimits()},
    // Scalar members are read in the member loop itself; its faults must match value()'s.
    {"TooManyScalarMembers",
     "03 00 01 61 05 00 01 62 00 00 00 00 00 00 00 00 00 00 01 63 01 01 00 01 64 02 00 00 00 01 65 "
     "05 00 00 09",
     ErrorCode::LimitExceeded, Limits{.maxValues = 5}},
    {"MemberStringOverLimit", "03 00 01 61 02 00 05 68 65 6c 6c 6f 00 00 09",
     ErrorCode::LimitExceeded, Limits{.maxStringBytes = 4}},
    {"MemberNumberCut", "03 00 01 61 00 3f f0", ErrorCode::Truncated},
    {"MemberStringLengthCut", "03 00 01 61 02 00", ErrorCode::Truncated},
    {"MemberStringBodyCut", "03 00 01 61 02 00 05 68 65", ErrorCode::Truncated},
    {"MemberBooleanCut", "03 00 01 61 01", ErrorCode::Truncated},
    {"InputOverTotal", "0f 00 00 00 14 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
     ErrorCode::LimitExceeded, smallLimits()},
};

using Amf0Bad = BadInputTest<Amf0Decoder>;

TEST_P(Amf0Bad, RefusedWithClearError)
{
    expectRefused();
}

// The Inputs prefix makes this suite Inputs/Amf0Bad, apart from the plain tests below that are
// named Amf0Bad and use no fixture.
INSTANTIATE_TEST_SUITE_P(Inputs, Amf0Bad, ::testing::ValuesIn(kAmf0Bad),
                         [](const auto& info) { return caseName(info.param.name); });

TEST(Amf0Bad, DepthBombStopsAtTheLimit)
{
    // Nesting through AMF0 containers and through the switch into AMF3 counts as one depth.
    for (const char* level :
         {"03 00 01 61", "0a 00 00 00 01", "08 00 00 00 00 00 01 61", "switch"}) {
        QByteArray nested;
        // "switch" is a label, not hex. It puts 30 AMF0 arrays and the switch byte first and then
        // repeats 09 03 01, an AMF3 array of one element, so the depth reached before the switch
        // has to carry over.
        if (QByteArray(level) == "switch") {
            for (int i = 0; i < 30; ++i)
                nested += hex("0a 00 00 00 01");
            nested += hex("11");
            level = "09 03 01";
        }
        for (int i = 0; i < 100000; ++i)
            nested += hex(level);
        Amf0Decoder d(nested);
        auto r = d.read();
        ASSERT_FALSE(r.ok()) << level;
        EXPECT_EQ(r.error().code, ErrorCode::LimitExceeded) << level;
    }
    Limits l;
    l.maxDepth = 2;
    // One AMF0 array, then behind the switch an AMF3 array holding an empty one: depth three
    // against a limit of two. Counting AMF3 from zero would see only two levels and let it pass.
    const QByteArray mixed = hex("0a 00 00 00 01 11 09 03 01 09 01 01");
    Amf0Decoder d(mixed, l);
    EXPECT_EQ(d.read().error().code, ErrorCode::LimitExceeded);
}

TEST(Amf0Bad, EveryTruncationIsReportedAsTruncated)
{
    // Used twice below, so the second use becomes a reference and the prefixes also cut through
    // that form. The text of 70000 letters brings in the long string in the same way.
    Value inner = Value::typedObject(
        s("Msg"), {{s("text"), s("\xd0\xbf\xd1\x80\xd0\xb8")}, {s("card"), 7.0}});
    Value root = Value::object({{s("a"), Value::array({inner, inner, Value(Date{1, 60})})},
                                {s("e"), Value::ecmaArray({{s("k"), true}})},
                                {s("x"), Value::xmlDocument(s("<x/>"))},
                                {s("b"), Value(QByteArray("\x00\x01", 2))},
                                {s("long"), QString(70000, QLatin1Char('L'))}});
    root.asObject()->append(s("me"), Value::backReference(root));
    const QByteArray full = encode0(root);
    EXPECT_TRUE(decode0(full) == root);
    for (qsizetype n = 0; n < full.size(); ++n) {
        // A view of the prefix avoids copying up to 70000 bytes in each of the many rounds.
        Amf0Decoder d(QByteArrayView(full).first(n));
        auto r = d.read();
        // ASSERT ends the test at the first bad prefix; EXPECT could print a message for tens of
        // thousands of them.
        ASSERT_FALSE(r.ok()) << "prefix of " << n << " bytes decoded";
        ASSERT_EQ(r.error().code, ErrorCode::Truncated)
            << "prefix of " << n << ": " << r.error().message.toStdString();
    }
}

TEST(Amf0Pieces, MarkerlessFieldsOfSharedObjectMessages)
{
    QByteArray out;
    Amf0Encoder e(out);
    // These calls write no marker, so reader and writer must agree on the order of the fields.
    // Numbers go out high byte first: 0x0102 becomes 01 02.
    ASSERT_TRUE(e.writeUtf8(u"so").ok());
    e.writeU32(7);
    e.writeU8(4);
    e.writeU16(0x0102);
    EXPECT_EQ(spaced(out), "00 02 73 6f 00 00 00 07 04 01 02");

    Amf0Decoder d(out);
    EXPECT_EQ(d.readUtf8().value(), s("so"));
    EXPECT_EQ(d.readU32().value(), 7u);
    EXPECT_EQ(d.readU8().value(), 4u);
    EXPECT_EQ(d.readU16().value(), 0x0102u);
    EXPECT_EQ(d.readU8().error().code, ErrorCode::Truncated);
}

} // namespace
