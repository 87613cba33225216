// The chat input's addressee: each step of a sequence picks a user and checks the input text.
#include "module/app/UniversalActions.h"
#include "module/chat/input/ChatInput.h"
#include "module/core/ModuleState.h"
#include "module/users/User.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace lumo;

using lumo::UniversalActions;
using lumo::UserPtr;
using namespace Qt::StringLiterals;

namespace {

// One call of changedUser. The input keeps its state between the steps of a sequence, so a step
// whose typed text is nullptr works on what the step before it left.
struct Step {
    const char* user; // "A", "B", or nullptr for none
    bool isPrivate;
    const char16_t* typed; // the text the user typed before the step; nullptr keeps the input
    const char16_t* text;  // the input text after the step
};

struct Sequence {
    const char* name;
    std::vector<Step> steps;
};
void PrintTo(const Sequence& s, std::ostream* os)
{
    *os << s.name;
}

// The chat input's state is module-wide, so it is reset on both sides of a sequence. The two users
// are built anew for each test, before SetUp gives them the names that the expected prefixes
// contain.
class ChangedUser : public ::testing::TestWithParam<Sequence> {
protected:
    void SetUp() override
    {
        lumo::resetModuleState();
        a->setName(u"Anna"_s);
        b->setName(u"Bob"_s);
    }
    void TearDown() override { lumo::resetModuleState(); }

    // Hands out the fixture's own objects, so the addressee can be compared with the same pointer
    // that was passed in. A key other than "A" gives Bob.
    UserPtr user(const char* key) const
    {
        if (!key)
            return nullptr;
        return std::string(key) == "A" ? a : b;
    }

    UserPtr a = lumo::User::make(u"a0000000000000000000000000000001"_s);
    UserPtr b = lumo::User::make(u"b0000000000000000000000000000002"_s);
};

TEST_P(ChangedUser, SwapsThePrefixAndFiltersTheText)
{
    int n = 0;
    for (const Step& s : GetParam().steps) {
        ++n;
        // An empty text is not the same as nullptr: it really empties the input, and the step then
        // expects the prefix alone.
        if (s.typed)
            ChatInput::setInputText(QString::fromUtf16(s.typed));
        UniversalActions::changedUser(user(s.user), s.isPrivate);
        EXPECT_EQ(ChatInput::inputText(), QString::fromUtf16(s.text)) << "step " << n;
        EXPECT_EQ(ChatInput::directToUser(), user(s.user)) << "step " << n;
        EXPECT_EQ(ChatInput::toPrivate(), s.isPrivate) << "step " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ChangedUser,
    ::testing::Values(
        Sequence{"PublicThenPrivate",
                 {{"A", false, u"hello", u"@Anna hello"}, {"B", true, nullptr, u"@@Bob hello"}}},
        Sequence{"PrivateThenPublicAgain",
                 {{"A", true, u"hi", u"@@Anna hi"}, {"A", false, nullptr, u"@Anna hi"}}},
        Sequence{"EmptyInputGetsThePrefixAlone", {{"A", false, u"", u"@Anna "}}},
        Sequence{"LineBreaksAreRemoved",
                 {{"A", false, u"one\r\ntwo\nthree", u"@Anna onetwothree"}}},
        Sequence{"ControlAndLayoutCharactersAreRemoved",
                 {{"B", false,
                   u"a\u0008b\u000Bc\u0085d\u00A0e\u1680f\u180Eg\u2000h\u200Ai\u2028j\u2029k\u202Bl"
                   u"\u202Fm\u205Fn\u3000o\u2500p\u257Fq",
                   u"@Bob abcdefghijklmnopq"}}},
        Sequence{"NeighboursOfTheRemovedRangesStay",
                 {{"B", false, u"\u0007\u000E\u1FFF\u200B\u24FF\u2580\t",
                   u"@Bob \u0007\u000E\u1FFF\u200B\u24FF\u2580"}}},
        Sequence{"EditedPrefixStaysInTheText",
                 {{"A", false, u"hey", u"@Anna hey"}, {"B", false, u"@Ann hey", u"@Bob @Ann hey"}}},
        Sequence{"PrefixAnywhereDropsAsManyLeadingCharacters",
                 {{"A", false, u"x", u"@Anna x"}, {"B", false, u"x @Anna y", u"@Bob a y"}}},
        Sequence{"PrivatePrefixIsNotThePublicOne",
                 {{"A", true, u"x", u"@@Anna x"}, {"B", false, u"@Anna x", u"@Bob @Anna x"}}},
        Sequence{"NoUserClearsThePrefix",
                 {{"A", true, u"hey", u"@@Anna hey"},
                  {nullptr, false, nullptr, u"hey"},
                  {"B", false, nullptr, u"@Bob hey"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChatInputFields, NotifyOnlyOnARealChange)
{
    // There is no fixture here, so the test clears the shared input itself, and does so before the
    // spies exist so that the reset is not counted.
    ChatInput::reset();
    QSignalSpy text(ChatInput::notifier(), &ChatInputState::inputTextChanged);
    QSignalSpy to(ChatInput::notifier(), &ChatInputState::directToUserChanged);
    QSignalSpy priv(ChatInput::notifier(), &ChatInputState::toPrivateChanged);
    UserPtr a = lumo::User::make(u"a0000000000000000000000000000001"_s);
    a->setName(u"Anna"_s);

    ChatInput::setInputText(u"hello"_s);
    UniversalActions::changedUser(a, false);
    UniversalActions::changedUser(a, false); // the same prefix again: the text stays
    EXPECT_EQ(ChatInput::inputText(), u"@Anna hello"_s);
    // One change comes from typing "hello" and one from adding the prefix. The repeated call ends
    // with the same text and must not signal.
    EXPECT_EQ(text.count(), 2);
    // The second call clears the addressee on the way and sets it again.
    EXPECT_EQ(to.count(), 3);
    EXPECT_EQ(priv.count(), 0);

    // Both setters receive the value already held, so neither counter may move.
    ChatInput::setInputText(u"@Anna hello"_s);
    ChatInput::setToPrivate(false);
    EXPECT_EQ(text.count(), 2);
    EXPECT_EQ(priv.count(), 0);
    ChatInput::reset();
}

} // namespace
