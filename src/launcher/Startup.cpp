#include "launcher/Startup.h"

#include "launcher/App.h"
#include "launcher/HttpClient.h"
#include "launcher/Log.h"
#include "launcher/ModuleHost.h"
#include "launcher/accounts/AccountsManager.h"
#include "launcher/splash/NoltPreloader.h"
#include "launcher/splash/TabLabels.h"
#include "platform/config/Deployment.h"
#include "platform/net/Http.h"
#include "platform/push/Push.h"
#include "platform/signin/SignIn.h"
#include "platform/store/Store.h"
#include "platform/web/WebView.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFuture>
#include <QLocale>
#include <QMutex>
#include <QPointer>
#include <QQuickView>
#include <QScreen>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <unistd.h>

namespace zb::launcher {

namespace {
// Exit code of the event loop that asks main() to start the process afresh.
constexpr int kRestartCode = 0x5a5a;
// How a restart hands the count of failed loads to the next process.
constexpr char kLoadFailuresVariable[] = "ZEMBRIO_LOAD_FAILURES";

int g_handedLoadFailures = 0;
int g_restartLoadFailures = 0;

QUrl serviceAddress(const char* hostSetting, const QString& path = {})
{
    const QString host = config::text(QString::fromLatin1(hostSetting));
    if (host.isEmpty())
        return {};
    return QUrl(QStringLiteral("https://") + host + path);
}

// A density class forced by the deployment ("display.density", which the module reads too)
// stands for the screen's dots per inch: each class classifies as itself.
double splashDpi(const QQuickWindow* window)
{
    const qint64 forced = config::number(QStringLiteral("display.density"), 0);
    if (forced > 0)
        return double(std::min<qint64>(forced, 100000));
    const QScreen* screen = window ? window->screen() : nullptr;
    return screen ? screen->physicalDotsPerInch() : 96.0;
}

// The splash at the stage's size, with its tab labels in the system language.
QQuickItem* makeSplash(const QQuickItem& stage, QQuickItem* parent, const QString& language)
{
    auto* preloader = new splash::NoltPreloader(
        splash::SplashDevice{language, splashDpi(stage.window())}, parent);
    preloader->w = int(std::lround(stage.width()));
    preloader->h = int(std::lround(stage.height()));
    preloader->init();
    const splash::TabLabels labels = splash::tabLabels(language);
    preloader->postersTab(labels.posters);
    preloader->chatTab(labels.chat);
    return preloader;
}

// Timeouts are deployment settings too, so a test can hold them short.
void applyNetworkLimits()
{
    net::Limits limits = net::limits();
    limits.transferTimeoutMs =
        config::number(QStringLiteral("net.transferTimeoutMs"), limits.transferTimeoutMs);
    limits.deadlineMs = config::number(QStringLiteral("net.deadlineMs"), limits.deadlineMs);
    net::setLimits(limits);
}

// Saves the next frame the window swaps and hands on whether that worked.
void shootNextFrame(QQuickWindow& window, const QString& path, std::function<void(bool)> done)
{
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&window, path, done = std::move(done)] {
            QTimer::singleShot(0, &window,
                               [&window, path, done] { done(window.grabWindow().save(path)); });
        },
        Qt::SingleShotConnection);
    window.update();
}

// The one watch on the process's messages; messages come from any thread.
struct LineWatch {
    QMutex mutex;
    QtMessageHandler previous = nullptr;
    QString text; // empty: nothing is watched
    QPointer<QObject> context;
    std::function<void()> seen;
};

LineWatch& lineWatch()
{
    static LineWatch watch;
    return watch;
}

void watchMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    LineWatch& w = lineWatch();
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker lock(&w.mutex);
        previous = w.previous;
        if (!w.text.isEmpty() && message.contains(w.text)) {
            w.text.clear();
            if (w.context)
                QMetaObject::invokeMethod(w.context, std::move(w.seen), Qt::QueuedConnection);
        }
    }
    if (previous)
        previous(type, context, message);
}
} // namespace

