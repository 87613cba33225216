/*
 * Pins down how a private log line is read: ten ASCII digits of time, a peer id, a sign for the
 * direction, and the rest as text. A line that does not fit gives an empty optional, and reading a
 * whole page counts such lines and goes on. A line that was read is then turned into a private
 * message, with the current user's id filling the side the peer does not take.
 */
#include "module/chat/dialogs/PrivLog.h"

#include <gtest/gtest.h>

using namespace lumo;
using namespace Qt::StringLiterals;

namespace {

// A line and what reading it must give. When read is false the fields after it are not compared.
struct LogRow {
    const char* name;
    QString line;
    bool read;
    double time = 0;
    QString peer;
    bool incoming = false;
    QString text;
};
void PrintTo(const LogRow& r, std::ostream* os)
{
    *os << r.name;
}

// The values after the false are fillers: the test returns before it looks at them.
LogRow skipped(const char* name, const QString& line)
{
    return {name, line, false, 0, {}, false, {}};
}

class PrivLogLine : public ::testing::TestWithParam<LogRow> {};

TEST_P(PrivLogLine, ReadsOrSkips)
{
    const LogRow& row = GetParam();
    const auto got = privlog::read(row.line);
    // The optional is checked before it is opened; a line rightly skipped has nothing more to
    // compare.
    ASSERT_EQ(got.has_value(), row.read);
    if (!got)
        return;
    EXPECT_EQ(got->time, row.time);
    EXPECT_EQ(got->peer, row.peer);
    EXPECT_EQ(got->incoming, row.incoming);
    EXPECT_EQ(got->text, row.text);
}

// The first sign after the time ends the peer and sets the direction; later signs are text.
// "1766900000b1< a > b <" is thus outgoing to b1 with the text " a > b <", its leading blank kept.
// Empty text and a time of zero are still readable. The time must be ten ASCII digits, so a minus,
// a blank, Arabic digits or a sign within the first ten characters make the line unreadable.
INSTANTIATE_TEST_SUITE_P(
    Table, PrivLogLine,
    ::testing::Values(LogRow{"IncomingTypedText", u"1766900000b1> hi"_s, true, 1766900000, u"b1"_s,
                             true, u" hi"_s},
                      LogRow{"OutgoingSticker", u"1766900060b1<cats_3"_s, true, 1766900060, u"b1"_s,
                             false, u"cats_3"_s},
                      LogRow{"OutgoingTextHoldingTheOtherSign", u"1766900000b1< a > b <"_s, true,
                             1766900000, u"b1"_s, false, u" a > b <"_s},
                      LogRow{"IncomingTextHoldingTheOtherSign", u"1766900000b1> <3"_s, true,
                             1766900000, u"b1"_s, true, u" <3"_s},
                      LogRow{"EmptyTextAfterTheSign", u"1766900000b1>"_s, true, 1766900000, u"b1"_s,
                             true, u""_s},
                      LogRow{"NonLatinText", u"1766900000b1> مرحبا 안녕"_s, true, 1766900000,
                             u"b1"_s, true, u" مرحبا 안녕"_s},
                      LogRow{"ZeroTime", u"0000000000b1> x"_s, true, 0, u"b1"_s, true, u" x"_s},
                      skipped("Empty", u""_s), skipped("NullText", QString()),
                      skipped("ExactlyTenCharacters", u"1766900000"_s),
                      skipped("ShorterThanTen", u"17669>"_s),
                      skipped("NoSign", u"1766900000b1 hi"_s),
                      skipped("NoPeerBeforeTheSign", u"1766900000> hi"_s),
                      skipped("TimeWithALetter", u"17669x0000b1> hi"_s),
                      skipped("TimeWithASign", u"-766900000b1> hi"_s),
                      skipped("TimeWithABlank", u" 766900000b1> hi"_s),
                      skipped("TimeWithNonAsciiDigits", u"١٧٦٦٩٠٠٠٠٠b1> hi"_s),
                      skipped("SignInsideTheTime", u"17669>0000b1> hi"_s)),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrivLogPage, SkipsBadLinesAndKeepsTheRestInOrder)
{
    const privlog::Page page = privlog::readPage(
        {u"1766900000b1> one"_s, u"garbage"_s, u""_s, u"1766900001c1< two"_s, u"1766900002"_s});
    // "garbage", the empty line and the bare time are skipped; the two good lines keep their order
    // although bad ones stood between them.
    EXPECT_EQ(page.skipped, 3);
    ASSERT_EQ(page.lines.size(), 2u);
    EXPECT_EQ(page.lines[0].text, u" one"_s);
    EXPECT_EQ(page.lines[1].peer, u"c1"_s);
}

TEST(PrivLogModel, DirectionDecidesSenderAndAddressee)
{
    // Incoming means from the peer to the user, outgoing the reverse; the user's id comes in as
    // the second argument because the log line names the peer alone.
    const auto in = privlog::toModel({5, u"b1"_s, true, u" x"_s}, u"me"_s);
    const auto out = privlog::toModel({6, u"b1"_s, false, u" y"_s}, u"me"_s);
    EXPECT_EQ(std::tuple(in->fromId(), in->toId(), in->isPrivate(), in->timestamp()),
              std::tuple(u"b1"_s, u"me"_s, true, 5.0));
    EXPECT_EQ(std::tuple(out->fromId(), out->toId(), out->text()),
              std::tuple(u"me"_s, u"b1"_s, u" y"_s));
    // A log line holds neither an id nor a card, so the model is left with a null id and card 0.
    EXPECT_TRUE(in->id().isNull());
    EXPECT_EQ(in->card(), 0);
}

} // namespace
