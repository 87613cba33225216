/*
 * Starts a downloadable module inside the host item and relays events between it and the
 * launcher's services. Start-up asks the platform for parameters; the revision in the reply
 * decides between the cached module and a fresh download, and the bytes pass a signature check off
 * the UI thread before they are loaded. Failures return to the parameters call through counters
 * that choose between an immediate retry, an offline start and a delayed one. The revision in the
 * app store and the files in the cache must change together, and the handlers reach the module
 * through m_moduleRoot, which is null while none is loaded.
 */
#include "launcher/App.h"

#include "events/AccountsEvent.h"
#include "events/AuthEvent.h"
#include "events/Event.h"
#include "events/EventOpenProfile.h"
#include "events/EventTypes.h"
#include "events/NotificationEvent.h"
#include "launcher/HttpClient.h"
#include "launcher/Log.h"
#include "launcher/ModuleHost.h"
#include "launcher/accounts/AccountsManager.h"
#include "launcher/services/BackgroundExit.h"
#include "launcher/services/PushRouter.h"
#include "launcher/services/WebPages.h"
#include "launcher/splash/NoltPreloader.h"
#include "platform/analytics/Analytics.h"
#include "platform/device/KeepAwake.h"
#include "platform/push/Push.h"
#include "platform/store/Store.h"
#include "platform/time/Timer.h"
#include "platform/web/PageAddress.h"

#include <algorithm>
#include <cmath>

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QtConcurrent/QtConcurrentRun>

