// The loader over HTTPS against the real stand-in's image host: fixture photos, hostile files,
// redirects that leave https or stay, a host that never answers, and one transfer per key.
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/ui/pictures/AvatarGenerator.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "platform/config/Deployment.h"
#include "platform/net/Http.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace lumo;
using namespace Qt::StringLiterals;

namespace {

class Standin : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetModuleState();
        ASSERT_TRUE(dir.isValid());
        process.setProgram(QStringLiteral(ZB_STANDIN));
        // Port 0 lets the system pick a free port, so the address is known only from the
        // configuration file named in the "listening" event.
        process.setArguments(
            {u"--listen"_s, u"127.0.0.1:0"_s, u"--info"_s, dir.filePath(u"info"_s)});
        process.start();
        ASSERT_TRUE(process.waitForStarted(10000));
        const QJsonObject listening = nextEvent(u"listening"_s);
        ASSERT_FALSE(listening.isEmpty()) << "the stand-in did not start";
        QJsonObject config;
        QString error;
        ASSERT_TRUE(zb::config::readFile(listening.value(u"config"_s).toString(), config, error))
            << error.toStdString();
        // The deployment has to be in place before the settings are reset and the endpoints
        // selected, or they would be read from the previous configuration.
        zb::config::setDeployment(config);
        zb::net::reloadTrust();
        // The hosts as the module reads them at its start.
        Settings::reset();
        Settings::selectMainEndpoints();
        host = config.value(u"hosts"_s).toObject().value(u"images"_s).toString();
        // Kept so that TearDown() can undo limits a test has tightened; they would otherwise carry
        // over into the next test.
        saved = zb::net::limits();
    }
    void TearDown() override
    {
        zb::net::setLimits(saved);
        // Asks the process to end first and kills it only if it is still running after five
        // seconds.
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
        resetModuleState();
    }
    // Returns the next unread event with this name, or an empty object once the time is up. Lines
    // passed over on the way are consumed but kept in seen, so they still count in
    // imageRequests().
    QJsonObject nextEvent(const QString& event, int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            while (process.canReadLine()) {
                const QJsonObject line = QJsonDocument::fromJson(process.readLine()).object();
                seen << line;
                if (line.value(u"event"_s).toString() == event)
                    return line;
            }
            // At least 1 ms, as the deadline may pass between the loop's test and this call.
            process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        }
        return {};
    }
    int imageRequests(const QString& path)
    {
        while (process.waitForReadyRead(200) || process.canReadLine())
            nextEvent(u"none"_s, 200);
        int n = 0;
        for (const QJsonObject& e : std::as_const(seen))
            n +=
                e.value(u"event"_s).toString() == u"image" && e.value(u"path"_s).toString() == path;
        return n;
    }
    QString url(const QString& path) const { return u"https://"_s + host + path; }

    struct Answer {
        int calls = 0;
        QImage picture;
    };
    // The callback holds a reference, so the Answer must live until the loader has called back or
    // dropped the request.
    PictureCallback into(Answer& a)
    {
        return [&a](const QImage& p, const QString&) {
            ++a.calls;
            a.picture = p;
        };
    }
    // Runs the event loop until the first call arrives, and returns false when the time runs out.
    bool wait(const Answer& a, int ms = 10000)
    {
        return QTest::qWaitFor([&] { return a.calls > 0; }, ms);
    }

    QTemporaryDir dir;
    QProcess process;
    QList<QJsonObject> seen;
    QString host;
    zb::net::Limits saved;
};

TEST_F(Standin, PhotoArrivesOnceForRequestsMadeTogether)
{
    Answer a, b;
    BitmapLoaderManager::load(url(u"/photos/astronaut_400_400.jpg"_s), into(a));
    BitmapLoaderManager::load(url(u"/photos/astronaut_400_400.jpg"_s), into(b));
    ASSERT_TRUE(wait(a) && wait(b));
    EXPECT_EQ(a.picture.size(), QSize(400, 300));
    EXPECT_EQ(a.picture.cacheKey(), b.picture.cacheKey());
    EXPECT_EQ(imageRequests(u"/photos/astronaut_400_400.jpg"_s), 1);
}

