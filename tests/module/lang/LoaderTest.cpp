/*
 * Drives JSONSimpleResourceLoader against a local HTTPS server and checks what reaches
 * StringStore. A load fetches the string files one after another, starting from the end of the
 * chain, and announces completion when the last has succeeded or failed. Country files are fetched
 * alongside and merge whenever they arrive, so tests that need them wait for the store's changed
 * signal instead. The loader, the server and the test share one event loop, and nothing moves
 * between them until a wait runs it.
 */
#include "FixedRandom.h"
#include "LocalHttpsServer.h"
#include "ManualClock.h"
#include "NetworkForTest.h"
#include "module/core/ModuleState.h"
#include "module/lang/JSONSimpleResourceLoader.h"
#include "module/lang/StringStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace lumo;

using lumo::JSONSimpleResourceLoader;
using lumo::StringStore;
using lumo::test::LocalHttpsServer;
using lumo::test::ScopedNetwork;
using namespace Qt::StringLiterals;

namespace {

// Keeps the order of arrival, because the tests assert which language is asked for first.
QStringList stringFiles(const QStringList& requests)
{
    QStringList out;
    for (const QString& r : requests)
        if (r.startsWith(u"/10105/"))
            out << r;
    return out;
}

// Sorted because country files are not awaited, so their order of arrival is not part of what is
// tested.
QStringList countryFiles(const QStringList& paths)
{
    QStringList out;
    for (const QString& p : paths)
        if (p.startsWith(u"/countries/"))
            out << p;
    out.sort();
    return out;
}

class Loader : public ::testing::Test {
protected:
    // The store is a singleton, so it is reset first to keep bundles of an earlier test out. Tests
    // replace single replies afterwards; for a given path the last one registered counts.
    void SetUp() override
    {
        resetModuleState();
        loader.setHost(server.host());
        server.reply(u"/10105/en.json"_s, R"({"hello":"hello","only_en":"yes"})");
        server.reply(u"/10105/ru.json"_s, R"({"hello":"привет"})");
        server.reply(u"/countries/en.json"_s, R"({"RU":"Russia"})");
        server.reply(u"/countries/ru.json"_s, R"({"RU":"Россия"})");
    }

    // Loads and runs the loop until completion; false when it never came.
    bool loadAndWait(const QStringList& chain, int ms = 5000)
    {
        // The spy must exist before load(), since an empty chain completes inside that call. For
        // the same reason the count is looked at before waiting: wait() reports only a signal that
        // comes after it starts.
        QSignalSpy done(&loader, &JSONSimpleResourceLoader::resourceLoadCompleted);
        loader.load(chain);
        return done.count() == 1 || done.wait(ms);
    }

    // Without a locale the current chain is searched; with one, the text can be read even if that
    // language has left the chain.
    static std::optional<QString> base(const QString& key, const QString& locale = {})
    {
        return StringStore::instance().getString(StringStore::BASE, key, {}, locale);
    }