namespace zb::launcher {

using events::AccountsEvent;
using events::AuthEvent;
using events::Event;

// Points at the App constructed last; the destructor clears it only while it still names the
// object being destroyed.
App* App::instance = nullptr;

namespace {
// Runs on a pool thread, so it works on what it is handed and touches no App state. The outcome
// has three forms: no image, with the cache's own error; an image that is not verified, with the
// signature error; or a verified image.
CheckedModule readAndVerify(const ModuleCache& cache, const QByteArray& publicKey,
                            const QString& revision)
{
    ModuleCache::Entry entry = cache.read();
    CheckedModule checked;
    checked.revision = revision;
    checked.source = entry.source;
    checked.error = entry.error;
    checked.image = std::move(entry.image);
    // Against the revision asked for, never the one written beside the bytes: offline that
    // is the stored revision, so an older signed module put in the folder does not start.
    checked.verified =
        !checked.image.isEmpty() && checked.image.verify(publicKey, revision, entry.signature);
    // An empty image keeps the error the cache reported, so a missing file is not logged as a bad
    // signature.
    if (!checked.image.isEmpty() && !checked.verified)
        checked.error = QStringLiteral("the module from the ") + checked.source +
                        QStringLiteral(" failed its signature check");
    return checked;
}

// Runs `work` on the thread pool and hands its result to `then` on `owner`'s thread; the
// result is dropped when the owner is gone by then.
template <class T, class Work, class Then> QObject* offThread(QObject* owner, Work work, Then then)
{
    // As a child of the owner the watcher dies with it, which also cuts the connection. The pool
    // job itself still runs to its end.
    auto* watcher = new QFutureWatcher<T>(owner);
    QObject::connect(watcher, &QFutureWatcherBase::finished, owner,
                     [watcher, then = std::move(then)]() mutable {
                         // Deletion is deferred, so the watcher is still there for result() below.
                         // A caller that keeps the returned pointer has to forget it once `then`
                         // runs.
                         watcher->deleteLater();
                         then(watcher->result());
                     });
    // Set after the connection, so that even work that ends at once is reported.
    watcher->setFuture(QtConcurrent::run(std::move(work)));
    return watcher;
}
} // namespace

// The host's handlers of the events of both programs.
const App::Route App::kRoutes[] = {
    {events::SHOW_APP, &App::onShowApp},
    {events::UPDATE_APP, &App::onUpdateApp},
    {QLatin1StringView("onAuthSuccess"), &App::onAuthResult},
    {QLatin1StringView("onAuthFailed"), &App::onAuthResult},
    {QLatin1StringView("logIn"), &App::onAuthRequest},
    {QLatin1StringView("logOut"), &App::onAuthRequest},
    {QLatin1StringView("update"), &App::onAuthRequest},
    {events::INIT_APP, &App::onInitApp},
    {events::AUTH_APP, &App::onAuthApp},
    {QLatin1StringView("openProfile"), &App::onOpenProfile},
    {QLatin1StringView("closeProfile"), &App::onCloseProfile},
};

// The order matters: the store is opened before any revision is read, the services exist before
// the listeners that call them, and the parameters call comes last because its answer may need all
// of them.
App::App(AppSetup setup, QQuickItem* parent)
    : QQuickItem(parent), m_setup(std::move(setup)),
      m_cache(m_setup.storageDir, m_setup.installDir, m_setup.versionLabel),
      m_retry(std::make_unique<time::Timer>()), m_restartLater(std::make_unique<time::Timer>()),
      m_loadFailures(m_setup.loadFailures)
{
    Q_ASSERT(m_setup.http && m_setup.modules);
    instance = this;
    m_appSO = store::Store::open(QStringLiteral("app"));
    m_retry->setSingleShot(true);
    connect(m_retry.get(), &time::Timer::timeout, this, [this] { getAppParamsLocate(); });
    m_restartLater->setSingleShot(true);
    connect(m_restartLater.get(), &time::Timer::timeout, this, [this] { restartProcess(); });

    // The store is keyed by version label, so each launcher version keeps its own revision. A
    // label without an entry starts at "7". After clearByteArray the entry exists and holds -1, so
    // this does not run again for it.
    if (!m_appSO->contains(m_setup.versionLabel))
        storeRevision(QStringLiteral("7"));

    m_container = new QQuickItem(this);
    m_container->setObjectName(QStringLiteral("moduleContainer"));
    m_container->setSize(size());
    addSplash();
    analytics::tracker().start(m_setup.analyticsTrackerId);
    startServices();
    listen();
    device::keepAwake().setKeepAwake(true);
    // It may report a stored session at once, so the listeners are in place before it.
    if (m_setup.signIn) {
        accounts::AccountsSetup accounts;
        m_setup.signIn(accounts);
        // Set after the hook has filled the record, so these three values replace whatever the
        // hook put there.
        accounts.host = this;
        accounts.appSO = m_appSO;
        accounts.versionLabel = m_setup.versionLabel;
        // Taken out before the record is moved into the manager. It serves as the launcher's push
        // client only if the setup brought none.
        push::PushClient* push = accounts.push;
        if (!m_setup.push)
            m_setup.push = push;
        m_accountsManager = std::make_unique<accounts::AccountsManager>(std::move(accounts));
        // The push id may come without a user id; only an id is worth keeping.
        if (push)
            connect(push, &push::PushClient::idsAvailable, this,
                    [this](const QString& userId, const QString&) {
                        if (!userId.isEmpty())
                            m_accountsManager->saveApid(userId);
                    });
    }
    if (m_setup.push)
        connect(m_setup.push, &push::PushClient::notificationReceived, this,
                [this](const QVariantMap& record) { m_pushes->onNotificationReceived(record); });
    // Read and checked off the UI thread while the call is under way.
    const QJsonValue stored = storedRevision();
    // -1 is the mark clearByteArray leaves for "nothing cached", so there is nothing to read then.
    // The empty callback means the result waits in m_checked until loadFromCache or startOffline
    // asks for the same revision.
    if ((stored.isString() || stored.isDouble()) && !sameRevision(stored, QJsonValue(-1)))
        readFileIntoByteArray(revisionText(stored), {});
    getAppParamsLocate();
}

App::~App()
{
    m_webPages.reset(); // its view lives on this item

    device::keepAwake().setKeepAwake(false);
    if (instance == this)
        instance = nullptr;
}

// Gives a null JSON value when the store has no entry, and otherwise keeps the stored type, string
// or number.
QJsonValue App::storedRevision() const
{
    const QVariant v = m_appSO->value(m_setup.versionLabel);
    return v.isValid() ? QJsonValue::fromVariant(v) : QJsonValue();
}

void App::storeRevision(const QJsonValue& revision)
{
    if (!m_appSO->setValue(m_setup.versionLabel, revision.toVariant()))
        qCWarning(lcLauncher, "the app store could not be written");
}

// Needs an accepted reply: m_params is dereferenced unchecked. The text form is what the signature
// is checked against and what the cache is written with.
QString App::acceptedRevision() const
{
    return revisionText(m_params->swfRevision);
}

// Setting the current phase again emits nothing, so postLater followed by getAppParamsLocate
// reports Fetching once.
void App::setPhase(Phase p)
{
    if (m_phase == p)
        return;
    m_phase = p;
    emit phaseChanged(p);
}

// The host is both target and context, so the listeners go away with it and a handler is not run
// on a destroyed App.
void App::listen()
{
    for (const Route& route : kRoutes)
        events::addListener(this, QString(route.type), this,
                            [this, handler = route.handler](Event& e) { (this->*handler)(e); });
}

// Builds the services and gives them hooks into this object. It runs before the accounts manager
// is made, so hooks that use the manager test for it when they are called.
void App::startServices()
{
    using namespace services;
    m_pushes = std::make_unique<PushRouter>(PushRouter::Hooks{
        [this] { return !m_moduleRoot.isNull(); },
        [this](const QVariantMap& record) {
            events::NotificationEvent event(events::NotificationEvent::NOTIFICATION, record);
            dispatch(m_moduleRoot, event);
        },
        [this](const QString& url) {
            qCInfo(lcLauncher, "store page opened: %s", qPrintable(web::logged(QUrl(url))));
            if (m_setup.openExternal)
                m_setup.openExternal(url);
        },
        [this](const QString& referrer) {
            if (m_accountsManager)
                m_accountsManager->setReferrer(referrer);
        },
        [](const QString& type) {
            // The campaign stays on the tracker for the hits after this one.
            analytics::Tracker& tracker = analytics::tracker();
            tracker.set(QStringLiteral("&cs"), QStringLiteral("lumo"));
            tracker.set(QStringLiteral("&cm"), QStringLiteral("push"));
            analytics::Hit hit;
            hit.type = QStringLiteral("event");
            hit.fields = {{QStringLiteral("category"), QStringLiteral("push")},
                          {QStringLiteral("action"), QStringLiteral("click")},
                          {QStringLiteral("label"), type},
                          {QStringLiteral("value"), 1}};
            tracker.send(hit);
        }});
    m_webPages = std::make_unique<WebPages>(
        m_setup.webViews, this, QUrl(m_setup.platformApi).authority(),
        WebPages::Hooks{[this] { dispatchOnModule(events::EventOpenProfile::CLOSE_FINE); }});
    // The hooks are, in order: tell the module it is active, close the web page, tell the module
    // it is inactive, and leave the process with a code.
    m_background = std::make_unique<BackgroundExit>(BackgroundExit::Hooks{
        [this] { dispatchOnModule(QString(events::ON_ACTIVATE)); }, [this] { m_webPages->close(); },
        [this] { dispatchOnModule(QString(events::ON_DEACTIVATE)); },
        [this](int code) {
            if (m_setup.exitProcess)
                m_setup.exitProcess(code);
            else
                QCoreApplication::exit(code);
        }});
    // A desktop app is in the background while none of its windows has the focus.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::applicationStateChanged, this,
                [this, was = gui->applicationState()](Qt::ApplicationState now) mutable {
                    // Inactive, hidden and suspended all count as background. A step from inactive
                    // to hidden therefore changes nothing, while inactive to active calls
                    // onActivate once.
                    const bool active = now == Qt::ApplicationActive;
                    if (active == (was == Qt::ApplicationActive))
                        return;
                    was = now;
                    if (active)
                        m_background->onActivate();
                    else
                        m_background->onDeactivate();
                });
}

