#pragma once

#include "launcher/ParamsReply.h"

#include <QByteArray>
#include <QJsonValue>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zb::store {
class Store;
}
namespace zb::time {
class Timer;
}
namespace zb::events {
class Event;
class AccountsEvent;
}

namespace zb::launcher {
namespace accounts {
class AccountsManager;
struct AccountsSetup;
}

class HttpClient;
class ModuleHost;

// What is kept beside a cached module: the revision it was signed for and the signature.
struct SignatureFile {
    QString revision;
    QByteArray signature;
};

// What the host needs from its process: folders, keys, transport and loader.
struct AppSetup {
    QString versionLabel;
    QString storageDir; // the app storage directory: the cache is written here
    QString installDir; // the installation directory: read only, a fallback for the cache
    QByteArray publicKey; // raw Ed25519 key that every module must be signed with
    QUrl platformApi;   // the maker's platform, path /api
    QString locale;     // the first of the system's preferred language codes
    HttpClient* http = nullptr;
    ModuleHost* modules = nullptr;
    std::function<QQuickItem*(QQuickItem* parent)> makeSplash; // a plain item when empty
    // Runs after "updateApp" tore the module down and cleared the cache: a fresh start of
    // the process, which fetches the module again behind a new splash.
    std::function<void()> restart;
    // The sign-in manager's collaborators (host, store and version label are filled in by
    // the host); without them the host starts with no sign-in.
    std::function<void(accounts::AccountsSetup&)> signIn;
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
    bool splashShown() const { return m_splash != nullptr; }
    QQuickItem* moduleContainer() const { return m_container; }
    QQuickItem* moduleRoot() const { return m_moduleRoot; }
    const std::optional<AppParams>& params() const { return m_params; }
    // The revision stored under the version label (null when nothing is stored).
    QJsonValue storedRevision() const;

    void getAppParamsLocate();
    void checkAttemps();
    // The cache file's bytes (and, beside them, their signature); empty after clearing.
    QByteArray readFileIntoByteArray(SignatureFile* signature = nullptr, QString* source = nullptr);
    void writeBytesToFile(const QByteArray& bytes, const SignatureFile& signature);
    void clearByteArray();
    void deactivateApp();

    QString cacheFilePath(const QString& root) const;

signals:
    void phaseChanged(zb::launcher::App::Phase phase);
    // A module started (from "download", "cache" or "installation").
    void moduleLoaded(const QString& revision, const QString& source);

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void setPhase(Phase p);
    void handleReply(const QByteArray& body);
    void download();
    void loadModule();
    void loadFailed(const QString& why);
    void postLater();
    void addSplash();
    void dropSplash();
    void listen();
    void onHostEvent(events::Event& event);
    void storeRevision(const QJsonValue& revision);
    QByteArray readCacheFile(SignatureFile* signature, QString* source) const;
    void preverifyCache();
    QVariantMap launchParameters() const;

    AppSetup m_setup;
    std::shared_ptr<store::Store> m_appSO;
    QQuickItem* m_container = nullptr;
    QPointer<QQuickItem> m_splash;
    QPointer<QQuickItem> m_moduleRoot;
    std::unique_ptr<time::Timer> m_retry;
    std::optional<AppParams> m_params;
    int m_errorAttemps = 0;
    int m_loadFailures = 0;
    bool m_callInFlight = false;
    // The last module downloaded in this process, with the signature it came with.
    QByteArray m_downloaded;
    SignatureFile m_downloadedSignature;
    bool m_offline = false; // the accepted reply is the built-in one
    struct Preverified {
        QString revision;
        QByteArray bytes;
        SignatureFile signature;
        QString source;
    };
    std::optional<Preverified> m_preverified;
    // The last success, for a host started without a sign-in manager.
    std::unique_ptr<events::AccountsEvent> m_heldAuth;
    std::unique_ptr<accounts::AccountsManager> m_accountsManager;
    Phase m_phase = Phase::Fetching;
};

} // namespace zb::launcher
