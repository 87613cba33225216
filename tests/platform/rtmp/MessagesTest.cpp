// Command, data and shared-object message codecs, fed with bytes.
#include "platform/rtmp/Messages.h"

#include <gtest/gtest.h>

namespace zb::rtmp {
namespace {

using amf::Value;

QByteArray hex(const char* text)
{
    // Adjacent literals join before the call, so a payload can be split at its field boundaries.
    return QByteArray::fromHex(text);
}

// A shared-object message in its AMF0 form, built by hand.
QByteArray soBytes(const char* name, quint32 version, const QByteArray& events)
{
    QByteArray out;
    const QByteArray n(name);
    out.append(char(n.size() >> 8)).append(char(n.size())).append(n);
    for (quint32 v : {version, 0u, 0u})
        out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    out.append(events);
    return out;
}
// Frames one event as a type byte, a 32-bit big-endian length and the data, so event(8, {}) gives
// 08 00 00 00 00.
QByteArray event(quint8 type, const QByteArray& data)
{
    QByteArray out(1, char(type));
    const auto n = quint32(data.size());
    out.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return out + data;
}

TEST(Command, Amf3FormWithIntegerTransactionId)
{
    // 0x00, "echo", transaction id 7 as an AMF3 integer behind the switch, null, AMF3 "hi".
    const QByteArray payload = hex("00"
                                   "020004"
                                   "6563686f"
                                   "1104"
                                   "07"
                                   "05"
                                   "1106"
                                   "05"
                                   "6869");
    auto command = decodeCommand(payload, true, {});
    // Stops the test here on failure, since the lines below read through the result.
    ASSERT_TRUE(command.ok()) << command.error().message.toStdString();
    EXPECT_EQ(command->name, QStringLiteral("echo"));
    EXPECT_EQ(command->transactionId, 7.0);
    EXPECT_TRUE(command->commandObject.isNull());
    ASSERT_EQ(command->args.size(), 1u);
    // The 05 before the text is an AMF3 string header: its low bit marks inline text and 5 >> 1
    // gives the two bytes of "hi".
    EXPECT_EQ(command->args[0].toString(), QStringLiteral("hi"));
}

TEST(Command, RoundTripsInBothEncodings)
{
    Command c;
    c.name = QStringLiteral("newSendPresent");
    c.transactionId = 3;
    c.args = {QStringLiteral("gift"), Value::integer(12), Value::null(),
              Value::object(
                  {{QStringLiteral("a"), 1.5}, {QStringLiteral("b"), QByteArray("\x01\x02", 2)}})};
    // The AMF3 form carries one extra leading byte, so the name check starts at offset 1 there and
    // at 0 for AMF0. The expected bytes are the AMF0 string marker 02 and the length 000e, the 14
    // characters of "newSendPresent".
    for (Encoding e : {Encoding::Amf0, Encoding::Amf3}) {
        QByteArray bytes;
        ASSERT_TRUE(encodeCommand(c, e, bytes).ok());
        // The name stays AMF0 in both forms so any peer can route it.
        EXPECT_EQ(bytes.mid(e == Encoding::Amf3 ? 1 : 0, 3), hex("02000e"));
        auto back = decodeCommand(bytes, e == Encoding::Amf3, {});
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(back->name, c.name);
        EXPECT_EQ(back->transactionId, 3.0);
        ASSERT_EQ(back->args.size(), c.args.size());
        EXPECT_EQ(back->args[0], c.args[0]);
        EXPECT_EQ(back->args[3][u"b"].toByteArray(), QByteArray("\x01\x02", 2));
        // AMF0 has no integer type, so the 12 comes back as a double there; comparing as a number
        // suits both encodings.
        EXPECT_EQ(back->args[1].toDouble(), 12.0);
    }
}

// The name becomes the suffix of the generated test's name, so it must be unique in the list and
// made of letters, digits or underscores.
struct BadCommand {
    const char* name;
    QByteArray bytes;
    bool amf3;
};
class CommandBad : public ::testing::TestWithParam<BadCommand> {};
TEST_P(CommandBad, IsRefused)
{
    EXPECT_FALSE(decodeCommand(GetParam().bytes, GetParam().amf3, {}).ok());
}
// NameNotString opens with 00, the number marker. TruncatedName announces 0x10, so 16 bytes, but
// three follow. TransactionNotNumber has the boolean 01 01 after the name "a". TruncatedArgument
// is sound through its name, transaction id 0 and null, then ends on a number marker without its
// eight bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandBad,
    ::testing::Values(BadCommand{"Empty", {}, false}, BadCommand{"EmptyAmf3", {}, true},
                      BadCommand{"NameNotString", hex("004000000000000000"), false},
                      BadCommand{"TruncatedName", hex("020010616263"), false},
                      BadCommand{"TransactionNotNumber", hex("020001610101"), false},
                      BadCommand{"TruncatedArgument", hex("020001610000000000000000000500"),
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SharedObjectMessage, ParsesSeveralEventsAndPairs)
{
    // use success, clear, one change event carrying two pairs, remove, send, status.
    const QByteArray change = hex("0001"
                                  "61"
                                  "003ff0000000000000"
                                  "0001"
                                  "62"
                                  "0200026869");
    // In a change event a key is a bare length and text with no type marker, while its value
    // carries one: 0001 61 is "a", then 00 opens the number 1.0.
    const QByteArray events = event(11, {}) + event(8, {}) + event(4, change) +
                              event(9, hex("000178")) +
                              event(6, hex("020003"
                                           "6d7367"
                                           "0101")) +
                              event(7, hex("0002"
                                           "6f6b"
                                           "0006"
                                           "737461747573"));
    auto so = decodeSoMessage(soBytes("chat", 9, events), false, {});
    ASSERT_TRUE(so.ok()) << so.error().message.toStdString();
    EXPECT_EQ(so->name, QStringLiteral("chat"));
    EXPECT_EQ(so->version, 9u);
    // Six framed events yield seven entries, because the change with two pairs is split into one
    // entry per pair.
    ASSERT_EQ(so->events.size(), 7u);
    EXPECT_EQ(so->events[2].type, SoEventType::Change);
    EXPECT_EQ(so->events[2].key, QStringLiteral("a"));
    EXPECT_EQ(so->events[2].value.toDouble(), 1.0);
    EXPECT_EQ(so->events[3].key, QStringLiteral("b"));
    EXPECT_EQ(so->events[3].value.toString(), QStringLiteral("hi"));
    EXPECT_EQ(so->events[4].type, SoEventType::Remove);
    EXPECT_EQ(so->events[4].key, QStringLiteral("x"));
    // A send event's name is a full AMF string with its marker; it becomes the key, and the values
    // after it the args.
    EXPECT_EQ(so->events[5].key, QStringLiteral("msg"));
    ASSERT_EQ(so->events[5].args.size(), 1u);
    EXPECT_EQ(so->events[5].args[0].toBool(), true);
    // A status event is two bare strings, the first kept as the key and the second as the level.
    EXPECT_EQ(so->events[6].key, QStringLiteral("ok"));
    EXPECT_EQ(so->events[6].level, QStringLiteral("status"));
}

TEST(SharedObjectMessage, Amf3ReferencesSpanEvents)
{
    // The second change refers back to the string "same" of the first by AMF3 string reference.
    const QByteArray events = event(4, hex("0001"
                                           "61"
                                           "11"
                                           "06"
                                           "09"
                                           "73616d65")) +
                              event(4, hex("0001"
                                           "62"
                                           "11"
                                           "06"
                                           "00"));
    // The string header 09 means four inline bytes, 4 * 2 + 1. In the second event 00 has the low
    // bit clear, so it points at entry 0 of the string table. The decoder therefore has to keep
    // that table for the whole message and not restart it per event. The leading 00 turns the
    // hand-built AMF0 form into the AMF3 one.
    auto so = decodeSoMessage(QByteArray(hex("00") + soBytes("x", 1, events)), true, {});
    ASSERT_TRUE(so.ok()) << so.error().message.toStdString();
    ASSERT_EQ(so->events.size(), 2u);
    EXPECT_EQ(so->events[1].value.toString(), QStringLiteral("same"));
}

TEST(SharedObjectMessage, RoundTripsInBothEncodings)
{
    SoMessage m;
    m.name = QStringLiteral("online");
    m.version = 42;
    m.events = {{SoEventType::UseSuccess, {}, {}, {}, {}},
                {SoEventType::Change,
                 QStringLiteral("online"),
                 Value::ecmaArray({{QStringLiteral("main"), Value::array({3.0})}}),
                 {},
                 {}},
                {SoEventType::SendMessage,
                 QStringLiteral("message"),
                 {},
                 {Value::object({{QStringLiteral("t"), QStringLiteral("x")}})},
                 {}},
                {SoEventType::Remove, QStringLiteral("gone"), {}, {}, {}}};
    for (Encoding e : {Encoding::Amf0, Encoding::Amf3}) {
        QByteArray bytes;
        ASSERT_TRUE(encodeSoMessage(m, e, bytes).ok());
        auto back = decodeSoMessage(bytes, e == Encoding::Amf3, {});
        ASSERT_TRUE(back.ok());
        EXPECT_EQ(back->version, 42u);
        ASSERT_EQ(back->events.size(), 4u);
        EXPECT_EQ(back->events[1].value[u"main"], m.events[1].value[u"main"]);
        EXPECT_EQ(back->events[2].key, QStringLiteral("message"));
        EXPECT_EQ(back->events[2].args.at(0)[u"t"].toString(), QStringLiteral("x"));
        EXPECT_EQ(back->events[3].key, QStringLiteral("gone"));
    }
}

struct BadSo {
    const char* name;
    QByteArray bytes;
};
class SharedObjectBad : public ::testing::TestWithParam<BadSo> {};
TEST_P(SharedObjectBad, IsRefused)
{
    amf::Limits limits;
    // Low enough that the four events of TooManyEvents exceed it, while the other cases carry at
    // most one event and must fail for their own defect.
    limits.maxElements = 3;
    EXPECT_FALSE(decodeSoMessage(GetParam().bytes, false, limits).ok());
}
// HugeEventLength writes its event header by hand, since event() cannot state a false length.
// ValuePastItsEvent puts the number marker inside the event and its eight bytes after it, so the
// decoder must stop at the event's end even though the message goes on. SendWithoutName has a
// boolean where the name string belongs.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedObjectBad,
    ::testing::Values(
        BadSo{"TruncatedHeader", hex("0004636861")},
        BadSo{"HugeEventLength", soBytes("a", 0, hex("04ffffffff0001"))},
        BadSo{"UnknownEvent", soBytes("a", 0, event(12, {}))},
        BadSo{"ValuePastItsEvent",
              soBytes("a", 0, QByteArray(event(4, hex("00016100")) + hex("3ff0000000000000")))},
        BadSo{"TruncatedValue", soBytes("a", 0, event(4, hex("0001610000")))},
        BadSo{"SendWithoutName", soBytes("a", 0, event(6, hex("0101")))},
        BadSo{"TooManyEvents",
              soBytes("a", 0,
                      QByteArray(event(8, {}) + event(8, {}) + event(8, {}) + event(8, {})))}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zb::rtmp
