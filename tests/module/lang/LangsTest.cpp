/*
 * Pins down how Langs turns locale codes into the application's own language codes, derives an
 * export country and names and lists languages. The two conversions are table-driven: each Case
 * becomes a separate test, named after its first field. The remaining tests fix the exact content
 * and order of the interface and chat lists, so adding or moving a language means changing them
 * too.
 */
#include "module/lang/Langs.h"

#include <gtest/gtest.h>

using namespace lumo;

using lumo::Langs;
using namespace Qt::StringLiterals;

namespace {

// The name becomes part of the test name, where only letters, digits and underscores are allowed.
// That is why it is kept apart from the input, which may hold a dash or be empty.
struct Case {
    const char* name;
    const char* input;
    const char* expected;
};

// GoogleTest finds this overload through the namespace of Case, so it has to stay beside the
// struct. Failures then show the input instead of raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.input;
}

class CorrectLang : public ::testing::TestWithParam<Case> {};

TEST_P(CorrectLang, MapsOntoAnAppCode)
{
    EXPECT_EQ(Langs::correctLang(QString::fromUtf8(GetParam().input)),
              QString::fromUtf8(GetParam().expected));
}

// Letter case is ignored and only the first underscore becomes a dash, so "pt_br_x" and
// "zh_Hant_TW" match nothing and fall back to "en". An unlisted region can fall back to its bare
// language, as es_MX does to "es", but bare "pt" and "zh" are not application codes and give "en".
// Several other languages, such as "uk" and "kk", are sent to "ru".
INSTANTIATE_TEST_SUITE_P(
    Codes, CorrectLang,
    ::testing::Values(
        Case{"en_US", "en_US", "en"}, Case{"EN_gb", "EN-gb", "en"}, Case{"en", "en", "en"},
        Case{"es_ES", "es_ES", "es-es"}, Case{"es_MX", "es_MX", "es"}, Case{"es", "es", "es"},
        Case{"pt_PT", "pt_PT", "pt-pt"}, Case{"pt_BR", "pt_BR", "pt-br"},
        Case{"bare_pt", "pt", "en"}, Case{"zh_CN", "zh_CN", "zh-cn"},
        Case{"zh_HK", "zh_HK", "zh-tw"}, Case{"zh_TW", "zh_TW", "zh-tw"},
        Case{"bare_zh", "zh", "en"}, Case{"zh_Hant_TW", "zh_Hant_TW", "en"},
        Case{"uk_UA", "uk_UA", "ru"}, Case{"be_BY", "be_BY", "ru"}, Case{"kk_KZ", "kk_KZ", "ru"},
        Case{"az", "az", "ru"}, Case{"tg", "tg", "ru"}, Case{"tk", "tk", "ru"},
        Case{"uz_UZ", "uz_UZ", "ru"}, Case{"ar_EG", "ar_EG", "ar"}, Case{"empty", "", "en"},
        Case{"unknown", "nb-NO", "en"}, Case{"only_first_underscore", "pt_br_x", "en"},
        Case{"ko_KR", "ko_KR", "ko"}, Case{"zh_hk_dash", "zh-HK", "zh-tw"},
        Case{"hk_is_not_a_ui_language", "zh-hk", "zh-tw"}),
    [](const auto& info) { return std::string(info.param.name); });

class ExportCountry : public ::testing::TestWithParam<Case> {};

TEST_P(ExportCountry, UpperCasesTheCountryPart)
{
    EXPECT_EQ(Langs::exportCountry(QString::fromUtf8(GetParam().input)),
              QString::fromUtf8(GetParam().expected));
}

// In these rows a code longer than 4 characters gives its last two in upper case, so "zh_Hant_TW"
// gives "TW". Shorter ones are upper-cased whole, which is why "en-u" becomes "EN-U".
INSTANTIATE_TEST_SUITE_P(Codes, ExportCountry,
                         ::testing::Values(Case{"en_us", "en-us", "US"},
                                           Case{"es_es", "es-es", "ES"}, Case{"ru", "ru", "RU"},
                                           Case{"us", "us", "US"},
                                           Case{"four_chars_whole", "en-u", "EN-U"},
                                           Case{"empty", "", ""},
                                           Case{"long_locale", "zh_Hant_TW", "TW"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Langs, NamesComeFromTheInterfaceLanguagesOnly)
{
    EXPECT_EQ(Langs::getNameLangs(QStringLiteral("ar")), QStringLiteral("العربية"));
    EXPECT_EQ(Langs::getNameLangs(QStringLiteral("es-es")), QStringLiteral("Español (España)"));
    // Codes outside the interface list are named "English", and that includes "zh-hk", even though
    // correctLang() accepts it as input.
    EXPECT_EQ(Langs::getNameLangs(QStringLiteral("zh-hk")), QStringLiteral("English"));
    EXPECT_EQ(Langs::getNameLangs(QStringLiteral("pt")), QStringLiteral("English"));
}

TEST(Langs, ListsHoldTheirLanguagesInMenuOrder)
{
    QStringList ui;
    for (const auto& e : Langs::langs())
        ui << e.id;
    EXPECT_EQ(ui, (QStringList{u"en"_s, u"ru"_s, u"es-es"_s, u"pt-pt"_s, u"de"_s, u"it"_s, u"fr"_s,
                               u"tr"_s, u"ar"_s, u"es"_s, u"pt-br"_s, u"ko"_s, u"ja"_s, u"th"_s,
                               u"zh-cn"_s, u"zh-tw"_s, u"id"_s}));
    EXPECT_EQ(Langs::map().size(), 17);
    // The constant exists without being an interface language, in line with correctLang() mapping
    // it to "zh-tw".
    EXPECT_FALSE(Langs::map().contains(Langs::zh_HK));

    QStringList chat;
    QStringList chatTitles;
    for (const auto& e : Langs::chats()) {
        chat << e.id;
        chatTitles << e.title;
    }
    // Compared with the interface list, "es", "pt-br" and "zh-tw" are absent, leaving one entry
    // for each of Spanish, Portuguese and Chinese.
    EXPECT_EQ(chat,
              (QStringList{u"en"_s, u"ru"_s, u"es-es"_s, u"pt-pt"_s, u"de"_s, u"it"_s, u"fr"_s,
                           u"tr"_s, u"ar"_s, u"ko"_s, u"ja"_s, u"th"_s, u"zh-cn"_s, u"id"_s}));
    // With no second variant to tell apart, the chat title drops the region: "es-es" is "Español"
    // here but "Español (España)" as an interface name. Positions 2, 3 and 12 are "es-es", "pt-pt"
    // and "zh-cn" in the list above.
    EXPECT_EQ(chatTitles.at(2), QStringLiteral("Español"));
    EXPECT_EQ(chatTitles.at(3), QStringLiteral("Português"));
    EXPECT_EQ(chatTitles.at(12), QStringLiteral("中文"));
}

} // namespace
