#include "launcher/Log.h"
#include "launcher/Startup.h"

#include <cstdio>
#include <vector>

#include <QApplication>
#include <QCommandLineParser>
#include <QStringList>

int main(int argc, char** argv)
{
    zb::launcher::prepareProcess();
    const std::vector<char*> originalArgv(argv, argv + argc + 1);
    int exitCode = 0;
    {
        // Widgets for the desktop's picture picker; the views stay Qt Quick.
        QApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("zembrio"));
        QCoreApplication::setApplicationVersion(QStringLiteral(ZB_VERSION_LABEL));

        QCommandLineParser parser;
        parser.addHelpOption();
        parser.addVersionOption();
        const QCommandLineOption shot(
            QStringLiteral("shot"),
            QStringLiteral("Render the first frame of the module to FILE and exit."),
            QStringLiteral("FILE"));
        const QCommandLineOption shotAfter(
            QStringLiteral("shot-after"),
            QStringLiteral("With --shot: render instead the first frame after a logged line "
                           "holds TEXT."),
            QStringLiteral("TEXT"));
        const QCommandLineOption shotDelay(
            QStringLiteral("shot-delay"),
            QStringLiteral("With --shot-after: render the first frame MS after that line."),
            QStringLiteral("MS"), QStringLiteral("0"));
        const QCommandLineOption config(QStringLiteral("config"),
                                        QStringLiteral("Deployment configuration (JSON)."),
                                        QStringLiteral("FILE"));
        const QCommandLineOption window(QStringLiteral("window"),
                                        QStringLiteral("The window's first size, WxH pixels."),
                                        QStringLiteral("WxH"), QStringLiteral("480x800"));
        parser.addOptions({shot, shotAfter, shotDelay, config, window});
        parser.process(app);

        zb::launcher::Startup::Options options{parser.value(shot), parser.value(shotAfter)};
        bool delayOk = false;
        options.shotDelayMs = parser.value(shotDelay).toInt(&delayOk);
        if (!delayOk || options.shotDelayMs < 0 || options.shotDelayMs > 60000) {
            std::fputs("zembrio: --shot-delay wants 0 to 60000 ms\n", stderr);
            return 1;
        }
        if (parser.isSet(shotAfter) &&
            (options.shotFile.isEmpty() || options.shotAfter.isEmpty())) {
            std::fputs("zembrio: --shot-after wants a TEXT and --shot FILE\n", stderr);
            return 1;
        }
        const QStringList size = parser.value(window).split(QLatin1Char('x'));
        bool wOk = false, hOk = false;
        if (size.size() == 2)
            options.windowSize = QSize(size[0].toInt(&wOk), size[1].toInt(&hOk));
        if (!wOk || !hOk || options.windowSize.width() < 1 || options.windowSize.height() < 1 ||
            options.windowSize.width() > 8192 || options.windowSize.height() > 8192) {
            std::fputs("zembrio: --window wants WxH, each 1 to 8192 pixels\n", stderr);
            return 1;
        }
        zb::launcher::Startup startup(std::move(options));
        if (!startup.start())
            return 1;
        exitCode = app.exec();
        if (!startup.restartRequested())
            return exitCode;
    }
    // Everything of the old module is gone with the application object; the same program
    // starts again and fetches the module anew behind a fresh splash.
    zb::launcher::restartProcess(originalArgv);
    qCWarning(zb::launcher::lcLauncher, "restart failed");
    return 1;
}
