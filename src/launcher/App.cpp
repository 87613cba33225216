#include "launcher/App.h"

#include "events/AccountsEvent.h"
#include "events/AuthEvent.h"
#include "events/Event.h"
#include "events/EventOpenProfile.h"
#include "events/EventTypes.h"
#include "launcher/HttpClient.h"
#include "launcher/accounts/AccountsManager.h"
#include "launcher/ModuleHost.h"
#include "launcher/ModuleSignature.h"
#include "platform/push/Push.h"
#include "platform/store/Store.h"
#include "platform/time/Timer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace zb::launcher {

using events::Event;

App* App::instance = nullptr;

namespace {
constexpr char kCacheFile[] = "app.so";
constexpr char kSignatureSuffix[] = ".sig";
constexpr qint64 kMaxModuleBytes = 256 * 1024 * 1024;

bool readWhole(const QString& path, QByteArray& out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxModuleBytes)
        return false;
    out = f.readAll();
    return f.error() == QFileDevice::NoError && !out.isEmpty();
}

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return f.write(bytes) == bytes.size() && f.commit();
}
} // namespace

App::App(AppSetup setup, QQuickItem* parent)
    : QQuickItem(parent), m_setup(std::move(setup)), m_retry(std::make_unique<time::Timer>())
{
    Q_ASSERT(m_setup.http && m_setup.modules);
    instance = this;
    m_appSO = store::Store::open(QStringLiteral("app"));
    m_retry->setSingleShot(true);
    connect(m_retry.get(), &time::Timer::timeout, this, [this] { getAppParamsLocate(); });

    if (!m_appSO->contains(m_setup.versionLabel))
        storeRevision(QStringLiteral("7"));

    m_container = new QQuickItem(this);
    m_container->setObjectName(QStringLiteral("moduleContainer"));
    m_container->setSize(size());
    addSplash();
    listen();
    // It may report a stored session at once, so the listeners are in place before it.
    if (m_setup.signIn) {
        accounts::AccountsSetup accounts;
        m_setup.signIn(accounts);
        accounts.host = this;
        accounts.appSO = m_appSO;
        accounts.versionLabel = m_setup.versionLabel;
        push::PushClient* push = accounts.push;
        m_accountsManager = std::make_unique<accounts::AccountsManager>(std::move(accounts));
        // The push id may come without a user id; only an id is worth keeping.
        if (push)
            connect(push, &push::PushClient::idsAvailable, this, [this](const QString& userId, const QString&) {
                if (!userId.isEmpty())
                    m_accountsManager->saveApid(userId);
            });
    }
    getAppParamsLocate();
    // Runs after the call has gone out, so the check overlaps the network round trip.
    QMetaObject::invokeMethod(this, [this] { preverifyCache(); }, Qt::QueuedConnection);
}

App::~App()
{
    if (instance == this)
        instance = nullptr;
}

QJsonValue App::storedRevision() const
{
    const QVariant v = m_appSO->value(m_setup.versionLabel);
    return v.isValid() ? QJsonValue::fromVariant(v) : QJsonValue();
}

void App::storeRevision(const QJsonValue& revision)
{
    if (!m_appSO->setValue(m_setup.versionLabel, revision.toVariant()))
        qWarning("launcher: the app store could not be written");
}

void App::setPhase(Phase p)
{
    if (m_phase == p)
        return;
    m_phase = p;
    emit phaseChanged(p);
}

void App::listen()
{
    using namespace events;
    QSet<QString> types;
    for (const EventKind& kind : kEventTable)
        if (kind.route != Route::LauncherToModule)
            types.insert(QString(kind.type));
    for (const QString& type : std::as_const(types))
        addListener(this, type, this, [this](Event& e) { onHostEvent(e); });
}

void App::onHostEvent(Event& event)
{
    using namespace events;
    const QString type = event.type();
    if (type == SHOW_APP) {
        dropSplash();
        if (m_phase == Phase::Loaded)
            setPhase(Phase::Running);
    } else if (type == UPDATE_APP) {
        // The module is still inside its own dispatch; tear it down once that has returned.
        QMetaObject::invokeMethod(this, [this] {
            deactivateApp();
            clearByteArray();
            if (m_setup.restart)
                m_setup.restart();
        }, Qt::QueuedConnection);
    } else if (type == AccountsEvent::ON_AUTH_SUCCESS || type == AccountsEvent::ON_AUTH_FAILED) {
        auto* result = qobject_cast<AccountsEvent*>(&event);
        if (!result)
            return;
        // Forwarding dispatches the same object again, so the module receives a copy.
        if (m_moduleRoot)
            dispatch(m_moduleRoot, *result);
        if (type == AccountsEvent::ON_AUTH_SUCCESS)
            m_heldAuth.reset(static_cast<AccountsEvent*>(result->clone()));
    } else if (type == AuthEvent::LOG_IN || type == AuthEvent::LOG_OUT || type == AuthEvent::UPDATE) {
        auto* request = qobject_cast<AuthEvent*>(&event);
        const QString social = request ? request->social() : QString();
        qInfo("launcher: event %s AuthEvent social=%s", qPrintable(type), qPrintable(social));
        if (m_accountsManager) {
            m_accountsManager->auth(type, social);
        } else if (type == AuthEvent::LOG_IN) {
            // Every sign-in request drops the result held for the module.
            m_heldAuth.reset();
        }
    } else if (type == INIT_APP) {
        const AccountsEvent* held = m_accountsManager ? m_accountsManager->session() : m_heldAuth.get();
        if (held && m_moduleRoot) {
            std::unique_ptr<Event> copy(held->clone());
            dispatch(m_moduleRoot, *copy);
        }
    } else {
        // Sign-in, web view and push services plug in here; until then the host notes them.
        QString detail;
        if (auto* auth = qobject_cast<AuthEvent*>(&event))
            detail = QStringLiteral(" AuthEvent social=") + auth->social();
        else if (auto* page = qobject_cast<EventOpenProfile*>(&event))
            detail = QStringLiteral(" EventOpenProfile url=") + // no query: it may carry ids
                     QUrl(page->url()).adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
        qInfo("launcher: event %s%s", qPrintable(type), qPrintable(detail));
    }
}

