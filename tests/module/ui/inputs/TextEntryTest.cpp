// What a user may type into a field: the restrict grammar and the cut to maxChars, on text
// in several scripts.
#include "module/ui/inputs/TextEntry.h"

#include <gtest/gtest.h>

using namespace lumo;

namespace {

// Runs two tables against the rules for typed text. The first asks CharRestrict about one
// character at a time. The second gives filterEntry the text before and after an edit, with the
// cursor, and checks the text, cursor and changed flag it returns. Positions and limits count
// UTF-16 units, so an emoji takes two. Each row's name becomes its test name.
struct RestrictCase {
    const char* name;
    QString restrict;
    char32_t c;
    bool allowed;
};
// GoogleTest finds this overload by the argument's type and prints the row's name in failures
// instead of its raw bytes.
void PrintTo(const RestrictCase& c, std::ostream* os)
{
    *os << c.name;
}

class Restrict : public ::testing::TestWithParam<RestrictCase> {};

TEST_P(Restrict, AcceptsWhatTheTextLists)
{
    const RestrictCase& c = GetParam();
    // The restriction is parsed anew for each row, so no row depends on another. The character is
    // a char32_t, which lets an emoji be asked about as one character and not as two surrogates.
    EXPECT_EQ(CharRestrict(c.restrict).allows(c.c), c.allowed);
}

const QString kDigits = QStringLiteral("0123456789");
// A caret with nothing before it starts from everything and takes away what follows, so this
// accepts any character but the space.
const QString kNoSpace = QStringLiteral("^ ");

// A null restrict sets no rule at all. Characters after a caret are taken out of what stands
// before it: "A-Z^Q" refuses Q and still takes R. The doubled backslash is one backslash in the
// string, so the field sees a\-z, which lists a, the hyphen and z; m is refused because no range
// is formed. A hyphen at the end has no upper bound to pair with and counts as itself.
INSTANTIATE_TEST_SUITE_P(
    Table, Restrict,
    ::testing::Values(
        RestrictCase{"NullAcceptsAll", QString(), U'x', true},
        RestrictCase{"NullAcceptsArabic", QString(), U'\u0628', true},
        RestrictCase{"EmptyAcceptsNothing", QStringLiteral(""), U'x', false},
        RestrictCase{"DigitsTakeADigit", kDigits, U'7', true},
        RestrictCase{"DigitsRefuseALetter", kDigits, U'a', false},
        RestrictCase{"DigitsRefuseArabicIndicDigit", kDigits, U'\u0663', false},
        RestrictCase{"NoSpaceRefusesSpace", kNoSpace, U' ', false},
        RestrictCase{"NoSpaceTakesAt", kNoSpace, U'@', true},
        RestrictCase{"NoSpaceTakesCyrillic", kNoSpace, U'ж', true},
        RestrictCase{"NoSpaceTakesCombiningMark", kNoSpace, U'\u0301', true},
        RestrictCase{"NoSpaceTakesEmoji", kNoSpace, U'\U0001F600', true},
        RestrictCase{"RangeInside", QStringLiteral("a-z"), U'm', true},
        RestrictCase{"RangeOutside", QStringLiteral("a-z"), U'M', false},
        RestrictCase{"CyrillicRange", QStringLiteral("а-я"), U'ж', true},
        RestrictCase{"CaretExcludesFromARange", QStringLiteral("A-Z^Q"), U'Q', false},
        RestrictCase{"CaretKeepsTheRestOfTheRange", QStringLiteral("A-Z^Q"), U'R', true},
        RestrictCase{"EscapedHyphenIsACharacter", QStringLiteral("a\\-z"), U'-', true},
        RestrictCase{"EscapedHyphenMakesNoRange", QStringLiteral("a\\-z"), U'm', false},
        RestrictCase{"EscapedCaretIsExcluded", QStringLiteral("^\\^"), U'^', false},
        RestrictCase{"TrailingHyphenIsACharacter", QStringLiteral("a-"), U'-', true}),
    [](const auto& info) { return std::string(info.param.name); });

// One edit: before is the text the field held, after is what it holds once the edit is in, and
// cursor is the position in after. The last two fields are the text and cursor expected back.
struct EntryCase {
    const char* name;
    QString before, after;
    int cursor;
    QString restrict; // null: any
    // Counted in UTF-16 units; 0 means no limit.
    int maxChars;
    bool lineBreaks;
    QString text;
    int resultCursor;
};
void PrintTo(const EntryCase& c, std::ostream* os)
{
    *os << c.name;
}

class Entry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(Entry, KeepsTheEditWithinTheRules)
{
    const EntryCase& c = GetParam();
    const EntryResult r = filterEntry(c.before, c.after, c.cursor, CharRestrict(c.restrict),
                                      c.maxChars, c.lineBreaks);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(r.cursor, c.resultCursor);
    // The changed flag compares the result with the edited text, not with the text before the
    // edit. An edit accepted whole gives false, and a refused one gives true although the field
    // ends as it began.
    EXPECT_EQ(r.changed, c.text != c.after);
}

const QString S = QString(); // no restrict
// Reads up to the terminating zero, so the literals below can hold any script, and a character
// beyond the basic plane becomes a surrogate pair.
QString u(const char16_t* s)
{
    return QString::fromUtf16(s);
}

// Only the inserted part is filtered and cut; the text around it stays. For "ab" turned into
// "a12345b" with a limit of 5, two units are kept, three are free, "123" goes in, and the cursor
// lands at 1 + 3 = 4. The restrict runs before the limit: "a1b2c3d4" loses its letters first and
// is then cut to "123". A cut falls between whole characters, so an emoji with one unit free is
// dropped altogether. Text already over the limit is left alone: seven units under a limit of 5
// refuse an eighth but may shrink to six.
INSTANTIATE_TEST_SUITE_P(
    Table, Entry,
    ::testing::Values(
        EntryCase{"TypingWithinTheLimit", u(u"ab"), u(u"abc"), 3, S, 5, false, u(u"abc"), 3},
        EntryCase{"TypingAtTheLimitIsDropped", u(u"abcde"), u(u"abcdef"), 6, S, 5, false,
                  u(u"abcde"), 5},
        EntryCase{"TypingInTheMiddleAtTheLimit", u(u"abcde"), u(u"abXcde"), 3, S, 5, false,
                  u(u"abcde"), 2},
        EntryCase{"PasteIsCutToFit", u(u"ab"), u(u"ab12345"), 7, S, 5, false, u(u"ab123"), 5},
        EntryCase{"PasteIntoTheMiddleIsCutToFit", u(u"ab"), u(u"a12345b"), 6, S, 5, false,
                  u(u"a123b"), 4},
        EntryCase{"ReplacingASelectionCountsWhatGoes", u(u"abcde"), u(u"aXYZe"), 4, S, 5, false,
                  u(u"aXYZe"), 4},
        EntryCase{"ZeroIsNoLimit", u(u""), QString(300, u'x'), 300, S, 0, false, QString(300, u'x'),
                  300},
        EntryCase{"DigitsOnlyDropLetters", u(u"12"), u(u"12a3b4"), 6, QStringLiteral("0123456789"),
                  20, false, u(u"1234"), 4},
        EntryCase{"WalletWithoutSpaces", u(u"ab"), u(u"ab c@d e"), 8, QStringLiteral("^ "), 129,
                  false, u(u"abc@de"), 6},
        EntryCase{"RestrictBeforeTheLimit", u(u""), u(u"a1b2c3d4"), 8, QStringLiteral("0123456789"),
                  3, false, u(u"123"), 3},
        EntryCase{"EmojiIsNotSplitAtTheLimit", u(u"abcd"), u(u"abcd\U0001F600"), 6, S, 5, false,
                  u(u"abcd"), 4},
        EntryCase{"EmojiFitsInTwoUnits", u(u"abc"), u(u"abc\U0001F600"), 5, S, 5, false,
                  u(u"abc\U0001F600"), 5},
        EntryCase{"CombiningMarkStaysWithItsLetter", u(u"abcd"), u(u"abcde\u0301"), 6, S, 5, false,
                  u(u"abcd"), 4},
        EntryCase{"CombiningMarkTypedAloneIsKept", u(u"abce"), u(u"abce\u0301"), 5, S, 5, false,
                  u(u"abce\u0301"), 5},
        EntryCase{"ArabicIsCutToFit", u(u"مر"), u(u"مرحبا"), 5, S, 4, false, u(u"مرحب"), 4},
        EntryCase{"ArabicWithHarakatKeepsWholeLetters", u(u""), u(u"بَبَبَ"), 6, S, 5, false, u(u"بَبَ"),
                  4},
        EntryCase{"CyrillicPastedPastTheLimit", u(u""), u(u"Привет мир"), 10, S, 6, false,
                  u(u"Привет"), 6},
        EntryCase{"DeletingAlwaysStands", u(u"abcde"), u(u"abce"), 3, QStringLiteral("z"), 5, false,
                  u(u"abce"), 3},
        EntryCase{"TextLongerThanTheLimitIsNotCut", u(u"abcdefg"), u(u"abcdefgh"), 8, S, 5, false,
                  u(u"abcdefg"), 7},
        EntryCase{"TextLongerThanTheLimitCanShrink", u(u"abcdefg"), u(u"abcdef"), 6, S, 5, false,
                  u(u"abcdef"), 6},
        EntryCase{"LineBreaksLeaveASingleLineField", u(u"a"), u(u"a\nb\r\nc\u2029"), 7, S, 0, false,
                  u(u"abc"), 3},
        EntryCase{"LineBreaksStayInAMultiLineField", u(u"a"), u(u"a\nb"), 3, S, 0, true, u(u"a\nb"),
                  3},
        // The edit is the one before the cursor, so the cursor goes back where it was.
        EntryCase{"RepeatedLetterRefusedAtTheCursor", u(u"aa"), u(u"aaa"), 1, S, 2, false, u(u"aa"),
                  0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
