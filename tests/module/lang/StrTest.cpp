/*
 * Checks how texts are looked up, filled and put into the plural, using small bundles held in the
 * shared string store. The fixture resets the module state, fills the store and then selects a
 * language, which sets the launch language and the locale chain together. Plain lookups walk that
 * chain, while a plural rule reads its own language's text and may then turn to the English rule
 * on the English text. A text found nowhere comes back as its key.
 */
#include "module/lang/Str.h"

#include "module/core/ModuleState.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/StringStore.h"

#include <cmath>

#include <QLocale>

#include <gtest/gtest.h>

using namespace lumo;

using lumo::LumoPreloader;
using lumo::Str;
using lumo::StringStore;
using namespace Qt::StringLiterals;

namespace {

// Each language's word "w" names its variants by position, so a row says which one the rule
// picked. The phrases and edge-case words cover the fallbacks.
void fillStore()
{
    StringStore& s = StringStore::instance();
    // The store is a singleton, so bundles left by another test would otherwise mix with these.
    s.reset();
    s.addBundle(u"en"_s, StringStore::BASE,
                QJsonObject{{u"w"_s, u"en1|en2"_s},
                            {u"greet"_s, u"Hi {0}, {1}"_s},
                            {u"empty"_s, u""_s},
                            {u"only_en"_s, u"fallback"_s},
                            {u"head"_s, u"%username% sent you a gift"_s},
                            {u"sale"_s, u"50% off"_s},
                            {u"bare"_s, u"username"_s},
                            {u"gifts_count_p"_s, u"{0} %gifts%"_s},
                            {u"gifts"_s, u"gift|gifts"_s},
                            {u"two_words"_s, u"%a% and %b%"_s},
                            {u"no_piece"_s, u"{0} likes"_s},
                            {u"one_form"_s, u"sheep"_s},
                            {u"ru_two"_s, u"day|days"_s}});
    // "ru_two" has two variants where the Russian rule knows three, which forces the fallback for
    // counts that need the third.
    s.addBundle(u"ru"_s, StringStore::BASE,
                QJsonObject{{u"w"_s, u"ru1|ru2|ru3"_s},
                            {u"gifts_count_p"_s, u"{0} %gifts%"_s},
                            {u"gifts"_s, u"подарок|подарка|подарков"_s},
                            {u"ru_two"_s, u"день|дня"_s}});
    s.addBundle(u"ar"_s, StringStore::BASE, QJsonObject{{u"w"_s, u"ar1|ar2|ar3|ar4|ar5|ar6"_s}});
    s.addBundle(u"fr"_s, StringStore::BASE, QJsonObject{{u"w"_s, u"fr1|fr2"_s}});
    s.addBundle(u"de"_s, StringStore::BASE, QJsonObject{{u"w"_s, u"de1|de2"_s}});
    s.addBundle(u"tr"_s, StringStore::BASE, QJsonObject{{u"w"_s, u"tr1|tr2"_s}});
    // The separator is part of the expected result: Korean text is taken whole and not split.
    s.addBundle(u"ko"_s, StringStore::BASE, QJsonObject{{u"w"_s, u"ko|whole"_s}});
    s.addBundle(u"ja"_s, StringStore::BASE, QJsonObject{{u"w"_s, u"ja"_s}});
    // Spanish has variants of its own here, yet the plural rows expect the English ones. This is
    // what shows that its text is passed over.
    s.addBundle(u"es"_s, StringStore::BASE, QJsonObject{{u"w"_s, u"es1|es2"_s}});
}

class StrFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetModuleState();
        fillStore();
        StringStore::instance().setLocaleChain({u"en"_s});
    }
    void TearDown() override { resetModuleState(); }
    // Sets both values because one without the other would leave the plural rule and the plain
    // lookups on different languages. The chain comes from the preloader's own `chainFor`, as in a
    // real launch.
    static void useLanguage(const QString& lang)
    {
        LumoPreloader::setDFLT_LANG(lang);
        StringStore::instance().setLocaleChain(LumoPreloader::chainFor(lang));
    }
};

struct PluralCase {
    const char* lang;
    // Signed, since negative counts are covered too.
    qint32 n;
    const char* form;
};

void PrintTo(const PluralCase& c, std::ostream* os)
{
    *os << c.lang << " " << c.n;
}

class PluralRule : public StrFixture, public ::testing::WithParamInterface<PluralCase> {};

