// The real launcher shows the splash for the system language and the configured density
// class: with no platform to ask, its shot after the patience is the splash. The shots are
// kept in build/shots/launcher-splash-<case>.png.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct RunCase {
    const char* name;
    const char* lang; // LANG
    int density;      // display.density
    double scale;
    bool rightToLeft;
};
void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << c.name;
}

class LauncherSplash : public ::testing::TestWithParam<RunCase> {};

TEST_P(LauncherSplash, ShowsTheHeaderForTheSystemLanguageAndDensity)
{
    const RunCase& c = GetParam();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString config = work.filePath(QStringLiteral("config.json"));
    {
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QJsonObject json{
            {QStringLiteral("launcher"), QJsonObject{{QStringLiteral("shotPatienceMs"), 1500}}},
            {QStringLiteral("display"), QJsonObject{{QStringLiteral("density"), c.density}}}};
        f.write(QJsonDocument(json).toJson());
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : env.keys()) {
        if (name.startsWith(QLatin1String("LC_")))
            env.remove(name);
    }
    env.remove(QStringLiteral("LANGUAGE"));
    env.remove(QStringLiteral("ZEMBRIO_CONFIG"));
    env.insert(QStringLiteral("LANG"), QString::fromLatin1(c.lang));
    env.insert(QStringLiteral("ZEMBRIO_DATA_DIR"), work.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString shotFile = work.filePath(QStringLiteral("shot.png"));
    QProcess launcher;
    launcher.setProcessEnvironment(env);
    launcher.setProcessChannelMode(QProcess::MergedChannels);
    launcher.start(QStringLiteral(ZB_LAUNCHER),
                   {QStringLiteral("--config"), config, QStringLiteral("--shot"), shotFile});
    ASSERT_TRUE(launcher.waitForStarted(10000));
    const bool ended = launcher.waitForFinished(60000);
    if (!ended) {
        launcher.kill();
        launcher.waitForFinished(5000);
    }
    const QString output = QString::fromUtf8(launcher.readAll());
    ASSERT_TRUE(ended) << qPrintable(output);
    EXPECT_EQ(launcher.exitCode(), 0) << qPrintable(output);

    const QImage shot(shotFile);
    ASSERT_FALSE(shot.isNull()) << qPrintable(output);
    const QString dir = QStringLiteral(ZB_BINARY_DIR) + QStringLiteral("/shots");
    QDir().mkpath(dir);
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/launcher-splash-") + QString::fromLatin1(c.name) +
                          QStringLiteral(".png")));

    const QColor header(0xF8A30A);
    const QColor backdrop(0xF5F6FA);
    const double s = c.scale;
    EXPECT_EQ(shot.pixelColor(2, 2), header);
    EXPECT_EQ(shot.pixelColor(2, int(46 * s) - 2), header);
    EXPECT_EQ(shot.pixelColor(2, int(46 * s) + 1), backdrop);
    // The white tab lies on the reading side of the middle.
    const int middle = shot.width() / 2;
    const int y = int(12 * s);
    EXPECT_EQ(shot.pixelColor(middle - int(80 * s), y), c.rightToLeft ? header : QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(middle + int(80 * s), y), c.rightToLeft ? QColor(Qt::white) : header);
}

INSTANTIATE_TEST_SUITE_P(Runs, LauncherSplash,
                         ::testing::Values(RunCase{"EnglishAt160", "en_US.UTF-8", 160, 1, false},
                                           RunCase{"ArabicAt320", "ar_EG.UTF-8", 320, 2, true},
                                           RunCase{"RussianAt240", "ru_RU.UTF-8", 240, 1.5, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
