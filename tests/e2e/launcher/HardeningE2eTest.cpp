// The real launcher with the real module behind a hostile platform of the test's own:
// replies, modules and the data folder as an attacker or a broken network would shape them.
#include "Harness.h"
#include "HostilePlatform.h"
#include "LocalHttpServer.h"
#include "TempDir.h"
#include "platform/store/Store.h"

#include <cstring>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QProcess>
#include <QSslSocket>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <elf.h>
#include <sys/stat.h>

namespace zb::e2e {
namespace {

const QString kLabel = QStringLiteral(ZB_VERSION_LABEL);

QByteArray fileBytes(const char* path)
{
    QFile f(QString::fromLocal8Bit(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    return f.readAll();
}

// The module as the platform serves it, signed once per revision.
const QByteArray& servedModule()
{
    static const QByteArray bytes = fileBytes(ZB_SERVED_MODULE);
    return bytes;
}

class Hardening : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(platform.started()); }

    QString folder() const { return data.path() + u'/' + kLabel; }
    QVariant stored() const { return store::Store::open(QStringLiteral("app"))->value(kLabel); }

    // Every call names `revision` of the served module at /modules/lumo.so.
    void offerModule(const QString& revision)
    {
        const QByteArray signature = platform.sign(revision, servedModule());
        platform.serve(QStringLiteral("lumo.so"), servedModule());
        platform.route(
            QStringLiteral("/api"), [this, revision, signature](const auto&, QSslSocket* s) {
                HostilePlatform::answer(
                    s, 200, "application/json",
                    HostilePlatform::paramsReply(platform.moduleUrl(QStringLiteral("lumo.so")),
                                                 revision, signature));
            });
    }

    void platformDown()
    {
        platform.route(QStringLiteral("/api"), [](const auto&, QSslSocket* s) {
            HostilePlatform::answer(s, 503, "text/plain", "down\n");
        });
    }

    // Files `bytes` as the cache of the stored revision, with a signature for `signedFor`.
    void fileCache(const QString& storedRevision, const QString& signedFor, const QByteArray& bytes)
    {
        ASSERT_TRUE(store::Store::open(QStringLiteral("app"))->setValue(kLabel, storedRevision));
        ASSERT_TRUE(QDir().mkpath(folder()));
        QFile module(folder() + QStringLiteral("/app.so"));
        ASSERT_TRUE(module.open(QIODevice::WriteOnly));
        module.write(bytes);
        QFile signature(folder() + QStringLiteral("/app.so.sig"));
        ASSERT_TRUE(signature.open(QIODevice::WriteOnly));
        signature.write(signedFor.toUtf8() + '\n' + platform.sign(signedFor, bytes).toBase64() +
                        '\n');
    }

    test::TempDataDir data; // also the launcher's, so the test reads the same "app" store
    HostilePlatform platform;
};

// Two signed modules in one life of the process: the first refuses to start, and the
// second one's entry must run, not the first one's again.
TEST_F(Hardening, AModuleThatRefusedNeverRunsInPlaceOfTheNext)
{
    const QByteArray refuser = fileBytes(ZB_REFUSES);
    const QByteArray refuserSignature = platform.sign(QStringLiteral("8"), refuser);
    const QByteArray moduleSignature = platform.sign(QStringLiteral("9"), servedModule());
    platform.serve(QStringLiteral("refuser.so"), refuser);
    platform.serve(QStringLiteral("lumo.so"), servedModule());
    int calls = 0;
    platform.route(QStringLiteral("/api"), [&](const auto&, QSslSocket* s) {
        const bool first = ++calls == 1;
        HostilePlatform::answer(
            s, 200, "application/json",
            HostilePlatform::paramsReply(platform.moduleUrl(first ? QStringLiteral("refuser.so")
                                                                  : QStringLiteral("lumo.so")),
                                         first ? QStringLiteral("8") : QStringLiteral("9"),
                                         first ? refuserSignature : moduleSignature));
    });
    Launcher launcher(data.path());
    ASSERT_TRUE(launcher.start(platform.writeConfig()));
    const qint64 pid = launcher.pid();
    ASSERT_TRUE(launcher.waitForLine(QStringLiteral("module revision 9 loaded from the download"),
                                     1, 30000));
    ASSERT_TRUE(launcher.waitForLine(QStringLiteral("module on screen")));
    EXPECT_EQ(launcher.countLines(QStringLiteral("mark: refuser refused")), 1);
    EXPECT_EQ(launcher.pid(), pid) << "the same program, started afresh in place";
    EXPECT_TRUE(launcher.running());
    EXPECT_EQ(stored(), QVariant(QStringLiteral("9")));
}

// The window shows the splash first; the cached module is read and checked off the UI
// thread meanwhile.
TEST_F(Hardening, TheSplashIsOnScreenBeforeTheCachedModuleLoads)
{
    fileCache(QStringLiteral("8"), QStringLiteral("8"), servedModule());
    offerModule(QStringLiteral("8"));
    Launcher launcher(data.path());
    ASSERT_TRUE(launcher.start(platform.writeConfig()));
    ASSERT_TRUE(
        launcher.waitForLine(QStringLiteral("module revision 8 loaded from the cache"), 1, 30000));
    const int splash = launcher.indexOf(QStringLiteral("splash on screen"));
    EXPECT_GE(splash, 0);
    EXPECT_LT(splash, launcher.indexOf(QStringLiteral("module revision 8 loaded from the cache")));
    EXPECT_EQ(platform.count("GET", QStringLiteral("/modules/")), 0);
}

struct Unfetchable {
    const char* name;
    // The address the reply names, given the platform and a loopback port that refuses.
    std::function<QString(HostilePlatform&, quint16 closedPort, const QString& untrusted)> swfUrl;
};

void PrintTo(const Unfetchable& c, std::ostream* os)
{
    *os << c.name;
}

class UnfetchableModule : public Hardening, public ::testing::WithParamInterface<Unfetchable> {};

// Every reply is accepted, but the module it names cannot be had: after two immediate
// retries the calls wait 5000 ms, as for any other failure.
TEST_P(UnfetchableModule, BacksOffAfterTwoImmediateRetries)
{
    platform.route(QStringLiteral("/modules/"), [](const auto&, QSslSocket* s) {
        HostilePlatform::answer(s, 503, "text/plain", "down\n");
    });
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    // A TLS peer with a certificate of its own that nobody trusts.
    test::LocalHttpServer untrusted(true);
    untrusted.reply("/lumo.so", servedModule(), 200, "application/octet-stream");
    const QString url = GetParam().swfUrl(
        platform, closedPort, QStringLiteral("//127.0.0.1:%1/lumo.so").arg(untrusted.port()));
    platform.route(QStringLiteral("/api"), [url](const auto&, QSslSocket* s) {
        HostilePlatform::answer(
            s, 200, "application/json",
            HostilePlatform::paramsReply(url, QStringLiteral("8"), QByteArray(64, 's')));
    });
    Launcher launcher(data.path());
    ASSERT_TRUE(launcher.start(platform.writeConfig()));
    ASSERT_TRUE(
        waitFor([&] { return platform.count("POST", QStringLiteral("/api")) >= 3; }, 15000));
    EXPECT_FALSE(waitFor([&] { return platform.count("POST", QStringLiteral("/api")) > 3; }, 2500))
        << "retried at once: " << platform.count("POST", QStringLiteral("/api")) << " calls";
    ASSERT_TRUE(waitFor([&] { return platform.count("POST", QStringLiteral("/api")) >= 4; }, 8000));
    QList<qint64> calls;
    for (const HostilePlatform::Seen& s : platform.seen())
        if (s.path == u"/api")
            calls << s.atMs;
    EXPECT_GE(calls.at(3) - calls.at(2), 4000);
    EXPECT_EQ(launcher.countLines(QStringLiteral("module on screen")), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, UnfetchableModule,
    ::testing::Values(Unfetchable{"EmptyAddress", [](HostilePlatform&, quint16,
                                                     const QString&) { return QString(); }},
                      Unfetchable{"AddressWithAScheme",
                                  [](HostilePlatform& p, quint16, const QString&) {
                                      return QString(QStringLiteral("https:") +
                                                     p.moduleUrl(QStringLiteral("lumo.so")));
                                  }},
                      Unfetchable{"AddressWithoutAHost",
                                  [](HostilePlatform&, quint16, const QString&) {
                                      return QStringLiteral("///lumo.so");
                                  }},
                      Unfetchable{"DownloadAnswers503",
                                  [](HostilePlatform& p, quint16, const QString&) {
                                      return p.moduleUrl(QStringLiteral("lumo.so"));
                                  }},
                      Unfetchable{"ConnectionRefused",
                                  [](HostilePlatform&, quint16 port, const QString&) {
                                      return QStringLiteral("//127.0.0.1:%1/lumo.so").arg(port);
                                  }},
                      Unfetchable{"UntrustedCertificate",
                                  [](HostilePlatform&, quint16, const QString& untrusted) {
                                      return untrusted;
                                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// Whoever can write the data folder could file any older signed module as the cache; the
// offline start loads only one signed for the revision the store holds.
TEST_F(Hardening, OfflineAnOlderSignedModuleInTheCacheNeverStarts)
{
    fileCache(QStringLiteral("8"), QStringLiteral("5"), servedModule());
    platformDown();
    Launcher launcher(data.path());
    ASSERT_TRUE(launcher.start(platform.writeConfig()));
    ASSERT_TRUE(waitFor(
        [&] {
            return launcher.countLines(QStringLiteral("module not loaded")) +
                       launcher.countLines(QStringLiteral("loaded from the")) >
                   0;
        },
        20000))
        << qPrintable(launcher.lines().join(u'\n'));
    EXPECT_EQ(launcher.countLines(QStringLiteral("loaded from the cache")), 0);
    EXPECT_GE(launcher.indexOf(QStringLiteral("from the cache failed its signature check")), 0);
    EXPECT_FALSE(
        waitFor([&] { return launcher.countLines(QStringLiteral("module on screen")) > 0; }, 1000));
    EXPECT_EQ(stored(), QVariant(-1));
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/app.so")));
}

TEST_F(Hardening, OfflineTheModuleOfTheStoredRevisionStarts)
{
    fileCache(QStringLiteral("8"), QStringLiteral("8"), servedModule());
    platformDown();
    Launcher launcher(data.path());
    ASSERT_TRUE(launcher.start(platform.writeConfig()));
    ASSERT_TRUE(
        launcher.waitForLine(QStringLiteral("module revision 8 loaded from the cache"), 1, 20000));
    ASSERT_TRUE(launcher.waitForLine(QStringLiteral("module on screen")));
    EXPECT_EQ(platform.count("POST", QStringLiteral("/api")), 3);
}

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// Names, modes and bytes of everything under `dir`, to see that nothing changed there.
QStringList snapshot(const QString& dir)
{
    QStringList out{QString::number(modeOf(dir), 8)};
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        out << path + u' ' + QString::number(modeOf(path), 8) + u' ' +
                   QString::fromLatin1(
                       QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
    return out;
}

class CacheNotARegularFile;

struct CacheShape {
    const char* name;
    std::function<void(CacheNotARegularFile&)> arrange;
};

void PrintTo(const CacheShape& c, std::ostream* os)
{
    *os << c.name;
}

class CacheNotARegularFile : public Hardening, public ::testing::WithParamInterface<CacheShape> {
public:
    void prepare()
    {
        ASSERT_TRUE(
            store::Store::open(QStringLiteral("app"))->setValue(kLabel, QStringLiteral("8")));
        ASSERT_TRUE(QDir().mkpath(folder()));
    }
    void linkTo(const QString& target)
    {
        prepare();
        ASSERT_TRUE(QFile::link(target, folder() + QStringLiteral("/app.so")));
    }
    void pipe()
    {
        prepare();
        ASSERT_EQ(
            ::mkfifo(QFile::encodeName(folder() + QStringLiteral("/app.so")).constData(), 0600), 0);
    }
    // A module signed for the stored revision, valid in every way but reached by a link.
    void linkToASignedModule()
    {
        prepare();
        QFile module(elsewhere.filePath(QStringLiteral("app.so")));
        ASSERT_TRUE(module.open(QIODevice::WriteOnly));
        module.write(servedModule());
        module.close();
        QFile signature(folder() + QStringLiteral("/app.so.sig"));
        ASSERT_TRUE(signature.open(QIODevice::WriteOnly));
        signature.write("8\n" + platform.sign(QStringLiteral("8"), servedModule()).toBase64() +
                        '\n');
        ASSERT_TRUE(QFile::link(module.fileName(), folder() + QStringLiteral("/app.so")));
    }
    QTemporaryDir elsewhere;
};

// The cache names a device, a pipe or a file elsewhere: it is refused unread and without
// blocking, and the module comes from the platform.
TEST_P(CacheNotARegularFile, IsRefusedAndTheModuleDownloaded)
{
    GetParam().arrange(*this);
    offerModule(QStringLiteral("8"));
    Launcher launcher(data.path());
    ASSERT_TRUE(launcher.start(platform.writeConfig()));
    ASSERT_TRUE(launcher.waitForLine(QStringLiteral("module revision 8 loaded from the download"),
                                     1, 30000));
    ASSERT_TRUE(launcher.waitForLine(QStringLiteral("module on screen")));
    EXPECT_EQ(launcher.countLines(QStringLiteral("loaded from the cache")), 0);
    EXPECT_EQ(platform.count("GET", QStringLiteral("/modules/")), 1);
    EXPECT_EQ(modeOf(folder() + QStringLiteral("/app.so")) & 0777, 0600u)
        << "replaced by a file of our own";
}

INSTANTIATE_TEST_SUITE_P(
    Caches, CacheNotARegularFile,
    ::testing::Values(CacheShape{"LinkToADevice",
                                 [](CacheNotARegularFile& t) {
                                     t.linkTo(QStringLiteral("/dev/zero"));
                                 }},
                      CacheShape{"Pipe", [](CacheNotARegularFile& t) { t.pipe(); }},
                      CacheShape{"LinkToASignedModule",
                                 [](CacheNotARegularFile& t) { t.linkToASignedModule(); }}),
    [](const auto& info) { return std::string(info.param.name); });

class LinkedDataFolder;

struct LinkShape {
    const char* name;
    std::function<void(LinkedDataFolder&)> arrange;
    const char* logged; // what the log says of the refusal
};

void PrintTo(const LinkShape& c, std::ostream* os)
{
    *os << c.name;
}

class LinkedDataFolder : public Hardening, public ::testing::WithParamInterface<LinkShape> {
public:
    void SetUp() override
    {
        Hardening::SetUp();
        ASSERT_EQ(::chmod(QFile::encodeName(target.path()).constData(), 0755), 0);
    }
    void linkFolder(const QString& name)
    {
        ASSERT_TRUE(QFile::link(target.path(), data.path() + u'/' + name));
    }
    // The "app" store file is a link to a valid "app" store of another data folder.
    void linkStoreFile()
    {
        {
            test::TempDataDir other;
            ASSERT_TRUE(store::Store::open(QStringLiteral("app"))
                            ->setValue(QStringLiteral("owner"), QStringLiteral("other")));
            ASSERT_TRUE(QFile::copy(other.path() + QStringLiteral("/stores/s-app.store"),
                                    target.filePath(QStringLiteral("s-app.store"))));
        }
        ASSERT_TRUE(QDir().mkpath(data.path() + QStringLiteral("/stores")));
        ASSERT_TRUE(QFile::link(target.filePath(QStringLiteral("s-app.store")),
                                data.path() + QStringLiteral("/stores/s-app.store")));
    }
    QTemporaryDir target;
};

// Nothing is written through a link, and nothing that is not ours changes its mode; the
// module still runs, and the log says what was refused.
TEST_P(LinkedDataFolder, IsNeitherWrittenThroughNorChanged)
{
    GetParam().arrange(*this);
    const QStringList before = snapshot(target.path());
    offerModule(QStringLiteral("8"));
    Launcher launcher(data.path());
    ASSERT_TRUE(launcher.start(platform.writeConfig()));
    ASSERT_TRUE(launcher.waitForLine(QStringLiteral("module revision 8 loaded from the download"),
                                     1, 30000));
    ASSERT_TRUE(launcher.waitForLine(QString::fromLatin1(GetParam().logged)));
    launcher.stop();
    EXPECT_EQ(snapshot(target.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Folders, LinkedDataFolder,
    ::testing::Values(LinkShape{"VersionFolder", [](LinkedDataFolder& t) { t.linkFolder(kLabel); },
                                "refused to write the module cache"},
                      LinkShape{"StoresFolder",
                                [](LinkedDataFolder& t) { t.linkFolder(QStringLiteral("stores")); },
                                "refused to write into the store folder"},
                      LinkShape{"StoreFile", [](LinkedDataFolder& t) { t.linkStoreFile(); },
                                "is a link"}),
    [](const auto& info) { return std::string(info.param.name); });

// A data folder made from nothing: every folder and file in it is the owner's alone.
TEST_F(Hardening, WhatTheClientMakesInItsDataFolderIsOwnerOnly)
{
    const QString fresh = data.path() + QStringLiteral("/fresh");
    offerModule(QStringLiteral("8"));
    Launcher launcher(fresh);
    ASSERT_TRUE(launcher.start(platform.writeConfig()));
    ASSERT_TRUE(launcher.waitForLine(QStringLiteral("module revision 8 loaded from the download"),
                                     1, 30000));
    launcher.stop();
    const QString version = fresh + u'/' + kLabel;
    for (const QString& path : QStringList{fresh, fresh + QStringLiteral("/stores"), version})
        EXPECT_EQ(modeOf(path), 0700u) << qPrintable(path);
    for (const QString& path :
         QStringList{version + QStringLiteral("/app.so"), version + QStringLiteral("/app.so.sig"),
                     fresh + QStringLiteral("/stores/s-app.store")})
        EXPECT_EQ(modeOf(path), 0600u) << qPrintable(path);
}

// Qt keeps the compiled form of QML that is not compiled in under the user's cache folder
// and would load it on the next start; an altered copy there changes nothing the module
// shows.
TEST_F(Hardening, AnAlteredQmlDiskCacheChangesNothing)
{
    const QByteArray probe = fileBytes(ZB_QML_PROBE);
    const QByteArray signature = platform.sign(QStringLiteral("8"), probe);
    platform.serve(QStringLiteral("probe.so"), probe);
    platform.route(QStringLiteral("/api"), [this, signature](const auto&, QSslSocket* s) {
        HostilePlatform::answer(
            s, 200, "application/json",
            HostilePlatform::paramsReply(platform.moduleUrl(QStringLiteral("probe.so")),
                                         QStringLiteral("8"), signature));
    });
    QTemporaryDir cache;
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The cache as Qt writes it for this module's QML, then one constant in it changed.
    QProcess seed;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ZEMBRIO_DATA_DIR"), cache.filePath(QStringLiteral("seed-data")));
    seed.setProcessEnvironment(env);
    seed.start(QStringLiteral(ZB_QML_CACHE_SEED), {QStringLiteral(ZB_QML_PROBE)});
    ASSERT_TRUE(seed.waitForFinished(30000));
    const QByteArray white = QByteArray(reinterpret_cast<const char*>(u"#ffffff"), 14);
    const QByteArray red = QByteArray(reinterpret_cast<const char*>(u"#ff0000"), 14);
    int altered = 0;
    QDirIterator it(cache.path(), {QStringLiteral("*.qmlc")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        if (!bytes.contains(white))
            continue;
        bytes.replace(white, red);
        f.seek(0);
        f.write(bytes);
        ++altered;
    }
    ASSERT_GT(altered, 0) << "Qt wrote no compiled copy of the probe's QML to alter";

    Launcher launcher(data.path());
    launcher.setEnv(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    const QString shot = cache.filePath(QStringLiteral("shot.png"));
    ASSERT_TRUE(launcher.start(platform.writeConfig(), {QStringLiteral("--shot"), shot}));
    ASSERT_TRUE(launcher.waitForExit(30000)) << qPrintable(launcher.lines().join(u'\n'));
    ASSERT_GE(launcher.indexOf(QStringLiteral("module revision 8 loaded from the download")), 0);
    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::white))
        << "the screen came from the altered cache";
}

// No configuration, no service: the launcher names what is missing and calls nobody (it
// runs where no packet could leave, so a built-in public host would show as a failed call).
TEST_F(Hardening, WithoutAConfigurationNoServiceIsCalled)
{
    Launcher launcher(data.path());
    if (!launcher.isolateNetwork())
        GTEST_SKIP() << "no network namespace on this system";
    ASSERT_TRUE(launcher.start(QString()));
    ASSERT_TRUE(
        launcher.waitForLine(QStringLiteral("no platform host is configured (hosts.platform")));
    ASSERT_TRUE(launcher.waitForLine(QStringLiteral("--config FILE or ZEMBRIO_CONFIG")));
    ASSERT_TRUE(launcher.waitForLine(QStringLiteral("parameters call not sent"), 3));
    EXPECT_FALSE(waitFor([&] { return launcher.countLines(QStringLiteral("failed:")) > 0; }, 1500))
        << qPrintable(launcher.lines().join(u'\n'));
    EXPECT_EQ(launcher.countLines(QStringLiteral("HostNotFound")), 0);
    EXPECT_TRUE(launcher.running());
}

struct Drip {
    const char* name;
    const char* dripping; // the path whose reply trickles
    const char* logged;
};

void PrintTo(const Drip& c, std::ostream* os)
{
    *os << c.name;
}

class DrippingReply : public Hardening, public ::testing::WithParamInterface<Drip> {};

// A byte now and then keeps a transfer's idle timeout quiet for ever; the total deadline
// ends it, and the failure rule goes on.
TEST_P(DrippingReply, EndsAtTheDeadline)
{
    offerModule(QStringLiteral("8"));
    platform.route(QString::fromLatin1(GetParam().dripping),
                   [](const auto&, QSslSocket* s) { HostilePlatform::drip(s, 1 << 20, 200); });
    Launcher launcher(data.path());
    const QJsonObject limits{
        {QStringLiteral("net"), QJsonObject{{QStringLiteral("deadlineMs"), 1500}}},
        {QStringLiteral("launcher"), QJsonObject{{QStringLiteral("downloadDeadlineMs"), 1500}}}};
    ASSERT_TRUE(launcher.start(platform.writeConfig(limits)));
    ASSERT_TRUE(launcher.waitForLine(QString::fromLatin1(GetParam().logged), 2, 20000));
    EXPECT_GE(platform.count("POST", QStringLiteral("/api")), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, DrippingReply,
    ::testing::Values(Drip{"ParametersCall", "/api", "parameters call failed: deadline passed"},
                      Drip{"Download", "/modules/", "module download failed: deadline passed"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Elf {
    QHash<QString, QByteArray> sections; // by name
};

// The sections of a 64-bit ELF file, or none when it is not one.
Elf readElf(const QByteArray& bytes)
{
    Elf elf;
    Elf64_Ehdr header{};
    if (bytes.size() < qsizetype(sizeof header) ||
        !bytes.startsWith("\x7f"
                          "ELF") ||
        bytes.at(EI_CLASS) != ELFCLASS64)
        return elf;
    std::memcpy(&header, bytes.constData(), sizeof header);
    auto section = [&](int i) {
        Elf64_Shdr s{};
        const QByteArray raw =
            bytes.mid(qsizetype(header.e_shoff) + qsizetype(i) * header.e_shentsize, sizeof s);
        if (raw.size() == qsizetype(sizeof s))
            std::memcpy(&s, raw.constData(), sizeof s);
        return s;
    };
    const Elf64_Shdr names = section(header.e_shstrndx);
    for (int i = 0; i < header.e_shnum; ++i) {
        const Elf64_Shdr s = section(i);
        const QByteArray name =
            bytes.mid(qsizetype(names.sh_offset + s.sh_name), 64).split('\0').first();
        elf.sections.insert(QString::fromLatin1(name),
                            s.sh_type == SHT_NOBITS
                                ? QByteArray()
                                : bytes.mid(qsizetype(s.sh_offset), qsizetype(s.sh_size)));
    }
    return elf;
}

// What the stand-in serves as the module is stripped: no debug information travels, is
// hashed or mapped; it is kept beside the package, tied to it by build id and debug link.
TEST_F(Hardening, TheServedModuleIsStrippedAndItsDebugInformationKeptBeside)
{
    StandIn standin({}, false);
    ASSERT_TRUE(standin.started());
    Launcher launcher(data.path());
    ASSERT_TRUE(launcher.start(standin.configPath()));
    ASSERT_TRUE(launcher.waitForLine(QStringLiteral("module revision 8 loaded from the download"),
                                     1, 30000));
    ASSERT_TRUE(launcher.waitForLine(QStringLiteral("module on screen")));
    launcher.stop();
    QFile cached(folder() + QStringLiteral("/app.so"));
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    const QByteArray served = cached.readAll(); // what came over the wire, verified
    const Elf module = readElf(served);
    ASSERT_FALSE(module.sections.isEmpty());
    for (auto it = module.sections.cbegin(); it != module.sections.cend(); ++it)
        EXPECT_FALSE(it.key().startsWith(u".debug")) << qPrintable(it.key());
    EXPECT_FALSE(module.sections.contains(QStringLiteral(".symtab")));
    EXPECT_TRUE(module.sections.contains(QStringLiteral(".dynsym")))
        << "the loader still needs the entry";
    EXPECT_TRUE(
        module.sections.value(QStringLiteral(".gnu_debuglink")).startsWith("liblumo.so.debug"));

    QFile debugFile(QStringLiteral(ZB_SERVED_MODULE ".debug"));
    ASSERT_TRUE(debugFile.open(QIODevice::ReadOnly));
    const Elf debug = readElf(debugFile.readAll());
    EXPECT_FALSE(debug.sections.value(QStringLiteral(".debug_info")).isEmpty());
    const QByteArray buildId = module.sections.value(QStringLiteral(".note.gnu.build-id"));
    EXPECT_FALSE(buildId.isEmpty());
    EXPECT_EQ(debug.sections.value(QStringLiteral(".note.gnu.build-id")), buildId);
    EXPECT_EQ(served, servedModule());
}

} // namespace
} // namespace zb::e2e
