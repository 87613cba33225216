#include "launcher/Log.h"
#include "launcher/Startup.h"

#include <vector>

#include <QCommandLineParser>
#include <QGuiApplication>

int main(int argc, char** argv)
{
    zb::launcher::prepareProcess();
    const std::vector<char*> originalArgv(argv, argv + argc + 1);
    int exitCode = 0;
    {
        QGuiApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("zembrio"));
        QCoreApplication::setApplicationVersion(QStringLiteral(ZB_VERSION_LABEL));

        QCommandLineParser parser;
        parser.addHelpOption();
        parser.addVersionOption();
        const QCommandLineOption shot(
            QStringLiteral("shot"),
            QStringLiteral("Render the first frame of the module to FILE and exit."),
            QStringLiteral("FILE"));
        const QCommandLineOption config(QStringLiteral("config"),
                                        QStringLiteral("Deployment configuration (JSON)."),
                                        QStringLiteral("FILE"));
        parser.addOptions({shot, config});
        parser.process(app);

        zb::launcher::Startup startup({parser.value(shot)});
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