    // A client that ends with the test, while the application still runs.
    ScopedNetwork network;
    // The values are handed out in order, so the first string file is asked for with v=0.25 and
    // the second with v=0.5.
    zb::test::FixedRandom random{{0.25, 0.5}};
    LocalHttpsServer server;
    JSONSimpleResourceLoader loader{u"10105"_s};
};

TEST_F(Loader, FetchesEnglishFirstWithAFreshQueryAndSetsTheChainAtTheEnd)
{
    QSignalSpy started(&loader, &JSONSimpleResourceLoader::resourceLoadStarted);
    ASSERT_TRUE(loadAndWait({u"ru"_s, u"en"_s}));
    EXPECT_EQ(started.count(), 1);
    // The chain runs from most to least preferred, but fetching goes the other way: {ru, en} asks
    // for English and then Russian.
    EXPECT_EQ(stringFiles(server.requests()),
              (QStringList{u"/10105/en.json?v=0.25"_s, u"/10105/ru.json?v=0.5"_s}));
    EXPECT_EQ(StringStore::instance().localeChain(), (QStringList{u"ru"_s, u"en"_s}));
    EXPECT_EQ(base(u"hello"_s), u"привет"_s);
    EXPECT_EQ(base(u"only_en"_s), u"yes"_s);
    // No served file contains this key, so the text must come from the store's own CORE bundle.
    EXPECT_EQ(
        StringStore::instance().getString(StringStore::CORE, u"truncationIndicator"_s, {}, u"ru"_s),
        u"\u2026"_s);
    EXPECT_FALSE(loader.isLoading());
}

TEST_F(Loader, EmptyChainAnnouncesStartAndEndAtOnceAndKeepsTheOldChain)
{
    ASSERT_TRUE(loadAndWait({u"ru"_s, u"en"_s}));
    // The test runs no event loop after this count, so a country request still on its way from the
    // first load can't alter it.
    const int before = int(server.requests().size());
    QSignalSpy started(&loader, &JSONSimpleResourceLoader::resourceLoadStarted);
    QSignalSpy completed(&loader, &JSONSimpleResourceLoader::resourceLoadCompleted);
    loader.load({});
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(StringStore::instance().localeChain(), (QStringList{u"ru"_s, u"en"_s}));
    EXPECT_EQ(server.requests().size(), before);
}

TEST_F(Loader, ALaterLanguageMergesOverAndOnlyTheNewChainIsSearched)
{
    ASSERT_TRUE(loadAndWait({u"ru"_s, u"en"_s}));
    // This second English file has no "hello". Finding the old text below proves that a reload
    // merges into the stored bundle key by key instead of replacing it, while "only_en" takes its
    // new value.
    server.reply(u"/10105/en.json"_s, R"({"only_en":"again","obj":{"color":"red"},"arr":[1]})");
    server.reply(u"/10105/de.json"_s, R"({"only_de":"ja"})");
    ASSERT_TRUE(loadAndWait({u"de"_s, u"en"_s}));
    EXPECT_EQ(StringStore::instance().localeChain(), (QStringList{u"de"_s, u"en"_s}));
    EXPECT_EQ(base(u"hello"_s), u"hello"_s) << "Russian is no longer searched";
    EXPECT_EQ(base(u"hello"_s, u"ru"_s), u"привет"_s) << "but stays in the store";
    EXPECT_EQ(base(u"only_en"_s), u"again"_s);
    EXPECT_EQ(base(u"only_de"_s), u"ja"_s);
    EXPECT_EQ(
        StringStore::instance().getObject(StringStore::BASE, u"obj"_s).toObject().value(u"color"_s),
        u"red"_s);
    EXPECT_TRUE(StringStore::instance().getObject(StringStore::BASE, u"arr"_s).isArray());
}

TEST_F(Loader, CountryFilesAreNotAwaitedAndMergeWhenTheyCome)
{
    // The reply is held back until release(), so the load can complete only if it doesn't wait for
    // this file.
    server.hold(u"/countries/en.json"_s, R"({"DE":"Germany"})");
    ASSERT_TRUE(loadAndWait({u"en"_s}));
    EXPECT_EQ(StringStore::instance().getString(StringStore::COUNTRIES, u"DE"_s), std::nullopt);
    // Attached after the string file has been stored, so the next signal can only come from the
    // country file.
    QSignalSpy changed(&StringStore::instance(), &StringStore::changed);
    server.release(u"/countries/en.json"_s);
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(StringStore::instance().getString(StringStore::COUNTRIES, u"DE"_s), u"Germany"_s);
    EXPECT_EQ(countryFiles(server.paths()), QStringList{u"/countries/en.json"_s});
    EXPECT_EQ(stringFiles(server.requests()).size(), 1);
}

TEST_F(Loader, CountryFilesOfEachLocaleGoToThatLocale)
{
    ASSERT_TRUE(loadAndWait({u"ru"_s, u"en"_s}));
    QSignalSpy changed(&StringStore::instance(), &StringStore::changed);
    // Either file may come first, or may already have been merged during the load. The bundles
    // themselves are therefore checked before each wait, rather than counting signals.
    while (!StringStore::instance().hasBundle(u"ru"_s, StringStore::COUNTRIES) ||
           !StringStore::instance().hasBundle(u"en"_s, StringStore::COUNTRIES))
        ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(StringStore::instance().getString(StringStore::COUNTRIES, u"RU"_s), u"Россия"_s);
    EXPECT_EQ(StringStore::instance().getString(StringStore::COUNTRIES, u"RU"_s, {}, u"en"_s),
              u"Russia"_s);
    EXPECT_EQ(countryFiles(server.paths()),
              (QStringList{u"/countries/en.json"_s, u"/countries/ru.json"_s}));
    // Only the string file carries the cache-defeating query.
    for (const QString& r : server.requests()) {
        if (r.startsWith(u"/countries/")) {
            EXPECT_FALSE(r.contains(u'?')) << r.toStdString();
        }
    }
}

// The body is a QByteArray rather than a literal because the oversized one is built at run time.
struct BadFile {
    const char* name;
    QByteArray body;
    int status;
};

void PrintTo(const BadFile& b, std::ostream* os)
{
    *os << b.name;
}

// Loader already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class BadEnglishFile : public Loader, public ::testing::WithParamInterface<BadFile> {};

// A failed file leaves no bundle behind, yet its language stays in the chain and the next file is
// still fetched.
TEST_P(BadEnglishFile, IsSkippedAndTheLoadGoesOn)
{
    server.reply(u"/10105/en.json"_s, GetParam().body, GetParam().status);
    ASSERT_TRUE(loadAndWait({u"ru"_s, u"en"_s}));
    EXPECT_FALSE(StringStore::instance().hasBundle(u"en"_s, StringStore::BASE));
    EXPECT_EQ(base(u"hello"_s), u"привет"_s);
    EXPECT_EQ(base(u"only_en"_s), std::nullopt);
    EXPECT_EQ(StringStore::instance().localeChain(), (QStringList{u"ru"_s, u"en"_s}));
}

// Two rows carry valid JSON on purpose, so that only the other property can reject them:
// "server_error" has status 500, and "too_large" is 8 bytes over MaxFileBytes, 6 before the filler
// and 2 after it.
INSTANTIATE_TEST_SUITE_P(
    Files, BadEnglishFile,
    ::testing::Values(BadFile{"missing", "not found", 404},
                      BadFile{"server_error", R"({"a":"b"})", 500},
                      BadFile{"not_json", "<html>hello</html>", 200},
                      BadFile{"truncated_json", R"({"a":"b")", 200},
                      BadFile{"top_level_array", R"(["a","b"])", 200},
                      BadFile{"top_level_text", R"("a")", 200}, BadFile{"empty_body", "", 200},
                      BadFile{"too_large",
                              QByteArray("{\"a\":\"") +
                                  QByteArray(JSONSimpleResourceLoader::MaxFileBytes, 'x') + "\"}",
                              200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Loader, AnUnreachableHostStillCompletes)
{
    {
        // A port that was just given up: nothing answers there.
        LocalHttpsServer gone;
        // The port is read while the server is alive; the end of the scope then closes it.
        loader.setHost(gone.host());
    }
    ASSERT_TRUE(loadAndWait({u"ru"_s, u"en"_s}));
    EXPECT_FALSE(StringStore::instance().hasBundle(u"en"_s, StringStore::BASE));
    // Even when every file fails, the load ends and the chain is set, so a caller waiting for
    // completion is not left hanging.
    EXPECT_EQ(StringStore::instance().localeChain(), (QStringList{u"ru"_s, u"en"_s}));
}

TEST_F(Loader, AServerWithoutTrustedCertificateGivesNothing)
{
    // With false, the certificate is not added to the extra CA file. The client breaks off during
    // the handshake, before sending a request, so the server's list stays empty although it has
    // replies ready.
    LocalHttpsServer untrusted(false);
    untrusted.reply(u"/10105/en.json"_s, R"({"hello":"hello"})");
    untrusted.reply(u"/10105/ru.json"_s, R"({"hello":"привет"})");
    loader.setHost(untrusted.host());
    ASSERT_TRUE(loadAndWait({u"ru"_s, u"en"_s}));
    EXPECT_EQ(base(u"hello"_s), std::nullopt);
    EXPECT_TRUE(untrusted.requests().isEmpty());
}

TEST_F(Loader, AStringFileThatNeverEndsTimesOutAndCountsAsFailed)
{
    zb::test::ManualClock clock;
    server.hang(u"/10105/en.json"_s);
    QSignalSpy completed(&loader, &JSONSimpleResourceLoader::resourceLoadCompleted);
    QSignalSpy changed(&StringStore::instance(), &StringStore::changed);
    loader.load({u"ru"_s, u"en"_s});
    // The two requests are the English string file and the English country file. The Russian ones
    // follow only once the English string file is done with.
    ASSERT_TRUE(server.waitForRequests(2));
    // The English country file's timer runs on this clock too: it must have come before the
    // clock reaches the limit, or it is abandoned with the string file.
    while (!StringStore::instance().hasBundle(u"en"_s, StringStore::COUNTRIES))
        ASSERT_TRUE(changed.wait(5000));
    // One millisecond short of the limit the load must still be waiting, with no Russian request
    // sent. The last millisecond further down then sets off the timeout, which fixes the limit
    // exactly.
    clock.advance(JSONSimpleResourceLoader::DefaultRequestTimeoutMs - 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(completed.count(), 0);
    EXPECT_EQ(stringFiles(server.paths()), QStringList{u"/10105/en.json"_s});

    clock.advance(1);
    ASSERT_TRUE(completed.count() == 1 || completed.wait(5000));
    EXPECT_EQ(stringFiles(server.paths()), (QStringList{u"/10105/en.json"_s, u"/10105/ru.json"_s}));
    EXPECT_EQ(base(u"hello"_s), u"привет"_s);
    EXPECT_FALSE(StringStore::instance().hasBundle(u"en"_s, StringStore::BASE));

    // Every request's timer runs on this clock: let the Russian country file end before it goes.
    while (!StringStore::instance().hasBundle(u"ru"_s, StringStore::COUNTRIES))
        ASSERT_TRUE(changed.wait(5000));
}

TEST_F(Loader, ANewLoadReplacesOneStillFetching)
{
    server.hang(u"/10105/en.json"_s);
    QSignalSpy completed(&loader, &JSONSimpleResourceLoader::resourceLoadCompleted);
    loader.load({u"ru"_s, u"en"_s});
    // The first request must have reached the hanging route before the route is replaced. A route
    // is looked up on arrival, so the old connection stays unanswered while the new load gets the
    // new reply.
    ASSERT_TRUE(server.waitForRequests(1));
    server.reply(u"/10105/en.json"_s, R"({"only_en":"yes"})");
    server.reply(u"/10105/de.json"_s, R"({"only_de":"ja"})");
    loader.load({u"de"_s, u"en"_s});
    ASSERT_TRUE(completed.wait(5000));
    // Gives a late completion of the replaced load the chance to show up, so that the count of 1
    // means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(StringStore::instance().localeChain(), (QStringList{u"de"_s, u"en"_s}));
    EXPECT_EQ(base(u"only_de"_s), u"ja"_s);
    EXPECT_FALSE(stringFiles(server.paths()).contains(u"/10105/ru.json"_s));
}

// The result is an optional, so "{}" is accepted although it holds nothing. "null" is valid JSON
// but not an object, and the last input is not JSON at all.
TEST(ParseBundle, AcceptsOnlyJsonObjects)
{
    EXPECT_TRUE(JSONSimpleResourceLoader::parseBundle(R"({"a":{"b":[1,2]},"n":3})"));
    EXPECT_TRUE(JSONSimpleResourceLoader::parseBundle("{}"));
    EXPECT_FALSE(JSONSimpleResourceLoader::parseBundle("[]"));
    EXPECT_FALSE(JSONSimpleResourceLoader::parseBundle("null"));
    EXPECT_FALSE(JSONSimpleResourceLoader::parseBundle("\xff\xfe"));
}

} // namespace