TEST_P(PluralRule, PicksTheLanguagesVariant)
{
    useLanguage(QString::fromUtf8(GetParam().lang));
    EXPECT_EQ(Str::getPluralForm(u"w"_s, GetParam().n), QString::fromUtf8(GetParam().form));
}

// Expands each group of counts into one row per count, so a failure names the exact language and
// number.
std::vector<PluralCase> pluralCases()
{
    std::vector<PluralCase> rows;
    const auto add = [&](const char* lang, std::initializer_list<qint32> counts, const char* form) {
        for (qint32 n : counts)
            rows.push_back({lang, n, form});
    };
    // The last digit decides, except after 11: 21 and 101 take the first variant, 11 and 111 the
    // third.
    add("ru", {1, 21, 101, 1001}, "ru1");
    add("ru", {2, 3, 4, 22, 104}, "ru2");
    // 12 and 14 end like 2 and 4 but belong here, as does 112. Zero and negative counts also take
    // the third variant.
    add("ru", {0, 5, 11, 12, 14, 15, 111, 112, -1, -2}, "ru3");
    add("ar", {0}, "ar1");
    add("ar", {1}, "ar2");
    add("ar", {2}, "ar3");
    // From here the last two digits decide: 103 counts as 3, and 111 in the next row counts as 11.
    add("ar", {3, 10, 103}, "ar4");
    add("ar", {11, 99, 111}, "ar5");
    // 100, 101 and 102 leave 0, 1 and 2, but they do not share the variants of the plain 0, 1 and
    // 2. Negative counts land here as well.
    add("ar", {100, 101, 102, -1, -5}, "ar6");
    // French keeps the variants the other way round: counts above 1 take the first, and 1, 0 and
    // negative counts the second.
    add("fr", {2, 100}, "fr1");
    add("fr", {0, 1, -3}, "fr2");
    add("en", {1}, "en1");
    // Only exactly 1 is singular in English, so -1 takes the second variant.
    add("en", {0, 2, -1}, "en2");
    add("de", {1}, "de1");
    add("de", {0, 7}, "de2");
    add("tr", {1}, "tr1");
    add("tr", {3}, "tr2");
    add("ko", {1, 5}, "ko|whole");
    add("ja", {3}, "ja");
    // Languages without a rule of their own use the English rule on the English texts.
    for (const char* lang : {"es", "pt", "it", "th", "zh", "id"}) {
        add(lang, {1}, "en1");
        add(lang, {5}, "en2");
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Languages, PluralRule, ::testing::ValuesIn(pluralCases()),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so -1 in
                             // Russian becomes "ru_minus1".
                             const qint32 n = info.param.n;
                             return std::string(info.param.lang) + "_" +
                                    (n < 0 ? "minus" + std::to_string(-n) : std::to_string(n));
                         });

TEST_F(StrFixture, PluralFallbacks)
{
    useLanguage(u"ru"_s);
    // Two Russian variants and a count of 5: the English rule on the English text.
    EXPECT_EQ(Str::getPluralForm(u"ru_two"_s, 5), u"days"_s);
    // The second variant exists, so the Russian text is kept. Falling back depends on the variant
    // needed and not on how many the text has.
    EXPECT_EQ(Str::getPluralForm(u"ru_two"_s, 2), u"дня"_s);
    // The rule reads its own language only, not the chain.
    EXPECT_EQ(Str::getPluralForm(u"only_en"_s, 5), u"only_en"_s);
    EXPECT_EQ(Str::getPluralForm(u"nothing"_s, 5), u"nothing"_s);

    useLanguage(u"ko"_s);
    EXPECT_EQ(Str::getPluralForm(u"gifts"_s, 5), u"gifts"_s);
    EXPECT_EQ(Str::getPluralForm(u"nothing"_s, 5), u"nothing"_s);

    useLanguage(u"en"_s);
    // Neither text has the second variant: the last one there is.
    EXPECT_EQ(Str::getPluralForm(u"one_form"_s, 3), u"sheep"_s);
}