// Sends an event that carries nothing but its type, and does nothing while no module is loaded.
// The event lives on the stack, so it is gone when this returns.
void App::dispatchOnModule(const QString& type)
{
    if (!m_moduleRoot)
        return;
    // The event table lists this type with the EventOpenProfile class, so it goes out as one, with
    // an empty address and zero coordinates, rather than as a plain Event.
    if (type == events::EventOpenProfile::CLOSE_FINE) {
        events::EventOpenProfile event(type, QString(), 0, 0, true);
        dispatch(m_moduleRoot, event);
        return;
    }
    Event event(type, true);
    dispatch(m_moduleRoot, event);
}

void App::onAuthApp(Event& event)
{
    noteEvent(event);
    m_pushes->onAuthApp();
}

// Serves requests bubbling up from the module as well as those the launcher's own parts dispatch
// on the host. An event of another class is logged and opens nothing.
void App::onOpenProfile(Event& event)
{
    noteEvent(event);
    if (auto* page = qobject_cast<events::EventOpenProfile*>(&event))
        m_webPages->open(QUrl(page->url()));
}

void App::onCloseProfile(Event& event)
{
    noteEvent(event);
    m_webPages->close();
}

// The module may send this while load() is still running. The phase is then Loading and stays so
// here; load() sees that the splash is gone and goes straight to Running.
void App::onShowApp(Event&)
{
    dropSplash();
    if (m_phase == Phase::Loaded)
        setPhase(Phase::Running);
}

