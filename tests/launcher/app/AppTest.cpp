/*
 * Drives App from its first API call to a running module, with faked HTTP, a fake module loader, a
 * manual clock and temporary folders, so no network or real module is involved. A test arranges
 * files and the stored revision, calls start(), then answers the outstanding call through http and
 * checks what was loaded, stored and posted next. The store and the data folder outlive the App
 * object, which lets a test destroy it and start again as a new process would. Revision and module
 * bytes are signed together with one test key, so a test decides which pairs verify.
 */
#include "launcher/App.h"

#include "Fakes.h"
#include "FixedRandom.h"
#include "ManualClock.h"
#include "TempDir.h"
#include "events/AccountsEvent.h"
#include "events/AuthEvent.h"
#include "launcher/ParamsReply.h"
#include "platform/store/Store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zb::launcher {
namespace {

using test::FakeHttp;
using test::FakeModules;

// Serves both as the version folder name under either root and as the store key that holds the
// cached revision.
const QString kLabel = QStringLiteral("3.1.4");

class AppTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(install.isValid()); }

    // Store values and module files that should count as existing at launch must be in place
    // before this call. A second start in the same test needs app.reset() first: the assignment
    // below builds the new App before it destroys the old one, so two would briefly share the same
    // fakes and folders.
    void start()
    {
        AppSetup s = test::appSetup(kLabel, data.path(), install.path(), key, http, modules);
        s.restart = [this](int) { ++restarts; };
        app = std::make_unique<App>(std::move(s));
        if (settle)
            test::drain(); // as the running event loop would, before any reply
    }

    // Builds an acceptable API answer whose signature covers the revision text together with the
    // bytes. The revision may be a JSON string or a number; revisionText turns it into the text
    // that is signed. The bytes themselves are not part of the answer, so a test must hand the
    // same ones to replyModule or placeModule if verification is to succeed.
    QByteArray reply(const QJsonValue& revision, const QByteArray& bytes, bool withInstid = true)
    {
        QJsonObject result{
            {QStringLiteral("swfUrl"), QStringLiteral("//127.0.0.1:1/m/lumo.so")},
            {QStringLiteral("swfRevision"), revision},
            {QStringLiteral("signature"),
             QString::fromLatin1(key.sign(revisionText(revision), bytes).toBase64())}};
        if (withInstid)
            result.insert(QStringLiteral("instid"), QStringLiteral("lumo_3"));
        // toJson writes its indented form by default, with a space after each colon. The tests
        // that edit the reply as text depend on that exact spelling.
        return QJsonDocument(QJsonObject{{QStringLiteral("result"), result}}).toJson();
    }

    QString modulePath(const QString& root) const
    {
        return root + u'/' + kLabel + QStringLiteral("/app.so");
    }

    // Writes app.so and, beside it, app.so.sig with two lines: the revision in clear, then the
    // base64 signature over that revision and the bytes. The result verifies for the revision
    // given here, whatever the store says, so tests can file a validly signed module under the
    // wrong revision. Both files are flushed when the QFile objects go out of scope.
    void placeModule(const QString& root, const QString& revision, const QByteArray& bytes)
    {
        // A failed ASSERT in a helper returns from the helper only; the failure is recorded, but
        // the calling test goes on.
        ASSERT_TRUE(QDir().mkpath(root + u'/' + kLabel));
        QFile f(modulePath(root));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        QFile s(modulePath(root) + QStringLiteral(".sig"));
        ASSERT_TRUE(s.open(QIODevice::WriteOnly));
        s.write(revision.toUtf8() + '\n' + key.sign(revision, bytes).toBase64() + '\n');
    }

    // Needs a live App, so call it after start() and before app.reset().
    QJsonValue stored() const { return app->storedRevision(); }

    // The module's application object says "showApp"; it bubbles up to the host.
    void moduleShows()
    {
        ASSERT_NE(modules.root(), nullptr);
        // The root becomes the parent and owns the item; UpdateApp later finds it again as the
        // root's first child.
        auto* appObject = new QQuickItem(modules.root());
        events::Event shown(QString(events::SHOW_APP), true);
        events::dispatch(appObject, shown);
    }

    test::TempDataDir data;
    QTemporaryDir install;
    test::ManualClock clock;
    test::TestKey key;
    FakeHttp http;
    FakeModules modules;
    // Declared after the fakes and folders, so it is destroyed before them and never outlives what
    // it was set up with.
    std::unique_ptr<App> app;
    int restarts = 0;
    // When false, start() returns without draining the event loop, so a reply can arrive before
    // work queued at startup has run.
    bool settle = true;
    // The literal is split because a hex escape takes as many hex digits as follow: the E of ELF
    // would otherwise become part of the escape.
    const QByteArray v8 = QByteArrayLiteral("\x7f"
                                            "ELF module revision 8");
    const QByteArray v7 = QByteArrayLiteral("\x7f"
                                            "ELF module revision 7");
};