// The count replaces {0}, and the word between the percent signs is the key of a second plural
// lookup: "{0} %gifts%" with 5 gives "5" and the third variant of "gifts". For "%a% and %b%" that
// key is "a% and %b", which has no text and so comes back as itself, without the outer signs.
TEST_F(StrFixture, PluralPhraseFillsCountAndForm)
{
    useLanguage(u"ru"_s);
    EXPECT_EQ(Str::getPluralPhrase(u"gifts_count_p"_s, 5), u"5 подарков"_s);
    EXPECT_EQ(Str::getPluralPhrase(u"gifts_count_p"_s, 22), u"22 подарка"_s);
    // The count is written without digit grouping.
    EXPECT_EQ(Str::getPluralPhrase(u"gifts_count_p"_s, 10000), u"10000 подарков"_s);
    useLanguage(u"es"_s);
    // Spanish has no such phrase, so both the phrase and the word come from English.
    EXPECT_EQ(Str::getPluralPhrase(u"gifts_count_p"_s, 1), u"1 gift"_s);
    // Fewer than two "%": only {0} changes.
    EXPECT_EQ(Str::getPluralPhrase(u"no_piece"_s, 3), u"3 likes"_s);
    // A lone percent sign marks no word, and there is no {0} to fill, so the text stays as it is.
    EXPECT_EQ(Str::getPluralPhrase(u"sale"_s, 3), u"50% off"_s);
    EXPECT_EQ(Str::getPluralPhrase(u"missing_phrase"_s, 3), u"missing_phrase"_s);
    // The word runs from the first "%" to the last.
    EXPECT_EQ(Str::getPluralPhrase(u"two_words"_s, 3), u"a% and %b"_s);
}

TEST_F(StrFixture, GetBaseSubstitutesAndFallsBackToTheKey)
{
    useLanguage(u"ru"_s);
    // Only English has "greet", so it is reached through the chain ru, en.
    EXPECT_EQ(Str::getBase(u"greet"_s, u"Ann"_s, 3), u"Hi Ann, 3"_s);
    // A placeholder without an argument stays visible.
    EXPECT_EQ(Str::getBase(u"greet"_s, u"Ann"_s), u"Hi Ann, {1}"_s);
    // A list fills a single placeholder, its items joined by commas.
    EXPECT_EQ(Str::getBase(u"greet"_s, QStringList{u"a"_s, u"b"_s}, 1.5), u"Hi a,b, 1.5"_s);
    EXPECT_EQ(Str::getBase(u"greet"_s, QVariantList{u"one"_s}, true), u"Hi one, true"_s);
    // An empty text counts as missing, so the key is shown.
    EXPECT_EQ(Str::getBase(u"empty"_s), u"empty"_s);
    EXPECT_EQ(Str::getBase(u"missing"_s, 1), u"missing"_s);
    // `getBase` does not choose a variant; the separators stay in.
    EXPECT_EQ(Str::getBase(u"gifts"_s), u"подарок|подарка|подарков"_s);
}

struct ParsedCase {
    const char* name;
    const char* key;
    // Keyed by the piece of text to replace. The variant types matter, because zero, false, NaN
    // and the empty string count as no value.
    QVariantMap values;
    const char* expected;
};

void PrintTo(const ParsedCase& c, std::ostream* os)
{
    *os << c.name;
}

class Parsed : public StrFixture, public ::testing::WithParamInterface<ParsedCase> {};

TEST_P(Parsed, ReplacesNamedPieces)
{
    EXPECT_EQ(Str::getParsed(QString::fromUtf8(GetParam().key), GetParam().values),
              QString::fromUtf8(GetParam().expected));
}

// The text behaves as if cut at each percent sign, with each piece looked up in the values and the
// signs dropped. "50% off" gives "50" and " off", hence "50 off". The text "username" has no signs
// but is still a piece, so it becomes "Bob". An unknown key stands in for its text and is then
// looked up the same way, which turns "nokey" into "x".
INSTANTIATE_TEST_SUITE_P(
    Texts, Parsed,
    ::testing::Values(
        ParsedCase{"named", "head", {{u"username"_s, u"Ann"_s}}, "Ann sent you a gift"},
        ParsedCase{
            "empty_value_keeps_name", "head", {{u"username"_s, u""_s}}, "username sent you a gift"},
        ParsedCase{"zero_keeps_name", "head", {{u"username"_s, 0}}, "username sent you a gift"},
        ParsedCase{
            "nan_keeps_name", "head", {{u"username"_s, std::nan("")}}, "username sent you a gift"},
        ParsedCase{
            "false_keeps_name", "head", {{u"username"_s, false}}, "username sent you a gift"},
        ParsedCase{"missing_value_keeps_name", "head", {}, "username sent you a gift"},
        ParsedCase{"single_percent_lost", "sale", {}, "50 off"},
        ParsedCase{"every_piece_is_looked_up", "bare", {{u"username"_s, u"Bob"_s}}, "Bob"},
        ParsedCase{"number_value", "head", {{u"username"_s, 7}}, "7 sent you a gift"},
        ParsedCase{"missing_key", "nokey", {{u"nokey"_s, u"x"_s}}, "x"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
