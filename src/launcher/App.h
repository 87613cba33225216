#pragma once

#include "launcher/ModuleCache.h"
#include "launcher/ModuleImage.h"
#include "launcher/ParamsReply.h"

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QJsonValue>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>

namespace zb::store {
class Store;
}
namespace zb::time {
class Timer;
}
namespace zb::push {
class PushClient;
}
namespace zb::web {
class WebViewFactory;
}
namespace zb::events {
class Event;
class AccountsEvent;
} // namespace zb::events

namespace zb::launcher {
namespace accounts {
class AccountsManager;
struct AccountsSetup;
} // namespace accounts

class HttpClient;
class ModuleHost;
namespace services {
class BackgroundExit;
class PushRouter;
class WebPages;
} // namespace services

// What the host needs from its process: folders, keys, transport and loader.
struct AppSetup {
    QString versionLabel;
    QString storageDir;   // the app storage directory: the cache is written here
    QString installDir;   // the installation directory: read only, a fallback for the cache
    QByteArray publicKey; // raw Ed25519 key that every module must be signed with
    QUrl platformApi;     // the maker's platform, path /api; empty when none is configured
    QString locale;       // the first of the system's preferred language codes
    QString analyticsTrackerId;
    HttpClient* http = nullptr;
    ModuleHost* modules = nullptr;
    std::function<QQuickItem*(QQuickItem* parent)> makeSplash; // a plain item when empty
    // A fresh start of the process, which fetches the module again behind a new splash: after
    // "updateApp" has torn the module down, and when a module must be loaded after one has
    // run (the loader never takes a second). It carries the count of failed loads in a row.
    std::function<void(int loadFailures)> restart;
    int loadFailures = 0; // what the previous process handed over
    // The sign-in manager's collaborators (host, store and version label are filled in by
    // the host); without them the host starts with no sign-in.
    std::function<void(accounts::AccountsSetup&)> signIn;
    // The launcher's services: the push client (the sign-in's when none), the web views (none:
    // no web view here), the process end of the background exit and the system browser.
    push::PushClient* push = nullptr;
    web::WebViewFactory* webViews = nullptr;
    std::function<void(int code)> exitProcess;
    std::function<void(const QString& url)> openExternal;
};

// A cached module read and checked off the UI thread against one revision.
struct CheckedModule {
    QString revision;
    ModuleImage image; // the bytes read, whether they passed or not
    bool verified = false;
    QString source; // "cache" or "installation"; empty when there was none
    QString error;  // why a copy that was there cannot be used
};

// The launcher host: fetches the module revision named by the platform, verifies it,
// caches it per version label and starts it, then relays the events of both programs.
class App : public QQuickItem {
    Q_OBJECT
public:
    enum class Phase { Fetching, Downloading, Loading, Loaded, Running, Unloaded };
    Q_ENUM(Phase)

    static inline const QString STORE{};
    static constexpr int kRetryDelayMs = 5000;

    explicit App(AppSetup setup, QQuickItem* parent = nullptr);
    ~App() override;

    static App* instance;

    const QString& versionLabel() const { return m_setup.versionLabel; }
    const std::shared_ptr<store::Store>& appSO() const { return m_appSO; }
    accounts::AccountsManager* accountsManager() const { return m_accountsManager.get(); }

    Phase phase() const { return m_phase; }
    int errorAttemps() const { return m_errorAttemps; }
    int loadFailures() const { return m_loadFailures; }
    bool splashShown() const { return m_splash != nullptr; }
    QQuickItem* moduleContainer() const { return m_container; }
    QQuickItem* moduleRoot() const { return m_moduleRoot; }
    const std::optional<AppParams>& params() const { return m_params; }
    // The revision stored under the version label (null when nothing is stored).
    QJsonValue storedRevision() const;

    void getAppParamsLocate();
    void checkAttemps();
    void clearByteArray();
    void deactivateApp();

    QString cacheFilePath(const QString& root) const { return m_cache.filePath(root); }

    services::PushRouter& pushes() const { return *m_pushes; }
    services::BackgroundExit& background() const { return *m_background; }
    services::WebPages& webPages() const { return *m_webPages; }

signals:
    void phaseChanged(zb::launcher::App::Phase phase);
    // A module started (from "download", "cache" or "installation").
    void moduleLoaded(const QString& revision, const QString& source);

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    using Handler = void (App::*)(events::Event&);
    struct Route {
        QLatin1StringView type;
        Handler handler;
    };
    static const Route kRoutes[];

    void setPhase(Phase p);
    void handleReply(const QByteArray& body);
    void download();
    void downloadFailed();
    void loadFromCache();
    void startOffline();
    void verifyThenLoad(ModuleImage image, const QByteArray& signature, const QString& source);
    void load(const ModuleImage& image, const QString& source);
    void loadFailed(const QString& why);
    void postLater();
    void restartProcess();
    void writeBytesToFile();
    void addSplash();
    void dropSplash();
    void listen();
    void storeRevision(const QJsonValue& revision);
    QVariantMap launchParameters() const;
    QString acceptedRevision() const;

    // Reads the cache file and checks it against `revision` off the UI thread, then hands
    // it to `then` on the UI thread. A read already under way for that revision is joined:
    // the one started for the stored revision while the call is out is usually done by the
    // time the reply names it.
    void readFileIntoByteArray(const QString& revision,
                               std::function<void(const CheckedModule&)> then);
    void deliverCacheRead();
    void dropCacheRead();

    void onShowApp(events::Event& event);
    void onUpdateApp(events::Event& event);
    void onAuthResult(events::Event& event);
    void onAuthRequest(events::Event& event);
    void onInitApp(events::Event& event);
    void onAuthApp(events::Event& event);
    void onOpenProfile(events::Event& event);
    void onCloseProfile(events::Event& event);
    void noteEvent(events::Event& event);
    void startServices();
    void dispatchOnModule(const QString& type);

    AppSetup m_setup;
    ModuleCache m_cache;
    std::shared_ptr<store::Store> m_appSO;
    QQuickItem* m_container = nullptr;
    QPointer<QQuickItem> m_splash;
    QPointer<QQuickItem> m_moduleRoot;
    std::unique_ptr<time::Timer> m_retry;
    std::unique_ptr<time::Timer> m_restartLater;
    std::optional<AppParams> m_params;
    int m_errorAttemps = 0;
    int m_loadFailures = 0;
    int m_downloadFailures = 0; // in a row; back to 0 only by a completed download
    bool m_callInFlight = false;
    // The last module downloaded in this process, with the signature it came with.
    ModuleImage m_downloaded;
    QByteArray m_downloadedSignature;
    QObject* m_check = nullptr; // the pending check's watcher
    QString m_checkRevision;
    std::optional<CheckedModule> m_checked;
    std::function<void(const CheckedModule&)> m_afterCheck;
    // The last success, for a host started without a sign-in manager.
    std::unique_ptr<events::AccountsEvent> m_heldAuth;
    std::unique_ptr<accounts::AccountsManager> m_accountsManager;
    std::unique_ptr<services::PushRouter> m_pushes;
    std::unique_ptr<services::BackgroundExit> m_background;
    std::unique_ptr<services::WebPages> m_webPages;
    Phase m_phase = Phase::Fetching;
};

} // namespace zb::launcher
