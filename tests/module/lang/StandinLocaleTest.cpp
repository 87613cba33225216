// The preloader against the real stand-in: its configuration (locale host, extra CA) and the
// fixture bundles it serves.
#include "NetworkForTest.h"
#include "module/core/ModuleState.h"
#include "module/lang/JSONSimpleResourceLoader.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/Str.h"
#include "module/lang/StringStore.h"
#include "platform/config/Deployment.h"
#include "platform/net/Http.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lumo;

using lumo::LumoPreloader;
using lumo::Str;
using lumo::StringStore;
using namespace Qt::StringLiterals;

namespace {

class Standin : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        process.setProgram(QStringLiteral(ZB_STANDIN));
        // Port 0 lets the system choose a free port, and the info path lies in a temporary
        // directory, so parallel runs do not collide.
        process.setArguments(
            {u"--listen"_s, u"127.0.0.1:0"_s, u"--info"_s, dir.filePath(u"info"_s)});
        process.start();
        ASSERT_TRUE(process.waitForStarted(10000));
        // The "listening" event names the configuration file, so nothing can be configured before
        // it arrives.
        const QJsonObject listening = nextEvent(u"listening"_s);
        ASSERT_FALSE(listening.isEmpty()) << "the stand-in did not start";
        QJsonObject config;
        QString error;
        ASSERT_TRUE(zb::config::readFile(listening.value(u"config"_s).toString(), config, error))
            << error.toStdString();
        zb::config::setDeployment(config);
        // Called after `setDeployment`, because the extra CA comes with the configuration just
        // installed.
        zb::net::reloadTrust();
    }

    void TearDown() override
    {
        // GoogleTest calls this even when an assertion in `SetUp` failed, so the process may never
        // have started. A process that ignores the polite request for five seconds is killed.
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
        // A main-connection command that does not fit the catalogue fails the test.
        while (process.canReadLine())
            seen << QJsonDocument::fromJson(process.readLine()).object();
        // Covers the lines skipped during the test as well as those drained just above.
        for (const QJsonObject& e : std::as_const(seen))
            if (e.value(u"event"_s).toString() == u"catalogueFault")
                ADD_FAILURE() << "a command outside the catalogue: "
                              << QJsonDocument(e).toJson(QJsonDocument::Compact).constData();
        resetModuleState();
    }

    // The next stdout line of the given event, skipping others (kept in `seen`).
    QJsonObject nextEvent(const QString& event, int ms = 10000)
    {
        // One deadline covers the whole call, so a steady stream of other events cannot prolong
        // it.
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            // Buffered lines are used up before waiting, since `waitForReadyRead` reports only new
            // data.
            while (process.canReadLine()) {
                const QJsonObject line = QJsonDocument::fromJson(process.readLine()).object();
                seen << line;
                if (line.value(u"event"_s).toString() == event)
                    return line;
            }
            // The deadline can pass between the loop check and this call, so the wait is kept to
            // at least one millisecond.
            process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        }
        // An empty object means that the time ran out.
        return {};
    }

    QStringList stringFilePaths()
    {
        // Collects output until 200 ms pass in silence. The name "none" serves only to match no
        // event, so each line lands in `seen`.
        while (process.waitForReadyRead(200) || process.canReadLine())
            nextEvent(u"none"_s, 200);
        QStringList out;
        for (const QJsonObject& e : std::as_const(seen)) {
            const QString path = e.value(u"path"_s).toString();
            if (path.startsWith(u"/10105/"))
                out << path;
        }
        return out;
    }

    QTemporaryDir dir;
    QProcess process;
    QList<QJsonObject> seen;
    lumo::test::ScopedNetwork network;
};

TEST_F(Standin, ArabicLaunchLoadsEnglishThenArabicAndStarts)
{
    LumoPreloader preloader;
    QSignalSpy complete(&preloader, &LumoPreloader::complete);
    preloader.initialize({{u"lang"_s, u"ar-EG"_s}, {u"mode"_s, u"gp"_s}});
    // Called right after `initialize`, so `complete` is left waiting for the string files.
    preloader.applicationInitialized();
    ASSERT_TRUE(complete.count() == 1 || complete.wait(10000));

    EXPECT_EQ(LumoPreloader::direction(), u"rtl"_s);
    EXPECT_EQ(StringStore::instance().localeChain(), (QStringList{u"ar"_s, u"en"_s}));
    EXPECT_EQ(Str::getBase(u"old_client_button"_s), u"تحديث"_s);
    EXPECT_EQ(Str::getPluralPhrase(u"gifts_count_p"_s, 2), u"2 هديتان"_s);
    // Naming "en" reads the English bundle directly, although Arabic comes first in the chain:
    // both bundles stay in the store.
    EXPECT_EQ(StringStore::instance().getString(
                  StringStore::BASE, u"lumo_settings_android_min_shower_gen"_s, {}, u"en"_s),
              u"47"_s);
    EXPECT_EQ(stringFilePaths(), (QStringList{u"/10105/en.json"_s, u"/10105/ar.json"_s}));
}

} // namespace