void App::onUpdateApp(Event&)
{
    // The module is still inside its own dispatch; tear it down once that has returned.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The module is unloaded first, then the cache is emptied and the stored revision set
            // to -1, so the next start matches no ordinary revision and downloads afresh. The 0
            // starts the load failure count anew, unlike restartProcess, which hands the count on.
            deactivateApp();
            clearByteArray();
            if (m_setup.restart)
                m_setup.restart(0);
        },
        Qt::QueuedConnection);
}

// Handles success and failure alike up to the forwarding: both end the authenticating state and
// both reach the module. Only a success asks for push registration and is kept.
void App::onAuthResult(Event& event)
{
    auto* result = qobject_cast<AccountsEvent*>(&event);
    if (!result)
        return;
    m_background->setAuthenticating(false);
    if (event.type() == AccountsEvent::ON_AUTH_SUCCESS && m_setup.push &&
        m_setup.push->notificationsEnabled())
        m_setup.push->registerForNotifications();
    // Forwarding dispatches the same object again, so the module receives a copy.
    if (m_moduleRoot)
        dispatch(m_moduleRoot, *result);
    // The event belongs to whoever dispatched it, so a copy is kept. onInitApp hands it to a
    // module that starts later, when there is no accounts manager to ask for the session.
    if (event.type() == AccountsEvent::ON_AUTH_SUCCESS)
        m_heldAuth.reset(static_cast<AccountsEvent*>(result->clone()));
}

// Passes sign-in, sign-out and update requests to the accounts manager, where there is one; the
// result comes back separately through onAuthResult.
void App::onAuthRequest(Event& event)
{
    const QString type = event.type();
    auto* request = qobject_cast<AuthEvent*>(&event);
    const QString social = request ? request->social() : QString();
    qCInfo(lcLauncher, "event %s AuthEvent social=%s", qPrintable(type), qPrintable(social));
    // Set before the manager is called: if a result arrived during that call, onAuthResult would
    // clear the flag, and setting it afterwards would leave it stuck.
    m_background->setAuthenticating(true);
    if (m_accountsManager)
        m_accountsManager->auth(type, social);
    // A sign-out has no result: done once the networks forgot the user, so the background
    // exit is not held off for ever.
    if (type == AuthEvent::LOG_OUT)
        m_background->setAuthenticating(false);
    if (!m_accountsManager && type == AuthEvent::LOG_IN) {
        // Every sign-in request drops the result held for the module.
        m_heldAuth.reset();
    }
}

// Replays the known sign-in to a module that has just initialised. The manager's session takes
// precedence; m_heldAuth is used only without a manager.
void App::onInitApp(Event&)
{
    const AccountsEvent* held = m_accountsManager ? m_accountsManager->session() : m_heldAuth.get();
    if (held && m_moduleRoot) {
        // A copy is dispatched because dispatching marks an event and sets its target, and the
        // held one has to stay as it is for the next request.
        std::unique_ptr<Event> copy(held->clone());
        dispatch(m_moduleRoot, *copy);
    }
}

// Logs the type with one detail chosen by class: the social code for an AuthEvent, the shortened
// address for an EventOpenProfile, and nothing more for the others.
void App::noteEvent(Event& event)
{
    QString detail;
    if (auto* auth = qobject_cast<AuthEvent*>(&event))
        detail = QStringLiteral(" AuthEvent social=") + auth->social();
    else if (auto* page = qobject_cast<events::EventOpenProfile*>(&event))
        detail = QStringLiteral(" EventOpenProfile url=") + // no query: it may carry ids
                 QUrl(page->url())
                     .adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                     .toString();
    qCInfo(lcLauncher, "event %s%s", qPrintable(event.type()), qPrintable(detail));
}

