/*
 * Pins down what the chat input does to the field: which characters it drops, where it cuts, when
 * a line break sends, and how the "@name " prefix is tied to the addressee. The addressee and the
 * private flag are shared static state, so the fixture resets the module before and after each
 * test. One call to edited() both returns the new text with the follow-up step and may clear the
 * addressee, so tests check the state after it.
 */
#include "module/chat/input/ChatInput.h"
#include "module/core/ModuleState.h"
#include "module/users/User.h"

#include <gtest/gtest.h>

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace lumo;
using namespace Qt::StringLiterals;

namespace {

const QString kU7 = u"b00000000000000000000000000000b7"_s;

class Editing : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetModuleState();
        u7 = User::make(kU7);
        // The prefix is built from this name, so it fixes the "@Ann " and "@@Ann " used in the
        // tables.
        u7->setName(u"Ann"_s);
    }
    void TearDown() override { resetModuleState(); }
    UserPtr u7;
};

// ---- the characters typed text never keeps ----

struct FilterCase {
    const char* name;
    const char16_t* in;
    const char16_t* out;
};

class Filter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(Filter, DropsOnlyTheSet)
{
    EXPECT_EQ(ChatInput::filter(QString::fromUtf16(GetParam().in)),
              QString::fromUtf16(GetParam().out));
}

