#include "module/session/side/LogPage.h"

#include "module/session/side/LoggerClient.h"
#include "platform/amf/Value.h"

#include <QByteArray>

#include <gtest/gtest.h>

using namespace lumo;
using logpage::Error;

namespace {

QStringList texts(std::initializer_list<const char*> utf8)
{
    QStringList out;
    for (const char* t : utf8)
        out.append(QString::fromUtf8(t));
    return out;
}

// A page as the service makes it: the declared length, the text, zlib around both.
QByteArray page(const QByteArray& text, int declared = -1)
{
    const int length = declared < 0 ? int(text.size()) : declared;
    QByteArray raw;
    raw.append(char((length >> 8) & 0xFF)).append(char(length & 0xFF)).append(text);
    return qCompress(raw).mid(4);
}

struct Case {
    const char* name;
    QByteArray bytes;
    std::optional<QStringList> lines;
    Error error;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class LogPageDecode : public ::testing::TestWithParam<Case> {};

TEST_P(LogPageDecode, LinesOrError)
{
    const Case& c = GetParam();
    const logpage::Decoded d = logpage::decode(c.bytes);
    EXPECT_EQ(d.error, c.error) << qPrintable(logpage::describe(d.error));
    EXPECT_EQ(d.lines, c.lines);
}

QByteArray bigPage()
{
    // A declared length cannot say more than 65535 bytes: this inflates beyond any page.
    return qCompress(QByteArray(2 + 0xFFFF + 1, 'a')).mid(4);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, LogPageDecode,
    ::testing::Values(
        Case{"TwoLines", page("first\nsecond"), texts({"first", "second"}), Error::None},
        Case{"Utf8", page("Привет\n日本"), texts({"Привет", "日本"}), Error::None},
        Case{"EmptyText", page(""), texts({""}), Error::None},
        Case{"TrailingNewline", page("a\n"), texts({"a", ""}), Error::None},
        Case{"LargestPage", page(QByteArray(0xFFFF, 'x')), QStringList{QString(0xFFFF, u'x')},
             Error::None},
        Case{"NotZlib", QByteArray("\x00\x05hello", 7), std::nullopt, Error::NotZlib},
        Case{"Empty", QByteArray(), std::nullopt, Error::Truncated},
        Case{"CutShort", page("first\nsecond").chopped(3), std::nullopt, Error::Truncated},
        Case{"BytesAfterTheStream", page("x") + "junk", std::nullopt, Error::NotZlib},
        Case{"InflatesTooFar", bigPage(), std::nullopt, Error::TooLarge},
        Case{"DeclaresMore", page("abc", 4), std::nullopt, Error::LengthMismatch},
        Case{"DeclaresLess", page("abc", 2), std::nullopt, Error::LengthMismatch},
        Case{"NoLength", qCompress(QByteArray("a")).mid(4), std::nullopt, Error::LengthMismatch},
        Case{"NotUtf8", page("ok\xff\xfe"), std::nullopt, Error::BadText}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Replies other than bytes pass as lines when they are texts, else none.
TEST(LogReply, ArraysOfTextsPassAndAnythingElseIsNone)
{
    using zb::amf::Value;
    EXPECT_EQ(LoggerClient::readReply(Value::array({Value("a"), Value("b")})), (texts({"a", "b"})));
    EXPECT_EQ(LoggerClient::readReply(Value::array()), QStringList());
    EXPECT_EQ(LoggerClient::readReply(Value(page("x\ny"))), (texts({"x", "y"})));
    EXPECT_EQ(LoggerClient::readReply(Value::array({Value("a"), Value(3)})), std::nullopt);
    EXPECT_EQ(LoggerClient::readReply(Value::null()), std::nullopt);
    EXPECT_EQ(LoggerClient::readReply(Value(3)), std::nullopt);
    EXPECT_EQ(LoggerClient::readReply(Value("a line")), std::nullopt);
    EXPECT_EQ(LoggerClient::readReply(Value(QByteArray("\x78\x9c", 2))), std::nullopt);
}

} // namespace