// Start of every attempt. At most one call is under way, so a request made meanwhile is ignored.
void App::getAppParamsLocate()
{
    if (m_callInFlight)
        return;
    // A direct call replaces a waiting retry; otherwise the timer would fire a second one later.
    m_retry->stop();
    m_callInFlight = true;
    setPhase(Phase::Fetching);
    if (m_setup.platformApi.isEmpty()) {
        // Without a configured platform nothing is dialled: the call fails as a transport
        // error would, so a cached module still starts offline.
        qCWarning(lcLauncher,
                  "parameters call not sent: no platform host is configured (hosts.platform)");
        // Queued, so the caller, which may be the constructor, returns first and repeated failures
        // do not nest. Without a host the first two passes come back here and the third starts
        // offline.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_callInFlight = false;
                checkAttemps();
            },
            Qt::QueuedConnection);
        return;
    }
    m_setup.http->postJson(
        m_setup.platformApi, paramsRequestBody(m_setup.versionLabel, m_setup.locale),
        [this, guard = QPointer<App>(this)](const HttpResult& r) {
            // The HTTP client may call back after this object is gone, so the guard is tested
            // before any member is touched.
            if (!guard)
                return;
            // Cleared before the outcome is handled: checkAttemps may call getAppParamsLocate,
            // which returns at once while the flag is set.
            m_callInFlight = false;
            if (!r.ok) {
                qCInfo(lcLauncher, "parameters call failed: %s", qPrintable(r.error));
                checkAttemps();
                return;
            }
            handleReply(r.body);
        });
}

// Takes both the platform's reply and the built-in one made by startOffline. A reply that cannot
// be parsed leaves m_params alone and counts as a failed call.
void App::handleReply(const QByteArray& body)
{
    std::optional<AppParams> reply = parseParamsReply(body);
    if (!reply) {
        qCInfo(lcLauncher, "unusable parameters reply");
        checkAttemps();
        return;
    }
    m_params = std::move(reply);
    m_errorAttemps = 0;
    if (sameRevision(storedRevision(), m_params->swfRevision)) {
        loadFromCache();
    } else {
        // The old module goes before the new one is fetched, so if the download breaks off, the
        // store says -1 and does not name bytes of another revision.
        clearByteArray();
        download();
    }
}

void App::download()
{
    const QString address = moduleAddress(m_params->swfUrl);
    if (address.isEmpty()) {
        // An unusable address counts as a failed download, so it is retried under the same limits.
        qCInfo(lcLauncher, "the module address is not usable");
        downloadFailed();
        return;
    }
    setPhase(Phase::Downloading);
    m_setup.http->download(QUrl(address), [this, guard = QPointer<App>(this)](ModuleDownload& d) {
        if (!guard)
            return;
        if (!d.ok) {
            qCInfo(lcLauncher, "module download failed: %s", qPrintable(d.error));
            downloadFailed();
            return;
        }
        m_errorAttemps = 0;
        m_downloadFailures = 0;
        // Bytes and signature are kept as members because the cache is written only after the
        // module has loaded, and its entry needs both.
        m_downloaded = std::move(d.image);
        m_downloadedSignature = m_params->signature;
        verifyThenLoad(m_downloaded, m_downloadedSignature, QStringLiteral("download"));
    });
}

void App::downloadFailed()
{
    // The reply before it set the count back to 0; a module that cannot be fetched still
    // counts on from the failures before, or every accepted reply would retry it at once.
    ++m_downloadFailures;
    m_errorAttemps = std::max(m_errorAttemps, m_downloadFailures - 1);
    // With each reply accepted and each download failing, the counts go: first failure max(0, 0)
    // then 1, retry; second max(0, 1) then 2, retry; third max(0, 2) then 3, offline start; fourth
    // max(0, 3) then 4, delayed retry.
    checkAttemps();
}

// Uses the read begun in the constructor or by startOffline if it was for the same revision. An
// empty or unverified image ends in loadFailed, which clears the cache, so the next reply no
// longer matches the store and leads to a download.
void App::loadFromCache()
{
    setPhase(Phase::Loading);
    readFileIntoByteArray(acceptedRevision(), [this](const CheckedModule& checked) {
        if (checked.image.isEmpty()) {
            clearByteArray();
            loadFailed(checked.error.isEmpty() ? QStringLiteral("no module bytes") : checked.error);
        } else if (!checked.verified) {
            loadFailed(checked.error);
        } else {
            load(checked.image, checked.source);
        }
    });
}