void prepareProcess()
{
    // Qt keeps the compiled form of QML that is not compiled in under the user's cache
    // folder and loads it again unchecked; pointing the cache where no file can be means
    // nothing outside the signed bytes ever defines what the module runs. Compiled-in
    // QML is unaffected.
    qputenv("QML_DISK_CACHE_PATH", "/dev/null");
    qunsetenv("QML_FORCE_DISK_CACHE");
    bool ok = false;
    const int handed = qEnvironmentVariableIntValue(kLoadFailuresVariable, &ok);
    g_handedLoadFailures = ok && handed > 0 && handed < 1000 ? handed : 0;
    qunsetenv(kLoadFailuresVariable);
    web::initialize(); // before the application object
}

QUrl platformApi()
{
    return serviceAddress("hosts.platform", QStringLiteral("/api"));
}

struct Startup::Parts {
    Options options;
    QQuickView view;
    NetworkHttpClient http{config::number(QStringLiteral("launcher.downloadDeadlineMs"),
                                          NetworkHttpClient::kDownloadDeadlineMs)};
    MemoryModuleHost modules;
    signin::Networks networks = signin::desktopNetworks();
    std::unique_ptr<push::LocalPush> push =
        std::make_unique<push::LocalPush>(QUrl(config::text(QStringLiteral("push.endpoint"))));
    std::unique_ptr<web::WebViewFactory> webViews = web::qtWebViews();
    accounts::NetAccountsHttp accountsHttp;
    bool restart = false;
    bool moduleOnScreen = false;
    std::unique_ptr<App> host; // last, so it goes first

    void reportFrames();
    void shootWhenShown();
};

Startup::Startup(Options options) : m_parts(std::make_unique<Parts>())
{
    m_parts->options = std::move(options);
}

Startup::~Startup() = default;

bool Startup::restartRequested() const
{
    return m_parts->restart;
}

bool Startup::start()
{
    Parts& p = *m_parts;
    applyNetworkLimits();
    const QUrl api = platformApi();
    if (api.isEmpty())
        qCWarning(lcLauncher).noquote()
            << "no platform host is configured (hosts.platform; configuration:"
            << config::deploymentSource()
            << "): no service is called. Give a deployment configuration with --config FILE or "
               "ZEMBRIO_CONFIG.";

    // The TLS set-up (the backend and its trust) is ready by the time the call goes out,
    // made meanwhile on another thread while the window loads.
    QFuture<QSslConfiguration> tls = QtConcurrent::run(&net::tlsConfiguration);
    p.view.setResizeMode(QQuickView::SizeRootObjectToView);
    p.view.resize(p.options.windowSize);
    p.view.setSource(QUrl(QStringLiteral("qrc:/Main.qml")));
    tls.waitForFinished();
    if (p.view.status() != QQuickView::Ready)
        return false;
    QQuickItem* stage = p.view.rootObject();

    AppSetup setup;
    setup.versionLabel = QCoreApplication::applicationVersion();
    setup.storageDir = store::dataDir();
    setup.installDir = QCoreApplication::applicationDirPath();
    setup.publicKey =
        QByteArray::fromBase64(config::text(QStringLiteral("launcher.modulePublicKey")).toLatin1());
    setup.platformApi = api;
    setup.locale = QLocale::system().uiLanguages().value(0, QStringLiteral("en"));
    setup.analyticsTrackerId = config::text(QStringLiteral("analyticsTrackerId"));
    setup.http = &p.http;
    setup.modules = &p.modules;
    setup.loadFailures = g_handedLoadFailures;
    setup.push = p.push.get();
    setup.webViews = p.webViews.get();
    // A test deployment opens no outside page; the address is logged either way.
    if (config::flag(QStringLiteral("launcher.openExternal"), true))
        setup.openExternal = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    setup.makeSplash = [stage, language = setup.locale](QQuickItem* parent) {
        return makeSplash(*stage, parent, language);
    };
    setup.restart = [&p](int loadFailures) {
        p.restart = true;
        g_restartLoadFailures = loadFailures;
        QCoreApplication::exit(kRestartCode);
    };
    setup.signIn = [&p, locale = setup.locale](accounts::AccountsSetup& a) {
        a.google = p.networks.google.get();
        a.facebook = p.networks.facebook.get();
        a.vk = p.networks.vk.get();
        a.kit = p.networks.kit.get();
        a.push = p.push.get();
        a.http = &p.accountsHttp;
        a.platform = serviceAddress("hosts.platform");
        a.sideApi = serviceAddress("hosts.sideApi");
        a.locale = locale;
        a.deviceId = signin::deviceId();
    };

    // The splash is in the window before anything is read or checked; the module cache is
    // read and checked off this thread while the parameters call is out.
    p.host = std::make_unique<App>(std::move(setup));
    App* host = p.host.get();
    host->setParentItem(stage);
    host->setSize(stage->size());
    QObject::connect(stage, &QQuickItem::widthChanged, host,
                     [host, stage] { host->setSize(stage->size()); });
    QObject::connect(stage, &QQuickItem::heightChanged, host,
                     [host, stage] { host->setSize(stage->size()); });

    p.push->start();
    p.reportFrames();
    if (!p.options.shotFile.isEmpty() && !p.options.shotAfter.isEmpty())
        shootAfterLine(p.view, p.options.shotFile, p.options.shotAfter, p.options.shotDelayMs,
                       p.options.shotAfterBoundMs,
                       [](bool saved) { QCoreApplication::exit(saved ? 0 : 1); });
    else if (!p.options.shotFile.isEmpty())
        p.shootWhenShown();
    p.view.show();
    return true;
}

