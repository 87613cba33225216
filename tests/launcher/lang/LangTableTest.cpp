/*
 * Checks the launcher's language table and the mapping of system locale codes onto the codes the
 * app knows. Fixed expectations pin the mapping and some table entries. A second pass then
 * compares the launcher's table and mapping with those of the module, entry by entry and code by
 * code.
 */
#include "launcher/lang/LangTable.h"

#include "module/lang/Langs.h"

#include <gtest/gtest.h>

using namespace lumo;

using zb::launcher::LangTable;
using namespace Qt::StringLiterals;

namespace {

struct Case {
    const char* name;
    const char* input;
    const char* expected;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.input;
}

class LauncherCorrectLang : public ::testing::TestWithParam<Case> {};

TEST_P(LauncherCorrectLang, MapsOntoAnAppCode)
{
    EXPECT_EQ(LangTable::correctLang(QString::fromUtf8(GetParam().input)),
              QString::fromUtf8(GetParam().expected));
}

// Case and separator do not matter: "EN-gb" gives "en". The region can decide, as "es_ES" gives
// "es-es" but "es_MX" plain "es". Bare "pt" and "zh", and the three-part "zh_Hant_TW", fall back
// to "en".
INSTANTIATE_TEST_SUITE_P(
    Codes, LauncherCorrectLang,
    ::testing::Values(Case{"en_US", "en_US", "en"}, Case{"EN_gb", "EN-gb", "en"},
                      Case{"es_ES", "es_ES", "es-es"}, Case{"es_MX", "es_MX", "es"},
                      Case{"pt_PT", "pt_PT", "pt-pt"}, Case{"pt_BR", "pt_BR", "pt-br"},
                      Case{"bare_pt", "pt", "en"}, Case{"zh_CN", "zh_CN", "zh-cn"},
                      Case{"zh_HK", "zh_HK", "zh-tw"}, Case{"bare_zh", "zh", "en"},
                      Case{"zh_Hant_TW", "zh_Hant_TW", "en"}, Case{"uk_UA", "uk_UA", "ru"},
                      Case{"be_BY", "be_BY", "ru"}, Case{"kk_KZ", "kk_KZ", "ru"},
                      Case{"az", "az", "ru"}, Case{"tg", "tg", "ru"}, Case{"tk", "tk", "ru"},
                      Case{"uz_UZ", "uz_UZ", "ru"}, Case{"ar_EG", "ar_EG", "ar"},
                      Case{"empty", "", "en"}, Case{"unknown", "nb-NO", "en"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LangTable, HoldsTheSameLanguagesAsTheModule)
{
    ASSERT_EQ(LangTable::langs().size(), 17);
    EXPECT_EQ(LangTable::chats().size(), 14);
    // Positions are pinned along with contents, so inserting or reordering a language shows up
    // here.
    EXPECT_EQ(LangTable::langs().at(8).id, u"ar"_s);
    EXPECT_EQ(LangTable::langs().at(8).title, u"العربية"_s);
    EXPECT_EQ(LangTable::chats().at(12).title, u"中文"_s);
    EXPECT_FALSE(LangTable::map().contains(LangTable::zh_HK));
}

// The two programs share no classes, so each keeps a copy of the table; the copies must
// never drift apart.
TEST(LangTable, MatchesTheModuleCopy)
{
    using lumo::Langs;
    // The size check guards the indexing below. Being in a lambda, a failed ASSERT leaves only
    // this comparison and the remaining ones still run.
    const auto same = [](const auto& launcher, const auto& module) {
        ASSERT_EQ(launcher.size(), module.size());
        for (qsizetype i = 0; i < launcher.size(); ++i) {
            EXPECT_EQ(launcher.at(i).id, module.at(i).id) << i;
            EXPECT_EQ(launcher.at(i).title, module.at(i).title) << i;
        }
    };
    same(LangTable::langs(), Langs::langs());
    same(LangTable::chats(), Langs::chats());
    EXPECT_EQ(LangTable::map(), Langs::map());

    // The list mixes case, separators, bare languages and malformed codes such as "_", so the
    // fallback paths of both copies are compared too.
    for (const char* code :
         {"en",    "EN_us", "ru",      "es_ES",      "es-MX", "pt_pt", "pt-BR", "pt", "de_AT",
          "it",    "fr_CA", "tr",      "ar_AE",      "ko_KR", "ja",    "th_TH", "zh", "zh_CN",
          "zh_TW", "zh_HK", "zh-hk-x", "zh_Hant_TW", "id_ID", "az_AZ", "be",    "kk", "tg_TJ",
          "tk",    "uk_UA", "uz",      "nb_NO",      "",      "_",     "x_y_z"}) {
        const QString c = QString::fromLatin1(code);
        EXPECT_EQ(LangTable::correctLang(c), Langs::correctLang(c)) << code;
    }
}

} // namespace
