/*
 * Checks the fixture language files in two ways. The first test reads them from disk and compares
 * their structure, with English as the reference set of keys. The parameterised test serves the
 * same files from a local HTTPS server, loads them through JSONSimpleResourceLoader and looks at
 * the phrases that come out of Str and StringStore. The load is asynchronous, so the replies have
 * to be registered and the completion spy attached before it starts.
 */
#include "LocalHttpsServer.h"
#include "NetworkForTest.h"
#include "module/core/ModuleState.h"
#include "module/lang/JSONSimpleResourceLoader.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/Str.h"
#include "module/lang/StringStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace lumo;

using lumo::JSONSimpleResourceLoader;
using lumo::LumoPreloader;
using lumo::Str;
using lumo::StringStore;
using lumo::test::LocalHttpsServer;
using lumo::test::ScopedNetwork;
using namespace Qt::StringLiterals;

namespace {

// The macro must expand to a string literal, because it is joined to the "/" at compile time.
QString fixturePath(const QString& rel)
{
    return QStringLiteral(ZB_STANDIN_FIXTURES "/") + rel;
}

// Uses EXPECT because the ASSERT macros can't be used in a function that returns a value. A file
// that can't be opened is reported here and the test carries on with empty bytes.
QByteArray readFixture(const QString& rel)
{
    QFile f(fixturePath(rel));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << rel.toStdString();
    return f.readAll();
}

QJsonObject bundle(const QString& rel)
{
    const auto parsed = JSONSimpleResourceLoader::parseBundle(readFixture(rel));
    EXPECT_TRUE(parsed) << rel.toStdString();
    // A bundle that fails to parse has already been reported, and the empty object lets the
    // remaining checks run without touching an empty optional.
    return parsed.value_or(QJsonObject());
}

// Variants each plural rule reads from its language's texts.
int variantsFor(const QString& lang)
{
    return lang == u"ru" ? 3 : lang == u"ar" ? 6 : 2;
}

TEST(FixtureBundles, AreFlatTextBundlesWithEveryTranslatedKeyInEnglish)
{
    const QJsonObject en = bundle(u"locale/en.json"_s);
    for (const QString& key :
         {u"lumo_settings_and_inst_47"_s, u"lumo_settings_android_min_shower_gen"_s,
          u"lumo_settings_soft_informer"_s, u"rules_settings_json_structured"_s})
        EXPECT_TRUE(en.value(key).isString()) << key.toStdString();
    EXPECT_TRUE(en.value(u"lumo_settings_android_min_shower_gen"_s).toString().toInt() <= 47);

    // Each language may leave out keys that English has, but may not add any: a key found only in
    // a translation would have no English text to fall back on.
    for (const QString& lang : {u"en"_s, u"ru"_s, u"ar"_s}) {
        const QJsonObject b = bundle(u"locale/"_s + lang + u".json"_s);
        EXPECT_GT(b.size(), 30) << lang.toStdString();
        for (auto it = b.begin(); it != b.end(); ++it) {
            EXPECT_TRUE(it.value().isString())
                << lang.toStdString() << " " << it.key().toStdString();
            EXPECT_TRUE(en.contains(it.key()))
                << lang.toStdString() << " " << it.key().toStdString();
        }
        // Plural texts hold their variants separated by "|", so a Russian entry must split into 3
        // parts and an Arabic one into 6.
        for (const QString& word : {u"viewers"_s, u"plural_like"_s, u"gifts"_s})
            EXPECT_EQ(b.value(word).toString().split(u'|').size(), variantsFor(lang))
                << lang.toStdString() << " " << word.toStdString();

        const QJsonObject countries = bundle(u"countries/"_s + lang + u".json"_s);
        // QJsonObject returns its keys sorted, so the order of entries in the files doesn't matter
        // here.
        EXPECT_EQ(countries.keys(), bundle(u"countries/en.json"_s).keys()) << lang.toStdString();
    }
}

class ServedFixtures
    : public ::testing::TestWithParam<std::tuple<const char*, qint32, const char*>> {
protected:
    void SetUp() override
    {
        resetModuleState();
        for (const QString& lang : {u"en"_s, u"ru"_s, u"ar"_s}) {
            // The path starts with the same "10105" that the loader is constructed with. The
            // server matches paths without their query, so one reply serves whatever query the
            // loader adds.
            server.reply(u"/10105/"_s + lang + u".json"_s,
                         readFixture(u"locale/"_s + lang + u".json"_s));
            server.reply(u"/countries/"_s + lang + u".json"_s,
                         readFixture(u"countries/"_s + lang + u".json"_s));
        }
        loader.setHost(server.host());
    }
    void TearDown() override { resetModuleState(); }
    // A client that ends with the test, while the application still runs.
    ScopedNetwork network;
    LocalHttpsServer server;
    JSONSimpleResourceLoader loader{u"10105"_s};
};

TEST_P(ServedFixtures, GiveThePluralPhraseOfTheLanguage)
{
    const auto [lang, n, expected] = GetParam();
    const QString l = QString::fromUtf8(lang);
    LumoPreloader::setDFLT_LANG(l);
    QSignalSpy done(&loader, &JSONSimpleResourceLoader::resourceLoadCompleted);
    loader.load(LumoPreloader::chainFor(l));
    // The replies arrive only while the event loop runs, so completion can't slip by between
    // load() and this wait.
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(Str::getPluralPhrase(u"gifts_count_p"_s, n), QString::fromUtf8(expected));
    // Settings travel in the English file whatever the language.
    EXPECT_EQ(StringStore::instance().getString(StringStore::BASE, u"lumo_settings_and_inst_47"_s,
                                                {}, u"en"_s),
              u"nolt"_s);
}

// The Russian rows pick numbers that need different forms: 21 takes the singular, 3 the form for
// few and 11 the form for many, although 21 and 11 both end in 1. Arabic has a form of its own for
// 2.
INSTANTIATE_TEST_SUITE_P(
    Languages, ServedFixtures,
    ::testing::Values(std::make_tuple("en", 1, "1 gift"), std::make_tuple("en", 5, "5 gifts"),
                      std::make_tuple("ru", 21, "21 подарок"),
                      std::make_tuple("ru", 3, "3 подарка"),
                      std::make_tuple("ru", 11, "11 подарков"),
                      std::make_tuple("ar", 2, "2 هديتان"), std::make_tuple("ar", 7, "7 هدايا"),
                      std::make_tuple("ar", 50, "50 هدية")),
    [](const auto& info) {
        // Gives names such as "ru_21". They have to be unique within the suite, so a language and
        // number pair can appear only once.
        return std::string(std::get<0>(info.param)) + "_" + std::to_string(std::get<1>(info.param));
    });

} // namespace
