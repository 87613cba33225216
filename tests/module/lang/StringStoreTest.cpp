/*
 * Checks the string store: lookup by locale and bundle, JSON values read as text, merging, and the
 * filling of numbered placeholders. A lookup goes through the locale chain unless a locale is
 * named, then fills in the parameters. The store is one shared instance, so the fixture empties it
 * and sets bundles and chain anew for each test. The substitution tests need none of that, because
 * they call a static function on plain text.
 */
#include "module/lang/StringStore.h"

#include <QJsonArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace lumo;

using lumo::StringStore;
using namespace Qt::StringLiterals;

namespace {

class Store : public ::testing::Test {
protected:
    void SetUp() override
    {
        store.reset();
        // "hello" exists in both languages and "only_ru" and "only_en" in one each, so a result
        // shows which locale answered.
        store.addBundle(u"ru"_s, StringStore::BASE,
                        QJsonObject{{u"hello"_s, u"привет {0}"_s}, {u"only_ru"_s, u"да"_s}});
        store.addBundle(u"en"_s, StringStore::BASE,
                        QJsonObject{{u"hello"_s, u"hello {0}"_s},
                                    {u"only_en"_s, u"yes"_s},
                                    {u"count"_s, 5},
                                    {u"flag"_s, true},
                                    {u"set_top"_s, QJsonObject{{u"color"_s, u"#ff0000"_s}}},
                                    {u"list"_s, QJsonArray{1, 2}}});
        // Russian is searched first, then English.
        store.setLocaleChain({u"ru"_s, u"en"_s});
    }
    StringStore& store = StringStore::instance();
};

TEST_F(Store, LookupWalksTheChainOrStaysInTheGivenLocale)
{
    EXPECT_EQ(store.getString(StringStore::BASE, u"hello"_s, {u"Ann"_s}), u"привет Ann"_s);
    EXPECT_EQ(store.getString(StringStore::BASE, u"only_en"_s), u"yes"_s);
    // A named locale replaces the chain: "hello" comes from English although Russian would win,
    // and "only_ru" below is not found at all.
    EXPECT_EQ(store.getString(StringStore::BASE, u"hello"_s, {u"Ann"_s}, u"en"_s), u"hello Ann"_s);
    EXPECT_EQ(store.getString(StringStore::BASE, u"only_ru"_s, {}, u"en"_s), std::nullopt);
    EXPECT_EQ(store.getString(StringStore::BASE, u"missing"_s), std::nullopt);
    // Each bundle is separate, so a key of BASE is unknown in COUNTRIES. A missing text gives
    // nullopt, and here the store does not put the key in its place.
    EXPECT_EQ(store.getString(StringStore::COUNTRIES, u"hello"_s), std::nullopt);
    EXPECT_EQ(store.getString(StringStore::BASE, u"hello"_s, {}, u"de"_s), std::nullopt);
}

TEST_F(Store, ValuesKeepTheirJsonTypeAndReadAsText)
{
    EXPECT_EQ(store.getObject(StringStore::BASE, u"set_top"_s).toObject().value(u"color"_s),
              u"#ff0000"_s);
    EXPECT_TRUE(store.getObject(StringStore::BASE, u"list"_s).isArray());
    // A missing key gives undefined, which is distinct from a JSON null.
    EXPECT_TRUE(store.getObject(StringStore::BASE, u"nothing"_s).isUndefined());
    EXPECT_EQ(store.getString(StringStore::BASE, u"count"_s), u"5"_s);
    EXPECT_EQ(store.getString(StringStore::BASE, u"flag"_s), u"true"_s);
    // Objects and arrays read as compact JSON, without spaces or line breaks.
    EXPECT_EQ(store.getString(StringStore::BASE, u"set_top"_s), u"{\"color\":\"#ff0000\"}"_s);
    EXPECT_EQ(store.getString(StringStore::BASE, u"list"_s), u"[1,2]"_s);
}

TEST_F(Store, MergeReplacesGivenKeysKeepsOthersAndNotifies)
{
    QSignalSpy changed(&store, &StringStore::changed);
    store.merge(u"en"_s, StringStore::BASE,
                QJsonObject{{u"only_en"_s, u"sure"_s}, {u"new"_s, u"n"_s}});
    // Two keys were merged in one call, and the signal comes once for the call, not once per key.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(store.getString(StringStore::BASE, u"only_en"_s), u"sure"_s);
    EXPECT_EQ(store.getString(StringStore::BASE, u"new"_s), u"n"_s);
    // "hello" was not in the merged object and keeps its text. Without parameters its placeholder
    // stays too.
    EXPECT_EQ(store.getString(StringStore::BASE, u"hello"_s, {}, u"en"_s), u"hello {0}"_s);
    // The fixture adds no CORE bundle, so this text is supplied by the store itself.
    EXPECT_EQ(store.getString(StringStore::CORE, u"truncationIndicator"_s, {}, u"en"_s),
              u"\u2026"_s);

    // Merging into an unknown locale creates its bundle, and a CORE bundle comes with it.
    store.merge(u"de"_s, StringStore::BASE, QJsonObject{{u"a"_s, u"b"_s}});
    EXPECT_TRUE(store.hasBundle(u"de"_s, StringStore::BASE));
    EXPECT_TRUE(store.hasBundle(u"de"_s, StringStore::CORE));
}

struct SubstCase {
    const char* name;
    const char* text;
    QStringList params;
    const char* expected;
};

void PrintTo(const SubstCase& c, std::ostream* os)
{
    *os << c.name;
}

class Substitute : public ::testing::TestWithParam<SubstCase> {};

TEST_P(Substitute, ReplacesNumberedPlaceholders)
{
    EXPECT_EQ(StringStore::substitute(QString::fromUtf8(GetParam().text), GetParam().params),
              QString::fromUtf8(GetParam().expected));
}

// Parameters go in by one pass over the original text. With the values "{1}" and "b", "{0} {1}"
// gives "{1} b": the inserted "{1}" is not filled again. "{10}" is read as index 10 and takes the
// eleventh parameter, while "{00}" is no index and stays. Unmatched or empty braces are copied as
// they stand.
INSTANTIATE_TEST_SUITE_P(
    Texts, Substitute,
    ::testing::Values(
        SubstCase{"every_occurrence", "{0}+{0}={1}", {u"a"_s, u"b"_s}, "a+a=b"},
        SubstCase{"fewer_params_keep_placeholders", "{0} {1} {2}", {u"x"_s}, "x {1} {2}"},
        SubstCase{"no_params", "{0}", {}, "{0}"},
        SubstCase{"inserted_text_not_rescanned", "{0} {1}", {u"{1}"_s, u"b"_s}, "{1} b"},
        SubstCase{"two_digit_index",
                  "{10}",
                  {u"0"_s, u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s, u"9"_s,
                   u"ten"_s},
                  "ten"},
        SubstCase{"leading_zero_is_not_an_index", "{00}", {u"x"_s}, "{00}"},
        SubstCase{"broken_braces", "{0 {x} {} 0}", {u"x"_s}, "{0 {x} {} 0}"},
        SubstCase{"trailing_brace", "end {", {u"x"_s}, "end {"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
