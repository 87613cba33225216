#include "launcher/Startup.h"

#include <optional>
#include <thread>

#include <QEventLoop>
#include <QImage>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace zb::launcher {
namespace {

Q_LOGGING_CATEGORY(lcShotTest, "zb.shottest", QtInfoMsg)

// Every message the handler before the watch received.
QStringList& passedOn()
{
    static QStringList messages;
    return messages;
}

struct ShotCase {
    const char* name;
    const char* logged;    // the message the process logs
    bool fromOtherThread;  // logged off the window's thread
    int delayMs;           // after the line
    bool saved;            // a frame is saved (else the bound ends the wait)
    bool turnedBeforeShot; // the window turns green 100 ms after the line
};
void PrintTo(const ShotCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShotAfterLine : public ::testing::TestWithParam<ShotCase> {
protected:
    static void SetUpTestSuite()
    {
        // Stands for the launcher's own handler: the watch must hand every message on.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            passedOn() << message;
        });
    }
};

TEST_P(ShotAfterLine, SavesTheFrameAfterTheLineOrGivesUpAtTheBound)
{
    const ShotCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("shot.png"));
    QQuickWindow window;
    window.setColor(Qt::red);
    window.resize(40, 30);
    window.show();

    std::optional<bool> result;
    QEventLoop loop;
    shootAfterLine(window, path, QStringLiteral("banner: hello"), c.delayMs, 1500, [&](bool saved) {
        result = saved;
        loop.quit();
    });
    const QString message = QString::fromLatin1(c.logged);
    if (c.fromOtherThread)
        std::thread([&] { qCInfo(lcShotTest, "%s", qPrintable(message)); }).join();
    else
        qCInfo(lcShotTest, "%s", qPrintable(message));
    QTimer::singleShot(100, &window, [&] { window.setColor(Qt::green); });
    QTimer::singleShot(20000, &loop, [&] { loop.quit(); });
    loop.exec();

    ASSERT_TRUE(result.has_value()) << "neither a shot nor the bound";
    EXPECT_EQ(*result, c.saved);
    EXPECT_TRUE(passedOn().contains(message)) << "the message did not reach the handler before";
    const QImage shot(path);
    EXPECT_EQ(shot.isNull(), !c.saved);
    if (c.turnedBeforeShot) {
        EXPECT_EQ(shot.pixelColor(5, 5), QColor(Qt::green));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShotAfterLine,
    ::testing::Values(ShotCase{"line", "module: banner: hello there", false, 0, true, false},
                      ShotCase{"lineOffThread", "banner: hello", true, 0, true, false},
                      ShotCase{"delayed", "banner: hello", false, 400, true, true},
                      ShotCase{"otherLine", "banner: goodbye", false, 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zb::launcher