// Tries the stored module when the platform cannot be reached. With no bytes to use it waits for
// the delayed retry; otherwise it continues through handleReply, as if the platform had named the
// stored revision, which also sets the error count back to 0.
void App::startOffline()
{
    const QJsonValue stored = storedRevision();
    readFileIntoByteArray(revisionText(stored), [this, stored](const CheckedModule& checked) {
        if (checked.image.isEmpty()) {
            if (!checked.error.isEmpty())
                qCInfo(lcLauncher, "no cached module: %s", qPrintable(checked.error));
            clearByteArray();
            postLater();
            return;
        }
        // The built-in reply names the stored revision, so the load takes this very read.
        m_checkRevision = checked.revision;
        // deliverCacheRead emptied these two fields before calling this, so they are filled again
        // for loadFromCache to take without another disk read.
        m_checked = checked;
        handleReply(builtInReply(stored));
    });
}

// Checks a fresh download against the revision of the accepted reply, and loads it only if the
// signature fits.
void App::verifyThenLoad(ModuleImage image, const QByteArray& signature, const QString& source)
{
    setPhase(Phase::Loading);
    const QString revision = acceptedRevision();
    // The job holds copies of all it needs, because it may outlive this object on the pool; only
    // the second function, back on the owner's thread, uses members.
    offThread<bool>(
        this,
        [image, key = m_setup.publicKey, revision, signature] {
            return image.verify(key, revision, signature);
        },
        [this, image, source](bool verified) {
            if (verified)
                load(image, source);
            else
                loadFailed(QStringLiteral("the module from the ") + source +
                           QStringLiteral(" failed its signature check"));
        });
}

// Both callers pass an image whose signature was checked, since nothing here checks it again.
// m_params must be set, for the launch parameters and the revision.
void App::load(const ModuleImage& image, const QString& source)
{
    setPhase(Phase::Loading);
    QString error;
    QQuickItem* root = m_setup.modules->load(image, launchParameters(), m_container, error);
    if (!root) {
        loadFailed(error);
        return;
    }
    // Set only once the load has returned, so handlers that test m_moduleRoot treat the module as
    // absent while it is still starting.
    m_moduleRoot = root;
    m_loadFailures = 0;
    // A cached start stores what is there already; the write (and its sync) is skipped.
    if (storedRevision() != m_params->swfRevision)
        storeRevision(m_params->swfRevision);
    // m_downloaded is empty on a start from the cache alone, so the files are not rewritten then.
    // The revision is already stored at this point; writeBytesToFile takes it back if writing
    // fails.
    if (!m_downloaded.isEmpty())
        writeBytesToFile();
    const QString revision = acceptedRevision();
    qCInfo(lcLauncher, "module revision %s loaded from the %s", qPrintable(revision),
           qPrintable(source));
    // No splash here means showApp already came during the load; otherwise onShowApp makes the
    // step from Loaded to Running.
    setPhase(m_splash ? Phase::Loaded : Phase::Running);
    emit moduleLoaded(revision, source);
}

// Common end of a failed check or load. The cache is cleared first, so the same bytes are not
// tried again.
void App::loadFailed(const QString& why)
{
    qCInfo(lcLauncher, "module not loaded: %s", qPrintable(why));
    clearByteArray();
    // A module that keeps failing backs off like the parameters call does, instead of
    // being fetched again in a tight loop.
    ++m_loadFailures;
    // The first two failures in a row retry at once and the third and later ones wait. The count
    // also carries over from the process before through the setup, and a successful load sets it
    // to 0.
    const bool backOff = m_loadFailures >= 3;
    if (!m_setup.modules->canLoad() && m_setup.restart) {
        // The next module runs in a fresh process, never beside the code that ran here.
        if (backOff)
            m_restartLater->start(kRetryDelayMs);
        else
            restartProcess();
        return;
    }
    if (backOff)
        postLater();
    else
        getAppParamsLocate();
}

// Needs m_setup.restart. Both ways here are covered, since loadFailed tests it before calling this
// or starting the timer. The failure count is handed on so that backing off survives the restart.
void App::restartProcess()
{
    qCInfo(lcLauncher, "starting afresh for the next module");
    deactivateApp();
    m_setup.restart(m_loadFailures);
}

void App::postLater()
{
    setPhase(Phase::Fetching);
    m_retry->start(kRetryDelayMs);
}

// Counts failures since the last accepted reply: 1 and 2 ask again at once, 3 tries the cached
// module, and 4 onwards waits for the timer.
void App::checkAttemps()
{
    ++m_errorAttemps;
    if (m_errorAttemps < 3)
        getAppParamsLocate();
    else if (m_errorAttemps == 3)
        startOffline();
    else
        postLater();
}

