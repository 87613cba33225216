#include "launcher/App.h"
#include "launcher/HttpClient.h"
#include "launcher/ModuleHost.h"
#include "launcher/accounts/AccountsManager.h"
#include "platform/push/Push.h"
#include "platform/signin/SignIn.h"
#include "platform/config/Deployment.h"
#include "platform/store/Store.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QTimer>

#include <unistd.h>

#include <vector>

namespace {
// Exit code of the event loop that asks main() to start the process afresh.
constexpr int kRestartCode = 0x5a5a;

// Saves the first frame on which the module shows (or, failing that, whatever shows after
// `patienceMs`) to `path` and quits; used by `./dev run --shot`.
void shootWhenShown(QQuickView& view, zb::launcher::App& host, const QString& path)
{
    auto shoot = [&view, path] {
        QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&view, path] {
            QTimer::singleShot(0, &view, [&view, path] {
                const bool saved = view.grabWindow().save(path);
                QCoreApplication::exit(saved ? 0 : 1);
            });
        }, Qt::SingleShotConnection);
        view.contentItem()->update();
    };
    QObject::connect(&host, &zb::launcher::App::phaseChanged, &view,
                     [shoot](zb::launcher::App::Phase p) {
                         if (p == zb::launcher::App::Phase::Running)
                             shoot();
                     });
    constexpr int patienceMs = 20000;
    QTimer::singleShot(patienceMs, &view, shoot);
}

QQuickItem* makeSplash(QQmlEngine* engine, QQuickItem* parent)
{
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Splash.qml")));
    auto* item = qobject_cast<QQuickItem*>(component.create());
    if (!item) {
        qWarning("launcher: %s", qPrintable(component.errorString()));
        return new QQuickItem(parent);
    }
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(parent);
    return item;
}
} // namespace

int main(int argc, char** argv)
{
    const std::vector<char*> originalArgv(argv, argv + argc + 1);
    int exitCode = 0;
    {
        QGuiApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("zembrio"));
        QCoreApplication::setApplicationVersion(QStringLiteral(ZB_VERSION_LABEL));

        QCommandLineParser parser;
        parser.addHelpOption();
        parser.addVersionOption();
        const QCommandLineOption shot(QStringLiteral("shot"),
                                      QStringLiteral("Render the first frame of the module to FILE and exit."),
                                      QStringLiteral("FILE"));
        const QCommandLineOption config(QStringLiteral("config"),
                                        QStringLiteral("Deployment configuration (JSON)."),
                                        QStringLiteral("FILE"));
        parser.addOptions({shot, config});
        parser.process(app);

        QQuickView view;
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(480, 800);

        zb::launcher::NetworkHttpClient http;
        zb::launcher::MemoryModuleHost modules;
        bool restart = false;
        zb::launcher::AppSetup setup;
        setup.versionLabel = QStringLiteral(ZB_VERSION_LABEL);
        setup.storageDir = zb::store::dataDir();
        setup.installDir = QCoreApplication::applicationDirPath();
        setup.publicKey = QByteArray::fromBase64(
            zb::config::text(QStringLiteral("launcher.modulePublicKey")).toLatin1());
        setup.platformApi = QUrl(QStringLiteral("https://") +
                                 zb::config::text(QStringLiteral("hosts.platform"),
                                                  QStringLiteral("zembrio.com")) +
                                 QStringLiteral("/api"));
        setup.locale = QLocale::system().uiLanguages().value(0, QStringLiteral("en"));
        zb::signin::Networks networks = zb::signin::desktopNetworks();
        const std::unique_ptr<zb::push::PushClient> push = zb::push::desktopPush();
        zb::launcher::accounts::NetAccountsHttp accountsHttp;
        setup.signIn = [&networks, &push, &accountsHttp, locale = setup.locale](zb::launcher::accounts::AccountsSetup& a) {
            a.google = networks.google.get();
            a.facebook = networks.facebook.get();
            a.vk = networks.vk.get();
            a.kit = networks.kit.get();
            a.push = push.get();
            a.http = &accountsHttp;
            a.platform = QUrl(QStringLiteral("https://") +
                              zb::config::text(QStringLiteral("hosts.platform"), QStringLiteral("zembrio.com")));
            a.sideApi = QUrl(QStringLiteral("https://") +
                             zb::config::text(QStringLiteral("hosts.sideApi"), QStringLiteral("api.zembrio.com")));
            a.locale = locale;
            a.deviceId = zb::signin::deviceId();
        };
        setup.http = &http;
        setup.modules = &modules;
        setup.makeSplash = [&view](QQuickItem* parent) { return makeSplash(view.engine(), parent); };
        setup.restart = [&restart] {
            restart = true;
            QCoreApplication::exit(kRestartCode);
        };

        // The host starts first, so the parameters call is under way while the window loads.
        auto* host = new zb::launcher::App(std::move(setup));
        QCoreApplication::processEvents();
        view.setSource(QUrl(QStringLiteral("qrc:/Main.qml")));
        if (view.status() != QQuickView::Ready)
            return 1;
        QQuickItem* stage = view.rootObject();
        host->setParentItem(stage);
        host->setSize(stage->size());
        QObject::connect(stage, &QQuickItem::widthChanged, host, [host, stage] { host->setSize(stage->size()); });
        QObject::connect(stage, &QQuickItem::heightChanged, host, [host, stage] { host->setSize(stage->size()); });

        if (parser.isSet(shot))
            shootWhenShown(view, *host, parser.value(shot));
        view.show();
        exitCode = app.exec();
        delete host;
        if (!restart)
            return exitCode;
    }
    // "updateApp": everything of the old module is gone with the application object; the
    // same program starts again and fetches the module anew behind a fresh splash.
    ::execv("/proc/self/exe", originalArgv.data());
    qWarning("launcher: restart failed");
    return 1;
}