// Says when the splash and then the module first reach the screen.
void Startup::Parts::reportFrames()
{
    QObject::connect(
        &view, &QQuickWindow::frameSwapped, host.get(),
        [] { qCInfo(lcLauncher, "splash on screen"); }, Qt::SingleShotConnection);
    QObject::connect(host.get(), &App::phaseChanged, &view, [this](App::Phase phase) {
        if (phase != App::Phase::Running || moduleOnScreen)
            return;
        moduleOnScreen = true;
        QObject::connect(
            &view, &QQuickWindow::frameSwapped, host.get(),
            [] { qCInfo(lcLauncher, "module on screen"); }, Qt::SingleShotConnection);
        view.contentItem()->update();
    });
}

// Saves the first frame on which the module shows (or, failing that, whatever shows after
// the patience) and quits; used by `./dev run --shot`. A test that must see the module's own
// frame sets `launcher.shotPatienceMs` to 0 and bounds the wait itself: on a busy machine the
// patience would otherwise shoot the splash of a module that is merely slow.
void Startup::Parts::shootWhenShown()
{
    auto shoot = [this, path = options.shotFile] {
        shootNextFrame(view, path, [](bool saved) { QCoreApplication::exit(saved ? 0 : 1); });
    };
    QObject::connect(host.get(), &App::phaseChanged, &view, [shoot](App::Phase phase) {
        if (phase == App::Phase::Running)
            shoot();
    });
    const qint64 patienceMs = config::number(QStringLiteral("launcher.shotPatienceMs"), 20000);
    if (patienceMs > 0)
        QTimer::singleShot(int(std::min<qint64>(patienceMs, INT_MAX)), &view, shoot);
}

void shootAfterLine(QQuickWindow& window, const QString& path, const QString& text, int delayMs,
                    int boundMs, std::function<void(bool)> done)
{
    // Only one of the two ends calls `done`: the line or the bound.
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    auto once = [finish](bool saved) {
        if (auto f = std::exchange(*finish, nullptr))
            f(saved);
    };
    LineWatch& w = lineWatch();
    {
        QMutexLocker lock(&w.mutex);
        w.text = text;
        w.context = &window;
        w.seen = [&window, path, delayMs, once] {
            QTimer::singleShot(std::max(delayMs, 0), &window,
                               [&window, path, once] { shootNextFrame(window, path, once); });
        };
        if (!w.previous)
            w.previous = qInstallMessageHandler(&watchMessages);
    }
    QTimer::singleShot(std::max(boundMs, 0), &window, [text, boundMs, once] {
        {
            LineWatch& w = lineWatch();
            QMutexLocker lock(&w.mutex);
            if (w.text.isEmpty())
                return; // seen: the frame is on its way
            w.text.clear();
        }
        qCWarning(lcLauncher, "shot: no line with \"%s\" within %d ms", qPrintable(text), boundMs);
        once(false);
    });
}

void restartProcess(const std::vector<char*>& argv)
{
    qputenv(kLoadFailuresVariable, QByteArray::number(g_restartLoadFailures));
    ::execv("/proc/self/exe", argv.data());
}

} // namespace zb::launcher