// Keeps one cache read, tied to a revision, and one step waiting for it. A read for the same
// revision is reused whether it is still running or finished and unclaimed; any other is dropped
// and a new one started. A new step replaces the one waiting.
void App::readFileIntoByteArray(const QString& revision,
                                std::function<void(const CheckedModule&)> then)
{
    if (m_checkRevision != revision || (!m_check && !m_checked)) {
        dropCacheRead();
        m_checkRevision = revision;
        m_check = offThread<CheckedModule>(
            this,
            [cache = m_cache, key = m_setup.publicKey, revision] {
                return readAndVerify(cache, key, revision);
            },
            [this](const CheckedModule& checked) {
                // The watcher deletes itself. The step run below may reach dropCacheRead, which
                // would otherwise delete it in the middle of its own signal.
                m_check = nullptr;
                m_checked = checked;
                deliverCacheRead();
            });
    }
    m_afterCheck = std::move(then);
    // If the read had already finished, the step runs here, before this method returns.
    deliverCacheRead();
}

// Called from both sides, when the read ends and when a step is set; whichever comes second finds
// both present and goes on.
void App::deliverCacheRead()
{
    if (!m_checked || !m_afterCheck)
        return;
    // One read serves one step; what was read is what was checked, whatever the disk
    // holds by now.
    const CheckedModule checked = *std::exchange(m_checked, std::nullopt);
    m_checkRevision.clear();
    // The step is moved out before it runs, because it may clear or refill these fields:
    // clearByteArray resets m_afterCheck, which would destroy the function while it is running.
    std::exchange(m_afterCheck, {})(checked);
}

// Forgets the read, its result and the waiting step together, so that step is not called. Callers
// that still want one set it afterwards.
void App::dropCacheRead()
{
    delete m_check; // a read still under way finishes unheard
    m_check = nullptr;
    m_checkRevision.clear();
    m_checked.reset();
    m_afterCheck = {};
}

void App::writeBytesToFile()
{
    QString error;
    // load() has stored the new revision by now. If the bytes cannot be written, the revision is
    // set back to -1, and the next start downloads instead of looking for files that are not
    // there.
    if (!m_cache.write(m_downloaded, acceptedRevision(), m_downloadedSignature, &error)) {
        qCWarning(lcLauncher, "the module cache could not be written: %s", qPrintable(error));
        clearByteArray();
    }
}

// Drops the pending read first, so bytes read before the removal cannot be delivered after it. The
// running module is not affected.
void App::clearByteArray()
{
    dropCacheRead();
    storeRevision(QJsonValue(-1));
    m_cache.remove();
}

// The module hears of its deactivation while its root still exists, and only then is it unloaded.
// Without a module this just removes the splash and sets the phase.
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
            {QStringLiteral("revision"), acceptedRevision()},
            {QStringLiteral("version"), m_setup.versionLabel},
            {QStringLiteral("lang"), m_setup.locale}};
}

void App::addSplash()
{
    // Made after the container, so as a later sibling it is drawn above the module. Without a
    // maker a plain item stands in, and load() still waits for showApp.
    m_splash = m_setup.makeSplash ? m_setup.makeSplash(this) : new QQuickItem(this);
    m_splash->setParentItem(this);
    m_splash->setObjectName(QStringLiteral("splash"));
    // The splash proper was laid out for the stage by whoever made it.
    if (!qobject_cast<splash::NoltPreloader*>(m_splash.data()))
        m_splash->setSize(size());
}

void App::dropSplash()
{
    if (!m_splash)
        return;
    m_splash->setVisible(false);
    // Deferred because this can run inside an event handler. The pointer is cleared at once, since
    // load() and onShowApp judge by it whether the splash is still up.
    m_splash->deleteLater();
    m_splash.clear();
}

void App::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Size changes can come before the constructor has made the services and the container, hence
    // the tests for both.
    if (m_webPages)
        m_webPages->fit();
    if (!m_container)
        return;
    m_container->setSize(newGeometry.size());
    if (auto* preloader = qobject_cast<splash::NoltPreloader*>(m_splash.data())) {
        // The preloader takes whole pixels, so 1279.6 becomes 1280, and it lays itself out only
        // when resizeDisplay is called after both values are set.
        preloader->w = int(std::lround(newGeometry.width()));
        preloader->h = int(std::lround(newGeometry.height()));
        preloader->resizeDisplay();
    } else if (m_splash) {
        m_splash->setSize(newGeometry.size());
    }
}

} // namespace zb::launcher