void App::getAppParamsLocate()
{
    if (m_callInFlight)
        return;
    m_retry->stop();
    m_callInFlight = true;
    setPhase(Phase::Fetching);
    m_setup.http->postJson(m_setup.platformApi,
                           paramsRequestBody(m_setup.versionLabel, m_setup.locale),
                           [this, guard = QPointer<App>(this)](const HttpResult& r) {
                               if (!guard)
                                   return;
                               m_callInFlight = false;
                               m_offline = false;
                               if (!r.ok) {
                                   qInfo("launcher: parameters call failed: %s", qPrintable(r.error));
                                   checkAttemps();
                                   return;
                               }
                               handleReply(r.body);
                           });
}

void App::handleReply(const QByteArray& body)
{
    std::optional<AppParams> reply = parseParamsReply(body);
    if (!reply) {
        qInfo("launcher: unusable parameters reply");
        checkAttemps();
        return;
    }
    m_params = std::move(reply);
    m_errorAttemps = 0;
    if (sameRevision(storedRevision(), m_params->swfRevision)) {
        loadModule();
    } else {
        clearByteArray();
        download();
    }
}

void App::download()
{
    const QString address = moduleAddress(m_params->swfUrl);
    if (address.isEmpty()) {
        qInfo("launcher: the module address is not usable");
        checkAttemps();
        return;
    }
    setPhase(Phase::Downloading);
    m_setup.http->getBinary(QUrl(address), [this, guard = QPointer<App>(this)](const HttpResult& r) {
        if (!guard)
            return;
        if (!r.ok) {
            qInfo("launcher: module download failed: %s", qPrintable(r.error));
            checkAttemps();
            return;
        }
        m_errorAttemps = 0;
        m_downloaded = r.body;
        m_downloadedSignature = {revisionText(m_params->swfRevision), m_params->signature};
        loadModule();
    });
}

void App::loadModule()
{
    setPhase(Phase::Loading);
    const bool fresh = !sameRevision(storedRevision(), m_params->swfRevision);
    QByteArray bytes;
    SignatureFile signature;
    QString source;
    if (fresh) {
        bytes = m_downloaded;
        signature = m_downloadedSignature;
        source = QStringLiteral("download");
    }
    const QString revision = revisionText(m_params->swfRevision);
    // Checked while the parameters call was under way, against the same revision.
    const bool preverified = !fresh && !m_offline && m_preverified && m_preverified->revision == revision;
    if (preverified) {
        bytes = std::move(m_preverified->bytes);
        signature = m_preverified->signature;
        source = m_preverified->source;
    } else if (!fresh) {
        bytes = readFileIntoByteArray(&signature, &source);
    }
    m_preverified.reset();
    // The platform vouches for the revision it names; offline, the built-in reply names only
    // what the store holds, so the bytes must carry the platform's signature for the
    // revision recorded beside them.
    const QString signedRevision = m_offline && !fresh && !signature.revision.isEmpty() ? signature.revision : revision;
    if (bytes.isEmpty()) {
        loadFailed(QStringLiteral("no module bytes"));
        return;
    }
    if (!preverified && !verifyModule(m_setup.publicKey, signedRevision, bytes, signature.signature)) {
        loadFailed(QStringLiteral("the module from the ") + source +
                   QStringLiteral(" failed its signature check"));
        return;
    }
    QString error;
    QQuickItem* root = m_setup.modules->load(bytes, launchParameters(), m_container, error);
    if (!root) {
        loadFailed(error);
        return;
    }
    m_moduleRoot = root;
    m_loadFailures = 0;
    storeRevision(m_params->swfRevision);
    if (!m_downloaded.isEmpty())
        writeBytesToFile(m_downloaded, m_downloadedSignature);
    qInfo("launcher: module revision %s loaded from the %s", qPrintable(revision), qPrintable(source));
    setPhase(m_splash ? Phase::Loaded : Phase::Running);
    emit moduleLoaded(revision, source);
}