// Several rows sit right at the edge of the dropped set: U+257F goes and U+2580 stays, and U+06D8
// stays although its neighbours U+06D7 and U+06D9 go. An ordinary blank and the zero width joiner
// stay, while other Unicode spaces are removed. A lone surrogate passes through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Characters, Filter,
    ::testing::Values(
        FilterCase{"PlainBlankStays", u"a b", u"a b"},
        FilterCase{"Controls", u"a\u0008\t\n\u000B\u000C\r\u0085b", u"ab"},
        FilterCase{"BoxDrawingEnds", u"\u2500x\u257F\u2580", u"x\u2580"},
        FilterCase{"Spaces", u"\u00A0\u1680\u180E\u2000\u200A\u202F\u205F\u3000.", u"."},
        FilterCase{"ZeroWidthJoinerStays", u"\u200D", u"\u200D"},
        FilterCase{"Separators", u"a\u2028b\u2029c", u"abc"},
        FilterCase{"RtlEmbeddingOnly", u"\u202B\u202E\u202A", u"\u202E\u202A"},
        FilterCase{"ArabicMarks", u"\u0627\u0670\u065B\u06D7\u06D9\u06E7\u0628", u"\u0627\u0628"},
        FilterCase{"OtherArabicKept", u"\u064B\u06D8", u"\u064B\u06D8"},
        FilterCase{"LoneSurrogateKept", u"a\xD800", u"a\xD800"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- one edit of the field at a time, with the addressee u7 ----

struct EditCase {
    const char* name;
    bool addressed;
    bool isPrivate;
    const char16_t* field;
    const char16_t* text;
    ChatInput::Edit::Then then;
    bool addresseeAfter;
};

class Edits : public Editing, public ::testing::WithParamInterface<EditCase> {};

TEST_P(Edits, FollowTheRules)
{
    const EditCase& c = GetParam();
    // Without an addressee the state is what the fixture's reset left, so the private flag of such
    // a row is not applied.
    if (c.addressed) {
        ChatInput::setDirectToUser(u7);
        ChatInput::setToPrivate(c.isPrivate);
    }
    const ChatInput::Edit e = ChatInput::edited(QString::fromUtf16(c.field));
    EXPECT_EQ(e.text, QString::fromUtf16(c.text));
    EXPECT_EQ(e.then, c.then);
    EXPECT_EQ(ChatInput::directToUser() != nullptr, c.addresseeAfter);
    // The private flag must not outlive the addressee, or a later public line could go out as
    // private.
    if (!c.addresseeAfter) {
        EXPECT_FALSE(ChatInput::toPrivate());
    }
}

using Then = ChatInput::Edit::Then;
// The table keeps raw pointers from c_str(), so these strings have to live as long as the tests
// and stay unchanged; locals or temporaries would leave the pointers dangling.
const std::u16string k200(200, u'x');
const std::u16string k201 = k200 + u"y";
const std::u16string kTab201 = u"\t" + k200;
// The tab and the first 199 x. The tab still being there after the cut shows that the filter did
// not run on that path.
const std::u16string kTab200 = kTab201.substr(0, 200);
const std::u16string k200Break = k200 + u"\n";

// With "@An hello" the prefix "@Ann " no longer matches, so its remains up to the blank go,
// "hello" stays and the addressee is cleared. For a private addressee "@Ann hi" is broken too,
// since "@@Ann " is expected. A line break outranks the cut: 200 x and a break are 201 characters,
// yet the result is Send. The break is taken out and the parts join, so "hi\nthere" becomes
// "hithere".
INSTANTIATE_TEST_SUITE_P(
    Field, Edits,
    ::testing::Values(
        EditCase{"PlainTyping", false, false, u"hello", u"hello", Then::Nothing, false},
        EditCase{"FilteredOnTheWay", false, false, u"a\tb\u00A0c", u"abc", Then::Nothing, false},
        EditCase{"PrefixKept", true, false, u"@Ann hello", u"@Ann hello", Then::Nothing, true},
        EditCase{"BrokenPrefixDropsItsRemains", true, false, u"@An hello", u"hello",
                 Then::CaretAtEnd, false},
        EditCase{"BrokenPrivatePrefix", true, true, u"@@An hi", u"hi", Then::CaretAtEnd, false},
        EditCase{"PublicPrefixIsNotThePrivateOne", true, true, u"@Ann hi", u"hi", Then::CaretAtEnd,
                 false},
        EditCase{"At200NothingIsCut", false, false, k200.c_str(), k200.c_str(), Then::Nothing,
                 false},
        EditCase{"The201stIsCut", false, false, k201.c_str(), k200.c_str(), Then::CaretAtLimit,
                 false},
        EditCase{"CutSkipsTheFilterAndTheAddressee", true, false, kTab201.c_str(), kTab200.c_str(),
                 Then::CaretAtLimit, true},
        EditCase{"LineBreakSendsWithoutIt", false, false, u"hi\nthere", u"hithere", Then::Send,
                 false},
        EditCase{"LineBreakInALongPasteSendsToo", false, false, k200Break.c_str(), k200.c_str(),
                 Then::Send, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The blank at the end belongs to the prefix, and a private addressee doubles the '@'.
TEST_F(Editing, PrefixNeedsAnAddressee)
{
    EXPECT_EQ(ChatInput::addresseePrefix(), QString());
    ChatInput::setDirectToUser(u7);
    EXPECT_EQ(ChatInput::addresseePrefix(), u"@Ann "_s);
    ChatInput::setToPrivate(true);
    EXPECT_EQ(ChatInput::addresseePrefix(), u"@@Ann "_s);
}

struct GetTextCase {
    const char* name;
    bool addressed;
    const char16_t* typed;
    const char16_t* out;
};

class GetText : public Editing, public ::testing::WithParamInterface<GetTextCase> {};

TEST_P(GetText, TakesThePrefixOff)
{
    const GetTextCase& c = GetParam();
    if (c.addressed)
        ChatInput::setDirectToUser(u7);
    EXPECT_EQ(ChatInput::getText(QString::fromUtf16(c.typed)), QString::fromUtf16(c.out));
}

// The prefix comes off only when an addressee is set and the text begins with it. Without one,
// "@Ann hi" is ordinary text; with one, "@Ann " alone gives an empty line and "hi" passes
// unchanged.
INSTANTIATE_TEST_SUITE_P(Lines, GetText,
                         ::testing::Values(GetTextCase{"NoAddressee", false, u"@Ann hi",
                                                       u"@Ann hi"},
                                           GetTextCase{"Addressed", true, u"@Ann hi", u"hi"},
                                           GetTextCase{"PrefixAlone", true, u"@Ann ", u""},
                                           GetTextCase{"PrefixGone", true, u"hi", u"hi"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
