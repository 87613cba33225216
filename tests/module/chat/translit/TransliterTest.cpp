/*
 * Checks how names are spelled in Latin letters for a viewer's language. Each table row gives a
 * text, a language code and the expected spelling; a script the viewer reads stays as it is, and
 * so do characters with no spelling.
 */
#include "module/chat/translit/Transliter.h"

#include <gtest/gtest.h>

namespace {

// The texts are UTF-16 units and not UTF-8, so that a row can hold a lone surrogate.
struct Case {
    const char* name;
    const char16_t* text;
    const char* lang;
    const char16_t* want;
};

class Transliteration : public ::testing::TestWithParam<Case> {};

TEST_P(Transliteration, SpellsOutOnlyTheScriptsTheViewerDoesNotUse)
{
    const Case& c = GetParam();
    EXPECT_EQ(lumo::Transliter::toEN(QString::fromUtf16(c.text), QString::fromLatin1(c.lang)),
              QString::fromUtf16(c.want));
}

// A capital with a longer spelling has it wholly in capitals: Щ gives SHH. Arabic spelling depends
// on form and neighbours: the base hah gives "ha", hence "mhamd", its isolated form U+FEA1 gives
// "h", and reh before heh gives "ra". The digits from U+06F1 are turned into Latin ones, while
// those from U+0661 are kept.
INSTANTIATE_TEST_SUITE_P(
    Names, Transliteration,
    ::testing::Values(
        Case{"Ivan", u"Иван", "en", u"Ivan"}, Case{"Kira", u"Кира", "en", u"Kira"},
        Case{"CapitalShch", u"Щука", "en", u"SHHuka"}, Case{"CapitalJo", u"Ёлка", "en", u"JOlka"},
        Case{"DigitKept", u"Олег7", "en", u"Oleg7"}, Case{"SpaceKept", u"Зоя Ли", "en", u"Zoja Li"},
        Case{"LatinKept", u"Anna", "en", u"Anna"},
        Case{"Apostrophes", u"Подъезд Йож Конь", "en", u"Pod''ezd 'ozh Kon'"},
        Case{"RussianViewerKeepsCyrillic", u"Иван", "ru", u"Иван"},
        Case{"RussianViewerSpellsArabic", u"\u0627\u0644\u0631\u064A\u0645", "ru", u" al-rym"},
        Case{"ArabicViewerKeepsArabic", u"\u0627\u0644\u0631\u064A\u0645", "ar",
             u"\u0627\u0644\u0631\u064A\u0645"},
        Case{"ArabicViewerSpellsCyrillic", u"Иван", "ar", u"Ivan"},
        Case{"BaseHah", u"\u0645\u062D\u0645\u062F", "en", u"mhamd"},
        Case{"IsolatedHah", u"\uFEA1", "en", u"h"},
        Case{"RehHehPair", u"\u0631\u0647", "en", u"rah"},
        Case{"ExtendedDigits", u"\u06F1\u06F2", "en", u"12"},
        Case{"ArabicIndicDigitsKept", u"\u0661\u0662", "en", u"\u0661\u0662"},
        Case{"LamAlefLigature", u"\uFEFB", "en", u"la"},
        Case{"VowelMarks", u"\u064E\u064F\u0650", "en", u"aui"},
        Case{"MedialFormKept", u"\uFEA3", "en", u"\uFEA3"}, Case{"Empty", u"", "en", u""},
        Case{"LoneSurrogateKept", u"\xD800\u0430", "en",
             u"\xD800"
             u"a"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
