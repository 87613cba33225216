/*
 * Drives the preloader through a launch against a local HTTPS server and watches what it requests,
 * stores and signals. `initialize` picks language and direction and starts the loads, and
 * `complete` needs both the strings and `applicationInitialized`, in either order. The loader, the
 * string store, the settings and the language fields are shared static state, so the fixture
 * resets them before and after each test. A route has to be set before `initialize`, and the tests
 * run the event loop to let answers in.
 */
#include "LocalHttpsServer.h"
#include "NetworkForTest.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/lang/JSONSimpleResourceLoader.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/StringStore.h"

#include <optional>

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace lumo;

using lumo::JSONSimpleResourceLoader;
using lumo::LumoPreloader;
using lumo::StringStore;
using lumo::test::LocalHttpsServer;
using lumo::test::ScopedNetwork;
using namespace Qt::StringLiterals;

namespace {

// The members are built before `SetUp` runs, so the client is installed and the server already has
// its port when the host is read. They are destroyed in reverse order, which ends the server while
// the client still exists.
class Preloader : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetModuleState();
        // The port is ephemeral and the loader is static, so the host has to be set again for each
        // test.
        loader().setHost(server.host());
        for (const char* lang : {"en", "ru", "pt", "zh", "ar", "de"}) {
            const QString l = QString::fromLatin1(lang);
            // The text "k" holds the language code, for example {"k":"ru"}, so a lookup of "k"
            // shows which language's file answered it.
            server.reply(u"/10105/"_s + l + u".json"_s, R"({"k":")" + QByteArray(lang) + "\"}");
            server.reply(u"/countries/"_s + l + u".json"_s, "{}");
        }
    }
    void TearDown() override { resetModuleState(); }

    static JSONSimpleResourceLoader& loader() { return LumoPreloader::jsonResourceLoader(); }

    // Returns true at once when the strings are already in. Otherwise it runs the event loop until
    // the loader reports completion, and gives false after five seconds.
    static bool waitForStrings(LumoPreloader& p)
    {
        // Connected before the flag is read, so a completion delivered while `wait` runs the event
        // loop is counted.
        QSignalSpy done(&loader(), &JSONSimpleResourceLoader::resourceLoadCompleted);
        return p.stringsDone() || done.wait(5000);
    }

    // Keeps the string files in arrival order and leaves out the country files. The prefix
    // "/10105/" is seven characters, so "/10105/ru.json" becomes "ru.json".
    QStringList stringFiles() const
    {
        QStringList out;
        for (const QString& p : server.paths())
            if (p.startsWith(u"/10105/"))
                out << p.mid(7);
        return out;
    }

    // A client that ends with the test, while the application still runs.
    ScopedNetwork network;
    LocalHttpsServer server;
};