TEST_F(Standin, CardPictureComesFromTheImageHostUnderItsBuiltAddress)
{
    Answer a;
    BitmapLoaderManager::loadCard(2, into(a));
    ASSERT_TRUE(wait(a));
    EXPECT_EQ(a.picture.size(), QSize(96, 128));
}

// One row of the table: name becomes the test's suffix, and picture tells whether the path should
// still yield an image.
struct HostileCase {
    const char* name;
    const char* path;
    bool picture;
};

class HostileFiles : public Standin, public ::testing::WithParamInterface<HostileCase> {};

// Loads each address twice, plain and in avatar mode (the last argument). On failure the plain
// caller gets a null image and the avatar caller a letter tile, recognised by the background
// colour for "N" near its corner; nothing may stay in the cache. On success the avatar is 100 x
// 100 whatever the source size.
TEST_P(HostileFiles, AnswerLikeAFailedDownload)
{
    const QString address = url(QString::fromLatin1(GetParam().path));
    Answer plain, avatar;
    BitmapLoaderManager::load(address, into(plain), false);
    BitmapLoaderManager::load(address, into(avatar), true);
    ASSERT_TRUE(wait(plain) && wait(avatar)) << "every caller is answered";
    if (GetParam().picture) {
        EXPECT_FALSE(plain.picture.isNull());
        EXPECT_EQ(avatar.picture.size(), QSize(100, 100));
        return;
    }
    EXPECT_TRUE(plain.picture.isNull());
    EXPECT_EQ(avatar.picture.pixel(1, 1), AvatarGenerator::background(u"N"_s).rgb());
    EXPECT_TRUE(BitmapLoaderManager::getCashed(address).isNull());
}

// The last argument names each test after its row; GoogleTest needs these names to be unique and
// free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rows, HostileFiles,
    ::testing::Values(HostileCase{"TruncatedJpeg", "/hostile/truncated.jpg", false},
                      HostileCase{"TruncatedPng", "/hostile/truncated.png", false},
                      HostileCase{"LyingHeader", "/hostile/lying-header.png", false},
                      HostileCase{"ZeroByZero", "/hostile/zero.png", false},
                      HostileCase{"HeaderOf20000Square", "/hostile/bomb.png", false},
                      HostileCase{"DeflateBomb", "/hostile/deflate-bomb.png", false},
                      HostileCase{"Svg", "/hostile/drawing.svg", false},
                      HostileCase{"HtmlErrorPageWithStatus200", "/hostile/error-page.html", false},
                      HostileCase{"Missing", "/photos/nobody_100_100.jpg", false},
                      HostileCase{"RedirectToPlainHttp", "/hostile/redirect-http", false},
                      HostileCase{"RedirectStayingOnHttps", "/hostile/redirect-https", true},
                      HostileCase{"Gif", "/hostile/tiny.gif", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Standin, HostThatNeverAnswersFailsAtTheDeadline)
{
    // Starts from the saved limits so that only the two timeouts change. The 5000 ms wait is far
    // above the 800 ms deadline, so the answer has to come from the loader giving up, and no load
    // may remain counted afterwards.
    zb::net::Limits tight = saved;
    tight.transferTimeoutMs = 400;
    tight.deadlineMs = 800;
    zb::net::setLimits(tight);
    Answer a;
    BitmapLoaderManager::load(url(u"/hostile/hang"_s), into(a), true);
    ASSERT_TRUE(wait(a, 5000));
    EXPECT_EQ(a.picture.pixel(1, 1), AvatarGenerator::background(u"N"_s).rgb());
    EXPECT_EQ(BitmapLoaderManager::loadingCount(), 0);
}

TEST_F(Standin, PlainHttpAddressIsFetchedOverHttps)
{
    Answer a;
    // The same host that url() addresses with https, here given with http; the picture can arrive
    // only if the loader changes the scheme itself.
    BitmapLoaderManager::load(u"http://"_s + host + u"/photos/coffee_100_100.jpg"_s, into(a));
    ASSERT_TRUE(wait(a));
    EXPECT_EQ(a.picture.size(), QSize(100, 100));
}

} // namespace