// With an empty store the revision starts as the string "7", which is what lets a module shipped
// in the installation count as cached.
TEST_F(AppTest, FirstStartStoresSevenAndPostsTheCall)
{
    start();
    EXPECT_EQ(stored(), QJsonValue(QStringLiteral("7")));
    ASSERT_EQ(http.posts.size(), 1u);
    const QJsonObject body = QJsonDocument::fromJson(http.posts.front().body).object();
    EXPECT_EQ(body.value(QStringLiteral("method")).toString(), u"getAppParamsLocate");
    EXPECT_EQ(body.value(QStringLiteral("params")).toObject().value(QStringLiteral("v")).toString(),
              kLabel);
    EXPECT_EQ(
        body.value(QStringLiteral("params")).toObject().value(QStringLiteral("locale")).toString(),
        u"de-DE");
    EXPECT_TRUE(app->splashShown());
    EXPECT_EQ(app->phase(), App::Phase::Fetching);
}

TEST_F(AppTest, RevisionSevenComesFromTheInstallationWithoutDownload)
{
    placeModule(install.path(), QStringLiteral("7"), v7);
    start();
    ASSERT_TRUE(http.replyApi(reply(7, v7)));
    EXPECT_EQ(http.getCount, 0);
    EXPECT_EQ(modules.loadedBytes, v7);
    EXPECT_EQ(stored().toDouble(), 7); // "7" and 7 count as equal
    const QVariantMap expected{{QStringLiteral("i"), QStringLiteral("lumo_3")},
                               {QStringLiteral("mode"), QStringLiteral("gp")},
                               {QStringLiteral("store"), QString()},
                               {QStringLiteral("revision"), QStringLiteral("7")},
                               {QStringLiteral("version"), kLabel},
                               {QStringLiteral("lang"), QStringLiteral("de-DE")}};
    EXPECT_EQ(modules.launchParameters, expected);
    EXPECT_FALSE(QFile::exists(modulePath(data.path())))
        << "nothing was downloaded, nothing is written";
}

// Follows the whole online path in order: clear the stored revision, download, verify, load, write
// the cache, store the new revision. Clearing first means that a start interrupted during the
// download finds -1, not a revision whose file may be gone.
TEST_F(AppTest, NewRevisionIsDownloadedVerifiedLoadedThenCached)
{
    start();
    ASSERT_TRUE(http.replyApi(reply(QStringLiteral("8"), v8)));
    EXPECT_EQ(stored(), QJsonValue(-1)) << "cleared before the download";
    ASSERT_EQ(http.gets.size(), 1u);
    // The reply's address has no scheme, only a leading double slash; https is put in front of it.
    EXPECT_EQ(http.gets.front().url, QUrl(QStringLiteral("https://127.0.0.1:1/m/lumo.so")));
    EXPECT_EQ(app->phase(), App::Phase::Downloading);
    ASSERT_TRUE(http.replyModule(v8));
    EXPECT_EQ(modules.loadedBytes, v8);
    EXPECT_EQ(stored(), QJsonValue(QStringLiteral("8")));
    QFile cached(modulePath(data.path()));
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    EXPECT_EQ(cached.readAll(), v8);
    EXPECT_TRUE(QFile::exists(modulePath(data.path()) + QStringLiteral(".sig")));
    EXPECT_EQ(app->phase(), App::Phase::Loaded);
    // Loading alone does not end the splash; the module has to announce itself with showApp.
    EXPECT_TRUE(app->splashShown());
    moduleShows();
    EXPECT_FALSE(app->splashShown());
    EXPECT_EQ(app->phase(), App::Phase::Running);
}

TEST_F(AppTest, SecondStartLoadsFromTheCache)
{
    placeModule(data.path(), QStringLiteral("8"), v8);
    placeModule(install.path(), QStringLiteral("7"), v7);
    store::Store::open(QStringLiteral("app"))->setValue(kLabel, QStringLiteral("8"));
    // The first pass lets the cache check finish before the reply, the second answers before the
    // event loop has run. Both must load from disk without a download.
    for (const bool replyBeforeAnyCheck : {false, true}) {
        SCOPED_TRACE(replyBeforeAnyCheck);
        settle = !replyBeforeAnyCheck;
        start();
        ASSERT_TRUE(http.replyApi(reply(8, v8)));
        EXPECT_EQ(http.getCount, 0);
        EXPECT_EQ(modules.loadedBytes, v8);
        // The fakes outlive the App, so what the first pass left must go; otherwise the second
        // pass could succeed on the old bytes.
        modules.loadedBytes.clear();
        http.posts.clear();
        app.reset();
    }
}

