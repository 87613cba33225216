#include "launcher/splash/ArabicStringUtils.h"

#include <random>

#include <QChar>
#include <QList>
#include <QStringList>

#include <gtest/gtest.h>

namespace zb::launcher::splash {
namespace {

QString units(std::initializer_list<char16_t> code)
{
    QString s;
    for (const char16_t c : code)
        s += QChar(c);
    return s;
}

QString hex(const QString& s)
{
    QStringList out;
    for (const QChar c : s)
        out << QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0');
    return out.join(u' ');
}

struct ShapeCase {
    const char* name;
    QString text;
    QString shown;
};
void PrintTo(const ShapeCase& c, std::ostream* os)
{
    *os << c.name;
}

class Shaping : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shaping, GivesDisplayOrderWithJoinedForms)
{
    const ShapeCase& c = GetParam();
    EXPECT_EQ(hex(ArabicStringUtils().GetCorrectArabic(c.text)), hex(c.shown));
}

// alef kaf teh sheen feh, and dal reh dal sheen teh-marbuta: the splash's two labels.
const QString kExplore = units({0x0627, 0x0643, 0x062A, 0x0634, 0x0641});
const QString kExploreShown = units({0xFED2, 0xFEB8, 0xFE98, 0xFEDB, 0x0627});
const QString kChat = units({0x062F, 0x0631, 0x062F, 0x0634, 0x0629});

INSTANTIATE_TEST_SUITE_P(
    Texts, Shaping,
    ::testing::Values(
        ShapeCase{"ExploreLabel", kExplore, kExploreShown},
        ShapeCase{"ChatLabel", kChat, units({0xFE94, 0xFEB7, 0x062F, 0x0631, 0x062F})},
        ShapeCase{"LamAlefIsOneLigature", units({0x0644, 0x0627}), units({0xFEFB})},
        ShapeCase{"SeenLamAlefMeemJoinsTheLigatureBothWays",
                  units({0x0633, 0x0644, 0x0627, 0x0645}), units({0x0645, 0xFEFC, 0xFEB3})},
        ShapeCase{"LamAlefWithHamzaBelowAfterBeh", units({0x0628, 0x0644, 0x0625}),
                  units({0xFEFA, 0xFE91})},
        ShapeCase{"LamAlefWithHamzaAboveAlone", units({0x0644, 0x0623}), units({0xFEF7})},
        ShapeCase{"LamAlefWithMaddaAfterDalStaysIsolated", units({0x062F, 0x0644, 0x0622}),
                  units({0xFEF5, 0x062F})},
        ShapeCase{"LamBeforeLamAlefJoinsTheLigature", units({0x0644, 0x0644, 0x0627}),
                  units({0xFEFC, 0xFEDF})},
        ShapeCase{"DigitRunsKeepTheirOrder",
                  kExplore + QStringLiteral(" 12 ") + units({0x0648}) + QStringLiteral(" 345"),
                  QStringLiteral("345 ") + units({0x0648}) + QStringLiteral(" 12 ") +
                      kExploreShown},
        ShapeCase{"ParenthesesSwapBackIntoPlace", units({u'(', 0x0628, u')'}),
                  units({u'(', 0x0628, u')'})},
        ShapeCase{"PunctuationTakesTheArabicForms", units({0x0628, u'?', u',', u';', u'%'}),
                  units({0x066A, 0x061B, 0x060C, 0x061F, 0x0628})},
        ShapeCase{"TehMarbutaInTheMiddleIsFinal", units({0x0628, 0x0629, 0x0628}),
                  units({0xFE90, 0xFE94, 0xFE91})},
        ShapeCase{"TehMarbutaAtTheStartWritesNothing", units({0x0629, 0x0628}), units({0xFE90})},
        ShapeCase{"AlefMaksuraInTheMiddleTakesItsFinalForm", units({0x0628, 0x0649, 0x0628}),
                  units({0xFE90, 0xFEF0, 0xFE91})},
        ShapeCase{"HamzaAndTatweelStayAsTheyAre", units({0x0621, 0x0640}), units({0x0640, 0x0621})},
        ShapeCase{"LatinIsReversedOnly", QStringLiteral("ab c"), QStringLiteral("c ba")},
        ShapeCase{"SurrogatePairStaysWhole", QStringLiteral("a\U0001F600b"),
                  QStringLiteral("b\U0001F600a")},
        ShapeCase{"EmptyText", QString(), QString()}),
    [](const auto& info) { return std::string(info.param.name); });

// The letters that join only to the previous letter.
bool rightJoining(char32_t c)
{
    static const QList<char32_t> letters{0x0622, 0x0623, 0x0624, 0x0625, 0x0627, 0x062F,
                                         0x0630, 0x0631, 0x0632, 0x0648, 0x0649};
    return letters.contains(c);
}

// Qt's own Unicode data names each presentation form's letter and position.
void expectForm(char16_t form, char32_t letter, QChar::Decomposition tag)
{
    const QChar f(form);
    EXPECT_EQ(f.decompositionTag(), tag) << std::hex << unsigned(letter);
    EXPECT_EQ(f.decomposition(), QString(QChar(char16_t(letter)))) << std::hex << unsigned(letter);
}

TEST(LetterTable, IsPresentationFormsBWithTheThreeDifferences)
{
    int letters = 0;
    for (char32_t c = 0x0600; c <= 0x06FF; ++c) {
        const ArabicStringUtils::Forms* f = ArabicStringUtils::letterForms(c);
        const bool inTable = (c >= 0x0622 && c <= 0x063A) || (c >= 0x0641 && c <= 0x064A);
        ASSERT_EQ(f != nullptr, inTable) << std::hex << unsigned(c);
        if (!f)
            continue;
        ++letters;
        EXPECT_EQ(f->isolated, c);
        expectForm(f->final, c, QChar::Final);
        if (c == 0x0629) {
            EXPECT_EQ(f->initial, 0);
            EXPECT_EQ(f->medial, 0);
        } else if (rightJoining(c)) {
            EXPECT_EQ(f->initial, c);
            EXPECT_EQ(f->medial, f->final);
        } else {
            expectForm(f->initial, c, QChar::Initial);
            expectForm(f->medial, c, QChar::Medial);
        }
    }
    EXPECT_EQ(letters, 35);
}

// Random texts of Arabic, presentation forms, digits, punctuation, Latin and broken
// surrogates: nothing is added and nothing breaks.
TEST(ShapingAnyText, NeverGivesMoreCharactersThanItGets)
{
    std::mt19937 random(20261228);
    const std::vector<std::pair<char16_t, char16_t>> ranges{{0x0600, 0x06FF}, {0xFE70, 0xFEFF},
                                                            {u'0', u'9'},     {u' ', u'@'},
                                                            {u'a', u'z'},     {0xD800, 0xDFFF}};
    const ArabicStringUtils shaper;
    for (int round = 0; round < 5000; ++round) {
        QString text;
        const int length = int(random() % 24);
        for (int i = 0; i < length; ++i) {
            const auto& [low, high] = ranges[random() % ranges.size()];
            text += QChar(char16_t(low + random() % (high - low + 1)));
        }
        const QString shown = shaper.GetCorrectArabic(text);
        ASSERT_LE(shown.size(), text.size()) << hex(text).toStdString();
    }
}

} // namespace
} // namespace zb::launcher::splash