void App::loadFailed(const QString& why)
{
    qInfo("launcher: module not loaded: %s", qPrintable(why));
    clearByteArray();
    // A module that keeps failing backs off like the parameters call does, instead of
    // being fetched again in a tight loop.
    ++m_loadFailures;
    if (m_loadFailures < 3)
        getAppParamsLocate();
    else
        postLater();
}

void App::postLater()
{
    setPhase(Phase::Fetching);
    m_retry->start(kRetryDelayMs);
}

void App::checkAttemps()
{
    ++m_errorAttemps;
    if (m_errorAttemps < 3) {
        getAppParamsLocate();
    } else if (m_errorAttemps == 3) {
        if (!readFileIntoByteArray().isEmpty()) {
            m_offline = true;
            handleReply(builtInReply(storedRevision()));
        }
        else
            postLater();
    } else {
        postLater();
    }
}

QString App::cacheFilePath(const QString& root) const
{
    return QDir(root).filePath(m_setup.versionLabel + u'/' + QLatin1StringView(kCacheFile));
}

QByteArray App::readCacheFile(SignatureFile* signature, QString* source) const
{
    for (const QString& root : {m_setup.storageDir, m_setup.installDir}) {
        if (root.isEmpty())
            continue;
        const QString path = cacheFilePath(root);
        if (!QFileInfo::exists(path))
            continue;
        QByteArray bytes;
        if (!readWhole(path, bytes))
            return {};
        if (signature) {
            QByteArray sig;
            readWhole(path + QLatin1StringView(kSignatureSuffix), sig);
            const QList<QByteArray> lines = sig.trimmed().split('\n');
            signature->revision = lines.size() == 2 ? QString::fromUtf8(lines.first().trimmed()) : QString();
            signature->signature = QByteArray::fromBase64(lines.last().trimmed());
        }
        if (source)
            *source = root == m_setup.storageDir ? QStringLiteral("cache") : QStringLiteral("installation");
        return bytes;
    }
    return {};
}

QByteArray App::readFileIntoByteArray(SignatureFile* signature, QString* source)
{
    QByteArray bytes = readCacheFile(signature, source);
    if (bytes.isEmpty())
        clearByteArray();
    return bytes;
}

void App::preverifyCache()
{
    const QJsonValue stored = storedRevision();
    if (!(stored.isString() || stored.isDouble()) || sameRevision(stored, QJsonValue(-1)))
        return;
    Preverified p;
    p.revision = revisionText(stored);
    p.bytes = readCacheFile(&p.signature, &p.source);
    if (!p.bytes.isEmpty() && verifyModule(m_setup.publicKey, p.revision, p.bytes, p.signature.signature))
        m_preverified = std::move(p);
}

void App::writeBytesToFile(const QByteArray& bytes, const SignatureFile& signature)
{
    const QString path = cacheFilePath(m_setup.storageDir);
    const bool ok = QDir().mkpath(QFileInfo(path).absolutePath()) &&
                    writeWhole(path + QLatin1StringView(kSignatureSuffix),
                               signature.revision.toUtf8() + '\n' + signature.signature.toBase64() + '\n') &&
                    writeWhole(path, bytes);
    if (!ok) {
        qWarning("launcher: the module cache could not be written");
        clearByteArray();
    }
}

void App::clearByteArray()
{
    m_preverified.reset();
    storeRevision(QJsonValue(-1));
    const QString path = cacheFilePath(m_setup.storageDir);
    QFile::remove(path);
    QFile::remove(path + QLatin1StringView(kSignatureSuffix));
}

void App::deactivateApp()
{
    dropSplash();
    if (m_moduleRoot) {
        Event deactivate(QString(events::ON_DEACTIVATE), true);
        events::dispatch(m_moduleRoot, deactivate);
        m_setup.modules->unload();
        m_moduleRoot.clear();
    }
    setPhase(Phase::Unloaded);
}

QVariantMap App::launchParameters() const
{
    return {{QStringLiteral("i"), m_params->instid},
            {QStringLiteral("mode"), QStringLiteral("gp")},
            {QStringLiteral("store"), STORE},
            {QStringLiteral("revision"), revisionText(m_params->swfRevision)},
            {QStringLiteral("version"), m_setup.versionLabel},
            {QStringLiteral("lang"), m_setup.locale}};
}

void App::addSplash()
{
    m_splash = m_setup.makeSplash ? m_setup.makeSplash(this) : new QQuickItem(this);
    m_splash->setParentItem(this);
    m_splash->setObjectName(QStringLiteral("splash"));
    m_splash->setSize(size());
}

void App::dropSplash()
{
    if (!m_splash)
        return;
    m_splash->setVisible(false);
    m_splash->deleteLater();
    m_splash.clear();
}

void App::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (!m_container)
        return;
    m_container->setSize(newGeometry.size());
    if (m_splash)
        m_splash->setSize(newGeometry.size());
}

} // namespace zb::launcher