struct LangCase {
    const char* name;
    // An empty string is not the same as nullopt: "" with the system language "ru" gives English,
    // while nullopt lets the system language decide.
    std::optional<const char*> langParam; // nullopt: the launch parameters have no "lang"
    const char* system;
    const char* dfltLang;
    const char* direction;
    QStringList files; // string files in request order
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in
// failures instead of its raw bytes.
void PrintTo(const LangCase& c, std::ostream* os)
{
    *os << c.name;
}

class LanguageChoice : public Preloader, public ::testing::WithParamInterface<LangCase> {};

TEST_P(LanguageChoice, PicksLanguageDirectionAndFileOrder)
{
    const LangCase& c = GetParam();
    // Installed before `initialize`, which is where the language gets chosen. The lambda owns a
    // copy of the string.
    LumoPreloader::setSystemLanguageSource([s = QString::fromUtf8(c.system)] { return s; });
    QVariantMap params{{u"i"_s, u"nolt"_s}, {u"mode"_s, u"gp"_s}};
    if (c.langParam)
        params.insert(u"lang"_s, QString::fromUtf8(*c.langParam));

    Settings::protocol = u"http"_s; // the preloader puts it right
    LumoPreloader preloader;
    preloader.initialize(params);
    // Language and direction are checked before any wait: they are settled inside `initialize`,
    // without a file having arrived.
    EXPECT_EQ(LumoPreloader::DFLT_LANG(), QString::fromUtf8(c.dfltLang));
    EXPECT_EQ(LumoPreloader::direction(), QString::fromUtf8(c.direction));
    ASSERT_TRUE(waitForStrings(preloader));
    EXPECT_EQ(stringFiles(), c.files);
    EXPECT_EQ(StringStore::instance().localeChain(),
              LumoPreloader::chainFor(QString::fromUtf8(c.dfltLang)));
    // With the chain ru, en both files contain "k", so getting "ru" also proves that the chosen
    // language is searched before English.
    EXPECT_EQ(StringStore::instance().getString(StringStore::BASE, u"k"_s),
              QString::fromUtf8(c.dfltLang));
    EXPECT_EQ(Settings::protocol.get(), u"https"_s);
}

// English is requested first in each row, and a second file follows only when another language was
// chosen. "uk-UA" maps to "ru" even with "de" as the system language; "nb-NO" has no match, so
// English loads alone.
INSTANTIATE_TEST_SUITE_P(
    Launches, LanguageChoice,
    ::testing::Values(
        LangCase{
            "ukrainian_gets_russian", "uk-UA", "de", "ru", "ltr", {u"en.json"_s, u"ru.json"_s}},
        LangCase{"brazilian", "pt_BR", "", "pt", "ltr", {u"en.json"_s, u"pt.json"_s}},
        LangCase{"hong_kong", "zh-HK", "", "zh", "ltr", {u"en.json"_s, u"zh.json"_s}},
        LangCase{"arabic_right_to_left", "ar-EG", "", "ar", "rtl", {u"en.json"_s, u"ar.json"_s}},
        LangCase{"empty_param_wins_over_system", "", "ru", "en", "ltr", {u"en.json"_s}},
        LangCase{"unknown_language", "nb-NO", "", "en", "ltr", {u"en.json"_s}},
        LangCase{"system_language_without_param",
                 std::nullopt,
                 "de-DE",
                 "de",
                 "ltr",
                 {u"en.json"_s, u"de.json"_s}},
        LangCase{"nothing_at_all", std::nullopt, "", "en", "ltr", {u"en.json"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Preloader, EnglishAloneAsksForOneStringAndOneCountryFile)
{
    LumoPreloader preloader;
    preloader.initialize({{u"lang"_s, u""_s}});
    ASSERT_TRUE(waitForStrings(preloader));
    QStringList paths = server.paths();
    // Sorted because the order between the string file and the country file is not part of the
    // check. Comparing the whole list also proves that no file is requested twice.
    paths.sort();
    EXPECT_EQ(paths, (QStringList{u"/10105/en.json"_s, u"/countries/en.json"_s}));
}

TEST_F(Preloader, CompletesOnlyWhenStringsArriveAfterInitialisation)
{
    LumoPreloader preloader;
    QSignalSpy complete(&preloader, &LumoPreloader::complete);
    // Holding the reply keeps the strings outstanding after `applicationInitialized`, so the test
    // can look at the state in between.
    server.hold(u"/10105/en.json"_s, R"({"k":"en"})");
    preloader.initialize({{u"lang"_s, u"en"_s}});
    preloader.applicationInitialized();
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(complete.count(), 0);
    EXPECT_TRUE(preloader.initDone());
    server.release(u"/10105/en.json"_s);
    ASSERT_TRUE(complete.wait(5000));
    EXPECT_EQ(complete.count(), 1);
}

TEST_F(Preloader, CompletesOnlyWhenInitialisationEndsAfterStrings)
{
    LumoPreloader preloader;
    QSignalSpy complete(&preloader, &LumoPreloader::complete);
    preloader.initialize({{u"lang"_s, u"ru"_s}});
    ASSERT_TRUE(waitForStrings(preloader));
    EXPECT_EQ(complete.count(), 0);
    preloader.applicationInitialized();
    // No event loop runs between the call and this check, so `complete` has to be emitted from
    // within `applicationInitialized`. The repeated call below must not emit it again.
    EXPECT_EQ(complete.count(), 1);
    preloader.applicationInitialized();
    EXPECT_EQ(complete.count(), 1);
}

TEST_F(Preloader, ALaterLoadNoLongerReachesThePreloader)
{
    LumoPreloader preloader;
    QSignalSpy complete(&preloader, &LumoPreloader::complete);
    preloader.initialize({{u"lang"_s, u"ru"_s}});
    ASSERT_TRUE(waitForStrings(preloader));
    preloader.applicationInitialized();
    ASSERT_EQ(complete.count(), 1);

    // Created after the first load has finished, so it reports the second load only. The loader is
    // shared, and a preloader still listening to it would emit `complete` a second time.
    QSignalSpy done(&loader(), &JSONSimpleResourceLoader::resourceLoadCompleted);
    loader().load({u"de"_s, u"en"_s});
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(complete.count(), 1);
}

TEST_F(Preloader, InvalidStringFilesStillLetTheApplicationStart)
{
    // Both kinds of failure in one launch: a body that does not parse and a 404. Neither may hold
    // back `complete`, and the locale chain is still set although no text was stored.
    server.reply(u"/10105/en.json"_s, "{not json");
    server.reply(u"/10105/ar.json"_s, "", 404);
    LumoPreloader preloader;
    QSignalSpy complete(&preloader, &LumoPreloader::complete);
    preloader.initialize({{u"lang"_s, u"ar"_s}});
    preloader.applicationInitialized();
    // The count is read first because `wait` needs a new emission and would time out if the signal
    // had already come.
    ASSERT_TRUE(complete.count() == 1 || complete.wait(5000));
    EXPECT_EQ(StringStore::instance().localeChain(), (QStringList{u"ar"_s, u"en"_s}));
    EXPECT_EQ(StringStore::instance().getString(StringStore::BASE, u"k"_s), std::nullopt);
}

TEST_F(Preloader, FieldChangesAreAnnouncedOnlyOnARealChange)
{
    QSignalSpy lang(&LumoPreloader::fields(), &lumo::PreloaderFields::dfltLangChanged);
    QSignalSpy dir(&LumoPreloader::fields(), &lumo::PreloaderFields::directionChanged);
    // The reset in `SetUp` leaves "en" and "ltr", so setting these same values must stay silent.
    LumoPreloader::setDFLT_LANG(u"en"_s);
    LumoPreloader::setDirection(u"ltr"_s);
    EXPECT_EQ(lang.count(), 0);
    EXPECT_EQ(dir.count(), 0);
    LumoPreloader::setDFLT_LANG(u"ar"_s);
    LumoPreloader::setDirection(u"rtl"_s);
    ASSERT_EQ(lang.count(), 1);
    // The signal carries the old value first, then the new one.
    EXPECT_EQ(lang.at(0).at(0).toString(), u"en"_s);
    EXPECT_EQ(lang.at(0).at(1).toString(), u"ar"_s);
    EXPECT_EQ(LumoPreloader::fields().property("direction").toString(), u"rtl"_s);
}

} // namespace