// The cache is read and checked while the API call is still open, and the checked bytes are kept
// in memory. The first half shows that those bytes are loaded, not the file read again; the second
// that they are dropped when the reply names a different revision.
TEST_F(AppTest, CacheCheckedDuringTheCallIsUsedOnlyForThatRevision)
{
    placeModule(data.path(), QStringLiteral("8"), v8);
    store::Store::open(QStringLiteral("app"))->setValue(kLabel, QStringLiteral("8"));
    start();
    // Swapped on disk after the check: what loads is what was checked.
    QFile f(modulePath(data.path()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x7f"
            "ELF swapped");
    f.close();
    ASSERT_TRUE(http.replyApi(reply(8, v8)));
    EXPECT_EQ(modules.loadedBytes, v8);

    app.reset();
    placeModule(data.path(), QStringLiteral("8"), v8);
    start();
    // The reply signs the v7 bytes for revision 9, so the download verifies and its content still
    // differs from the cached v8.
    ASSERT_TRUE(http.replyApi(reply(QStringLiteral("9"), v7)));
    EXPECT_EQ(http.gets.size(), 1u) << "another revision is downloaded, not taken from the check";
    ASSERT_TRUE(http.replyModule(v7));
    EXPECT_EQ(modules.loadedBytes, v7);
}

struct BadReply {
    const char* name;
    QByteArray body;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const BadReply& c, std::ostream* os)
{
    *os << c.name;
}

class BadReplyTest : public AppTest, public ::testing::WithParamInterface<BadReply> {};

TEST_P(BadReplyTest, CountsAsFailureAndIsRetriedAtOnce)
{
    start();
    ASSERT_TRUE(http.replyApi(GetParam().body));
    EXPECT_EQ(app->errorAttemps(), 1);
    // The answered call leaves posts, so the single entry here is the new one.
    EXPECT_EQ(http.posts.size(), 1u) << "retried at once";
    EXPECT_EQ(http.getCount, 0);
    EXPECT_EQ(modules.loads, 0);
}

// The cases without instid, revision or address each lack that one member. They also carry no
// signature, but that is not what fails them: a reply without one is accepted and refused only
// after the download, as TamperedDownloadTest shows.
INSTANTIATE_TEST_SUITE_P(
    Replies, BadReplyTest,
    ::testing::Values(BadReply{"NotJson", "<html>oops</html>"}, BadReply{"NotAnObject", "[1,2]"},
                      BadReply{"NoResult", R"({"jsonrpc":"2.0","id":"1"})"},
                      BadReply{
                          "ErrorMember",
                          R"({"jsonrpc":"2.0","id":"1","error":{"code":-32000,"message":"x"}})"},
                      BadReply{"NoInstid", R"({"result":{"swfUrl":"//h/m.so","swfRevision":"8"}})"},
                      BadReply{"NoRevision", R"({"result":{"swfUrl":"//h/m.so","instid":"a"}})"},
                      BadReply{"NoUrl", R"({"result":{"swfRevision":"8","instid":"a"}})"},
                      BadReply{"ResultNotObject", R"({"result":"8"})"}),
    [](const auto& info) { return std::string(info.param.name); });

// Failures one and two are each followed by a new call at once; the third starts the local module
// instead. The store is empty, so the initial revision "7" applies and matches the signature of
// the installed module.
TEST_F(AppTest, PlatformDownWithInstalledModuleStartsOfflineAfterTwoRetries)
{
    placeModule(install.path(), QStringLiteral("7"), v7);
    start();
    ASSERT_TRUE(http.failApi());
    ASSERT_TRUE(http.failApi());
    EXPECT_EQ(modules.loads, 0);
    ASSERT_TRUE(http.failApi());
    EXPECT_EQ(http.postCount, 3);
    EXPECT_EQ(modules.loadedBytes, v7);
    EXPECT_EQ(modules.launchParameters.value(QStringLiteral("i")), QStringLiteral("nolt"));
    EXPECT_EQ(modules.launchParameters.value(QStringLiteral("revision")), QStringLiteral("7"));
    ASSERT_TRUE(app->params());
    // An offline start has no reply to pass on, so params are made up locally, with "offline" in
    // place of an address and a 32-character rid.
    EXPECT_EQ(app->params()->result.value(QStringLiteral("swfUrl")).toString(), u"offline");
    EXPECT_EQ(app->params()->result.value(QStringLiteral("rid")).toString().size(), 32);
    // Twelve times the retry delay, so a timer left running would have posted again.
    clock.advance(60000);
    EXPECT_EQ(http.postCount, 3) << "not asked again after an offline start";
}

TEST_F(AppTest, PlatformDownAndNoModuleRetriesEveryFiveSecondsThenDownloads)
{
    start();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(http.failApi());
    // With nothing to start offline, the third failure also clears the stored revision, so the
    // later reply leads to a download.
    EXPECT_EQ(stored(), QJsonValue(-1));
    EXPECT_TRUE(http.posts.empty());
    // One millisecond short of the delay nothing may be posted; the next millisecond triggers the
    // call.
    clock.advance(App::kRetryDelayMs - 1);
    EXPECT_TRUE(http.posts.empty());
    clock.advance(1);
    ASSERT_EQ(http.posts.size(), 1u);
    ASSERT_TRUE(http.failApi());
    clock.advance(App::kRetryDelayMs);
    ASSERT_EQ(http.posts.size(), 1u) << "count 4 and beyond wait as well";
    EXPECT_TRUE(app->splashShown());
    ASSERT_TRUE(http.replyApi(reply(QStringLiteral("8"), v8)));
    // An accepted reply sets this count to 0 before the download has finished.
    // UnfetchableModuleTest still expects the waiting to build up over several accepted replies,
    // so this count alone cannot decide when to back off.
    EXPECT_EQ(app->errorAttemps(), 0);
    ASSERT_TRUE(http.replyModule(v8));
    EXPECT_EQ(modules.loadedBytes, v8);
}

struct OfflineCase {
    const char* name;
    bool inInstallation; // else in the app storage cache
    // The revision written to the .sig file and covered by the signature; it may differ from the
    // stored one.
    const char* signedFor;
    // A QVariant, because the store may hold a string such as "8" or the number -1.
    QVariant stored;
    bool starts;
};

void PrintTo(const OfflineCase& c, std::ostream* os)
{
    *os << c.name;
}

class OfflineStartTest : public AppTest, public ::testing::WithParamInterface<OfflineCase> {};

// Offline only the stored revision may start: whoever can write the data folder could
// otherwise start any older signed module under the installed version's label.
TEST_P(OfflineStartTest, StartsOnlyAModuleSignedForTheStoredRevision)
{
    const OfflineCase& c = GetParam();
    store::Store::open(QStringLiteral("app"))->setValue(kLabel, c.stored);
    // The bytes are v8 in each case; only the signed revision and the folder vary, so the outcome
    // cannot depend on the content.
    placeModule(c.inInstallation ? install.path() : data.path(), QString::fromLatin1(c.signedFor),
                v8);
    start();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(http.failApi());
    if (c.starts) {
        EXPECT_EQ(modules.loadedBytes, v8);
        EXPECT_EQ(modules.launchParameters.value(QStringLiteral("revision")), c.stored.toString());
        EXPECT_EQ(modules.launchParameters.value(QStringLiteral("i")), QStringLiteral("nolt"));
    } else {
        EXPECT_EQ(modules.loads, 0);
        EXPECT_EQ(stored(), QJsonValue(-1));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modules, OfflineStartTest,
    ::testing::Values(
        OfflineCase{"CachedModuleOfTheStoredRevision", false, "8", QStringLiteral("8"), true},
        OfflineCase{"OlderSignedModuleInTheCache", false, "5", QStringLiteral("8"), false},
        OfflineCase{"OlderSignedModuleInTheInstallation", true, "5", QStringLiteral("8"), false},
        // An earlier failure left -1 behind; the shipped module is signed for "7".
        OfflineCase{"InstalledModuleAfterAClearedCache", true, "7", -1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppTest, OnlineRevisionMustMatchWhatTheCachedModuleWasSignedFor)
{
    // Bytes and signature of revision 7, filed as the cache of revision 8.
    placeModule(data.path(), QStringLiteral("7"), v7);
    // Store and reply agree on 8, so the cached file is tried instead of a download. The refusal
    // then has to come from the revision in its signature file, which is 7.
    store::Store::open(QStringLiteral("app"))->setValue(kLabel, QStringLiteral("8"));
    start();
    ASSERT_TRUE(http.replyApi(reply(QStringLiteral("8"), v8)));
    EXPECT_EQ(modules.loads, 0);
    EXPECT_EQ(stored(), QJsonValue(-1));
}

// Declared early because the std::function in BrokenCache takes a reference to the fixture, while
// the fixture itself needs BrokenCache as its parameter type.
class BrokenCacheTest;

struct BrokenCache {
    const char* name;
    std::function<void(BrokenCacheTest&)> arrange;
};

void PrintTo(const BrokenCache& c, std::ostream* os)
{
    *os << c.name;
}

// The helpers are public because the lambdas in the parameter list call them from outside the
// class; the inherited paths and keys stay protected.
class BrokenCacheTest : public AppTest, public ::testing::WithParamInterface<BrokenCache> {
public:
    void folderInsteadOfFile() { ASSERT_TRUE(QDir().mkpath(modulePath(data.path()))); }
    // The signature over the empty content is valid, so this case is refused for being empty and
    // not for a bad signature.
    void emptyFile() { placeModule(data.path(), QStringLiteral("8"), {}); }
    void linkTo(const QString& target)
    {
        ASSERT_TRUE(QDir().mkpath(data.path() + u'/' + kLabel));
        ASSERT_TRUE(QFile::link(target, modulePath(data.path())));
    }
    void pipe()
    {
        ASSERT_TRUE(QDir().mkpath(data.path() + u'/' + kLabel));
        ASSERT_EQ(::mkfifo(QFile::encodeName(modulePath(data.path())).constData(), 0600), 0);
    }
    // A module and its signature, both valid, reached through a link.
    void linkedModule(bool linkTheFolder)
    {
        placeModule(elsewhere.path(), QStringLiteral("8"), v8);
        const QString folder = elsewhere.path() + u'/' + kLabel;
        if (linkTheFolder) {
            ASSERT_TRUE(QFile::link(folder, data.path() + u'/' + kLabel));
            return;
        }
        ASSERT_TRUE(QDir().mkpath(data.path() + u'/' + kLabel));
        for (const QString& name : {QStringLiteral("/app.so"), QStringLiteral("/app.so.sig")})
            ASSERT_TRUE(QFile::link(folder + name, data.path() + u'/' + kLabel + name));
    }
    QTemporaryDir elsewhere;
};

// The store names a cached revision, but there are no bytes to load.
TEST_P(BrokenCacheTest, IsClearedAndTheCallPostedAgain)
{
    GetParam().arrange(*this);
    store::Store::open(QStringLiteral("app"))->setValue(kLabel, QStringLiteral("8"));
    start();
    // The stored 8 equals the reply, so the cache is tried and fails. The value is cleared and a
    // new call goes out; the same reply then no longer matches -1 and leads to the download
    // checked below.
    ASSERT_TRUE(http.replyApi(reply(QStringLiteral("8"), v8)));
    EXPECT_EQ(modules.loads, 0);
    EXPECT_EQ(stored(), QJsonValue(-1));
    ASSERT_EQ(http.posts.size(), 1u);
    ASSERT_TRUE(http.replyApi(reply(QStringLiteral("8"), v8)));
    EXPECT_EQ(http.gets.size(), 1u);
    EXPECT_EQ(app->errorAttemps(), 0) << "a restart after a failed load is not counted";
}

INSTANTIATE_TEST_SUITE_P(
    Caches, BrokenCacheTest,
    ::testing::Values(
        BrokenCache{"Missing", [](BrokenCacheTest&) {}},
        BrokenCache{"FolderInsteadOfFile", [](BrokenCacheTest& t) { t.folderInsteadOfFile(); }},
        BrokenCache{"Empty", [](BrokenCacheTest& t) { t.emptyFile(); }},
        // Read, it would never end; it is not even opened.
        BrokenCache{"LinkToADevice",
                    [](BrokenCacheTest& t) { t.linkTo(QStringLiteral("/dev/zero")); }},
        // Opened the usual way, it would block the UI thread for ever.
        BrokenCache{"Pipe", [](BrokenCacheTest& t) { t.pipe(); }},
        BrokenCache{"LinkToASignedModule", [](BrokenCacheTest& t) { t.linkedModule(false); }},
        BrokenCache{"VersionFolderIsALink", [](BrokenCacheTest& t) { t.linkedModule(true); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Both copies are signed for revision 7 but differ in content, so the loaded bytes tell which
// folder was used.
TEST_F(AppTest, FirstStartPrefersTheAppStorageCopyOfRevisionSeven)
{
    placeModule(install.path(), QStringLiteral("7"), v7);
    const QByteArray storedCopy = QByteArrayLiteral("\x7f"
                                                    "ELF module revision 7, app storage");
    placeModule(data.path(), QStringLiteral("7"), storedCopy);
    start();
    ASSERT_TRUE(http.replyApi(reply(QStringLiteral("7"), storedCopy)));
    EXPECT_EQ(http.getCount, 0);
    EXPECT_EQ(modules.loadedBytes, storedCopy);
}

TEST_F(AppTest, FailedDownloadCountsAndLeavesMinusOne)
{
    start();
    ASSERT_TRUE(http.replyApi(reply(QStringLiteral("8"), v8)));
    ASSERT_TRUE(http.failModule());
    EXPECT_EQ(app->errorAttemps(), 1);
    // The value was cleared before the download began and stays that way, since a new revision is
    // stored only after success.
    EXPECT_EQ(stored(), QJsonValue(-1));
    EXPECT_EQ(http.posts.size(), 1u);
    EXPECT_FALSE(QFile::exists(modulePath(data.path())));
}

struct Unfetchable {
    const char* name;
    const char* swfUrl;
    // True means the address is usable and the request itself fails; false means the address is
    // rejected before any request is made.
    bool downloadFails;
};

void PrintTo(const Unfetchable& c, std::ostream* os)
{
    *os << c.name;
}

class UnfetchableModuleTest : public AppTest, public ::testing::WithParamInterface<Unfetchable> {};

// Each reply is accepted, yet the module it names cannot be had: that is a failure under
// the failure rule like any other, so after two immediate retries the call waits 5000 ms.
TEST_P(UnfetchableModuleTest, BacksOffAfterTwoImmediateRetries)
{
    start();
    // Attempts 1 and 2 each leave a new call outstanding, attempt 3 leaves none, and attempt 4
    // comes only after the full delay and again leaves none.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        SCOPED_TRACE(attempt);
        if (attempt == 4) {
            clock.advance(App::kRetryDelayMs - 1);
            EXPECT_TRUE(http.posts.empty());
            clock.advance(1);
        }
        ASSERT_EQ(http.posts.size(), 1u);
        QByteArray body = reply(QStringLiteral("8"), v8);
        // The signature covers revision and bytes, not the address, so the edited reply differs in
        // nothing but where the module is said to be.
        body.replace("//127.0.0.1:1/m/lumo.so", GetParam().swfUrl);
        ASSERT_TRUE(http.replyApi(body));
        if (GetParam().downloadFails) {
            ASSERT_TRUE(http.failModule());
        }
        EXPECT_TRUE(http.gets.empty());
        EXPECT_EQ(http.posts.size(), attempt < 3 ? 1u : 0u);
    }
    EXPECT_EQ(modules.loads, 0);
    // One request per attempt when the download fails, none when the address is unusable.
    EXPECT_EQ(http.getCount, GetParam().downloadFails ? 4 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Modules, UnfetchableModuleTest,
    ::testing::Values(Unfetchable{"EmptyAddress", "", false},
                      Unfetchable{"AddressWithAScheme", "https://127.0.0.1:1/m/lumo.so", false},
                      Unfetchable{"AddressWithoutAHost", "///m/lumo.so", false},
                      Unfetchable{"DownloadFails", "//127.0.0.1:1/m/lumo.so", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppTest, AlteredCachedModuleIsRefusedClearedAndDownloadedAgain)
{
    placeModule(data.path(), QStringLiteral("8"), v8);
    store::Store::open(QStringLiteral("app"))->setValue(kLabel, QStringLiteral("8"));
    QFile f(modulePath(data.path()));
    // ReadWrite keeps the existing content, where WriteOnly would truncate it. Offset 3 is the F
    // of ELF, so one byte changes and the length stays the same.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(3);
    f.write("X");
    f.close();
    start();
    ASSERT_TRUE(http.replyApi(reply(QStringLiteral("8"), v8)));
    EXPECT_EQ(modules.loads, 0) << "unverified bytes never reach the loader";
    EXPECT_FALSE(QFile::exists(modulePath(data.path())));
    EXPECT_EQ(stored(), QJsonValue(-1));
    // The store now holds -1, so the same reply that chose the cache before asks for a download.
    ASSERT_TRUE(http.replyApi(reply(QStringLiteral("8"), v8)));
    ASSERT_TRUE(http.replyModule(v8));
    EXPECT_EQ(modules.loadedBytes, v8);
}

struct Tamper {
    const char* name;
    // Gets the reply text and the downloaded bytes and changes one of them, so that the two no
    // longer fit together.
    std::function<void(QByteArray& reply, QByteArray& bytes)> apply;
};

void PrintTo(const Tamper& c, std::ostream* os)
{
    *os << c.name;
}

class TamperedDownloadTest : public AppTest, public ::testing::WithParamInterface<Tamper> {};

// A module that never verifies is fetched twice more at once, then only every 5000 ms.
TEST_P(TamperedDownloadTest, IsNeverLoadedAndBacksOff)
{
    start();
    for (int attempt = 1; attempt <= 4; ++attempt) {
        SCOPED_TRACE(attempt);
        if (attempt >= 4) {
            EXPECT_TRUE(http.posts.empty());
            clock.advance(App::kRetryDelayMs);
        }
        QByteArray body = reply(QStringLiteral("8"), v8);
        QByteArray bytes = v8;
        GetParam().apply(body, bytes);
        ASSERT_TRUE(http.replyApi(body));
        ASSERT_TRUE(http.replyModule(bytes));
        EXPECT_EQ(modules.loads, 0);
        EXPECT_EQ(stored(), QJsonValue(-1));
        EXPECT_FALSE(QFile::exists(modulePath(data.path())));
        EXPECT_EQ(http.posts.size(), attempt < 3 ? 1u : 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Downloads, TamperedDownloadTest,
    ::testing::Values(Tamper{"AlteredBytes", [](QByteArray&, QByteArray& b) { b[2] = 'x'; }},
                      Tamper{"TruncatedBytes", [](QByteArray&, QByteArray& b) { b.chop(3); }},
                      Tamper{"NoSignature",
                             [](QByteArray& r, QByteArray&) {
                                 // Renaming the member leaves the JSON valid, so the reply is
                                 // accepted and the module is refused only after the download.
                                 r.replace("\"signature\"", "\"signatur\"");
                             }},
                      Tamper{"SignatureOfAnotherRevision",
                             [](QByteArray& r, QByteArray&) {
                                 // The reply now claims 9 while its signature still covers 8. The
                                 // search text must match the indented JSON, space included; if it
                                 // did not, nothing would be replaced and the module would load.
                                 r.replace("\"swfRevision\": \"8\"", "\"swfRevision\": \"9\"");
                             }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppTest, RefusedLoadClearsTheCacheAndStartsOver)
{
    placeModule(data.path(), QStringLiteral("8"), v8);
    // Stored as a number while the reply carries a string; the two count as equal, so the cached
    // file is used.
    store::Store::open(QStringLiteral("app"))->setValue(kLabel, 8);
    modules.refuse = true;
    start();
    ASSERT_TRUE(http.replyApi(reply(QStringLiteral("8"), v8)));
    // The file verifies and reaches the loader, which turns it down; loads counts that attempt
    // too.
    EXPECT_EQ(modules.loads, 1);
    EXPECT_EQ(stored(), QJsonValue(-1));
    EXPECT_FALSE(QFile::exists(modulePath(data.path())));
    EXPECT_EQ(http.posts.size(), 1u);
}

// A map cannot equal any revision, so the valid cached file is passed over and the module is
// fetched again.
TEST_F(AppTest, StoreValueOfAnotherTypeLeadsToADownload)
{
    store::Store::open(QStringLiteral("app"))
        ->setValue(kLabel, QVariantMap{{QStringLiteral("x"), 8}});
    placeModule(data.path(), QStringLiteral("8"), v8);
    start();
    ASSERT_TRUE(http.replyApi(reply(QStringLiteral("8"), v8)));
    EXPECT_EQ(http.gets.size(), 1u);
}

TEST_F(AppTest, CacheWriteFailureKeepsTheModuleRunningAndClears)
{
    // A file where the version folder should be: the folder cannot be made.
    QFile blocker(data.path() + u'/' + kLabel);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    start();
    ASSERT_TRUE(http.replyApi(reply(QStringLiteral("8"), v8)));
    ASSERT_TRUE(http.replyModule(v8));
    EXPECT_EQ(modules.loadedBytes, v8);
    EXPECT_NE(modules.root(), nullptr);
    // Without a file on disk no revision may be stored, or the next start would look for a cache
    // that does not exist.
    EXPECT_EQ(stored(), QJsonValue(-1));
}

// What is made is the owner's alone; what is not ours (a folder a link leads to) is
// neither written nor changed.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    // lstat describes a link itself and not its target. The mask keeps the permission, set-id and
    // sticky bits; the value for a missing path lies outside it and so matches no expected mode.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

TEST_F(AppTest, CacheFoldersAreOwnerOnlyAndALinkedFolderIsLeftAlone)
{
    start();
    ASSERT_TRUE(http.replyApi(reply(QStringLiteral("8"), v8)));
    ASSERT_TRUE(http.replyModule(v8));
    const QString folder = data.path() + u'/' + kLabel;
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(modulePath(data.path())), 0600u);
    EXPECT_EQ(modeOf(modulePath(data.path()) + QStringLiteral(".sig")), 0600u);
    app.reset();

    QTemporaryDir target;
    // QTemporaryDir makes its folder owner-only. Widening it to 0755 makes a change to 0700
    // through the link visible below.
    ASSERT_EQ(::chmod(QFile::encodeName(target.path()).constData(), 0755), 0);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QFile::link(target.path(), folder));
    start();
    // The store holds 8 from the first run, so revision 9 forces a download and with it an attempt
    // to write the cache.
    ASSERT_TRUE(http.replyApi(reply(QStringLiteral("9"), v7)));
    ASSERT_TRUE(http.replyModule(v7));
    EXPECT_EQ(modules.loadedBytes, v7) << "the module runs; only its cache is refused";
    // Hidden is added to the filter so that a leftover dot file in the linked folder would fail
    // the test as well.
    EXPECT_TRUE(
        QDir(target.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_EQ(modeOf(target.path()), 0755u);
    EXPECT_EQ(stored(), QJsonValue(-1));
}

// The request comes from an item inside the module, so unloading during the dispatch would destroy
// the sender while its event is still being handled. The work is therefore queued and runs in
// drain().
TEST_F(AppTest, UpdateAppDeactivatesTheModuleClearsTheCacheAndRestarts)
{
    start();
    ASSERT_TRUE(http.replyApi(reply(QStringLiteral("8"), v8)));
    ASSERT_TRUE(http.replyModule(v8));
    moduleShows();
    // value(0) gives null for an empty list, which the next line catches.
    auto* appObject = modules.root()->childItems().value(0);
    ASSERT_NE(appObject, nullptr);
    events::Event update(QString(events::UPDATE_APP), true);
    events::dispatch(appObject, update);
    EXPECT_TRUE(modules.journal.isEmpty())
        << "nothing is torn down inside the module's own dispatch";
    test::drain();
    // The order matters: the module hears onDeactivate while it is still loaded, and is unloaded
    // after that.
    EXPECT_EQ(modules.journal,
              (QStringList{QStringLiteral("received onDeactivate"), QStringLiteral("unloaded")}));
    EXPECT_EQ(stored(), QJsonValue(-1));
    EXPECT_FALSE(QFile::exists(modulePath(data.path())));
    EXPECT_EQ(restarts, 1);

    // The restarted process: a new splash until the freshly downloaded module shows.
    app.reset();
    start();
    EXPECT_TRUE(app->splashShown());
    EXPECT_EQ(stored(), QJsonValue(-1));
    ASSERT_TRUE(http.replyApi(reply(QStringLiteral("8"), v8)));
    ASSERT_EQ(http.gets.size(), 1u);
    ASSERT_TRUE(http.replyModule(v8));
    EXPECT_TRUE(app->splashShown());
    moduleShows();
    EXPECT_FALSE(app->splashShown());
}

// Results are dispatched to the App, which keeps a success until the module sends initApp and
// passes later ones straight on. Loading the module is not enough to release a held result, since
// the journal is still empty at that point.
TEST_F(AppTest, SignInResultsReachTheModuleAsCopies)
{
    start();
    // Before any module: a success is held for "initApp", a failure is dropped.
    events::AccountsEvent early(events::AccountsEvent::ON_AUTH_SUCCESS, QStringLiteral("s-1"),
                                1700000000, QStringLiteral("gg"));
    events::dispatch(app.get(), early);
    events::AccountsEvent failed(events::AccountsEvent::ON_AUTH_FAILED);
    events::dispatch(app.get(), failed);
    ASSERT_TRUE(http.replyApi(reply(QStringLiteral("8"), v8)));
    ASSERT_TRUE(http.replyModule(v8));
    EXPECT_TRUE(modules.journal.isEmpty());

    auto* appObject = new QQuickItem(modules.root());
    events::Event init(QString(events::INIT_APP), true);
    events::dispatch(appObject, init);
    // Exactly one entry: the held success arrives and the earlier failure does not.
    ASSERT_EQ(modules.journal, QStringList{QStringLiteral("received onAuthSuccess")});
    EXPECT_EQ(modules.lastReceivedClass, &events::AccountsEvent::staticMetaObject);
    EXPECT_EQ(modules.lastSession, u"s-1/1700000000/gg");

    // A sign-in request drops the held result: a later "initApp" gets nothing.
    events::AuthEvent logIn(events::AuthEvent::LOG_IN, QStringLiteral("all"));
    events::dispatch(appObject, logIn);
    events::Event initAgain(QString(events::INIT_APP), true);
    events::dispatch(appObject, initAgain);
    EXPECT_EQ(modules.journal.size(), 1);

    events::AccountsEvent later(events::AccountsEvent::ON_AUTH_SUCCESS, QStringLiteral("s-2"),
                                1700000100, QStringLiteral("vk"));
    events::dispatch(app.get(), later);
    EXPECT_EQ(modules.journal.size(), 2);
    // The event lives on this test's stack, so the module must receive another object; lastSession
    // shows that the copy carries the same values.
    EXPECT_NE(modules.lastReceived, &later) << "the module gets a copy";
    EXPECT_EQ(modules.lastSession, u"s-2/1700000100/vk");
}

} // namespace
} // namespace zb::launcher
