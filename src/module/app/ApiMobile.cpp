/*
 * Turns the launcher's events and tapped pushes into session changes, signals and overlays. init
 * listens on the application object's parent, hands out the tracker and, when signed out, takes
 * the failure path that reports the start. authSuccess and authFailed pass the session's state on
 * to the launch parameters, the connection layer and the user stores. notification reads a push,
 * then queues its text, emits a signal or loads the user before opening an overlay through the
 * installed makers. The text queue is shared by all bridges and lasts until it is taken or reset.
 */
#include "module/app/ApiMobile.h"

#include "events/AccountsEvent.h"
#include "events/EventOpenProfile.h"
#include "events/EventTypes.h"
#include "events/MyCustomEvent.h"
#include "events/NotificationEvent.h"
#include "module/app/Lumo.h"
#include "module/app/UniversalActions.h"
#include "module/channels/MySO.h"
#include "module/core/ModuleState.h"
#include "module/session/FMSRequest.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/Fields.h"
#include "module/users/My.h"
#include "module/users/UserLoader.h"
#include "module/utils/Hooks.h"
#include "platform/analytics/Analytics.h"

namespace lumo {

namespace {

QVariantList& pushTexts()
{
    static QVariantList list;
    return list;
}

// Shows what a maker hands back; nothing without a maker or an overlay.
template <typename Make, typename... A> void show(const Make& make, A&&... args)
{
    if (IPopUp* overlay = runHook(make, std::forward<A>(args)...).value_or(nullptr))
        PopUper::show(overlay);
}

} // namespace

PushRecord PushRecord::read(const QVariantMap& record)
{
    PushRecord n;
    n.isAppActive = fields::truth(record, QStringLiteral("isAppActive"));
    n.isStackedNotification = fields::truth(record, QStringLiteral("isStackedNotification"));
    n.stackedNotifications =
        fields::list(record, QStringLiteral("stackedNotifications")).value_or(QVariantList());
    n.message = fields::text(record, QStringLiteral("message")).value_or(QString());
    if (const auto data = fields::map(record, QStringLiteral("additionalData"))) {
        n.type = fields::text(*data, QStringLiteral("type"));
        n.uid = fields::text(*data, QStringLiteral("uid"));
        // An empty uid becomes none here, so notification has a single test for a push that names
        // no user.
        if (n.uid && n.uid->isEmpty())
            n.uid.reset();
    }
    return n;
}

const QVariantList& ApiMobile::notificationsMessages()
{
    return pushTexts();
}
QVariantList ApiMobile::takeNotificationsMessages()
{
    // Returns the texts and leaves the queue empty in one step, so each text is handed out once.
    return std::exchange(pushTexts(), {});
}

void ApiMobile::reset()
{
    APIProxy::reset();
    pushTexts().clear();
}

void ApiMobile::init(QVariantMap& launchParameters)
{
    // Work goes on in this copy and is written back at the end of init, so the caller also gets
    // the session_id that authFailed may have set to null. Without a root no listener is added,
    // but the rest of init still runs.
    m_params = launchParameters;
    // The launcher dispatches on the module's root, the application object's parent.
    if (QObject* root = Lumo::app() ? Lumo::app()->parentItem() : nullptr) {
        using zb::events::AccountsEvent;
        using zb::events::Event;
        zb::events::addListener(root, AccountsEvent::ON_AUTH_SUCCESS, this, [this](Event& e) {
            if (auto* result = qobject_cast<AccountsEvent*>(&e))
                authSuccess(result->session_id(), result->social());
        });
        zb::events::addListener(root, AccountsEvent::ON_AUTH_FAILED, this,
                                [this](Event&) { authFailed(true); });
        zb::events::addListener(
            root, zb::events::NotificationEvent::NOTIFICATION, this, [this](Event& e) {
                if (auto* push = qobject_cast<zb::events::NotificationEvent*>(&e))
                    notification(push->notification());
            });
        zb::events::addListener(root, zb::events::EventOpenProfile::CLOSE_FINE, this,
                                [this](Event&) { closeFine(); });
        zb::events::addListener(root, QString(zb::events::ON_DEACTIVATE), this,
                                [this](Event&) { logOut(); });
        zb::events::addListener(root, QString(zb::events::ON_ACTIVATE), this,
                                [this](Event&) { onActivate(); });
    }
    // Sent before the signed-out report, so analytics has its tracker by the time the launcher
    // hears that the start is done.
    getTracker();
    if (!Lumo::logined())
        authFailed(false);
    launchParameters = m_params;
}

void ApiMobile::showLogin()
{
    show(services().makeLogInSheet);
}

void ApiMobile::getTracker()
{
    emit trackerReady(&zb::analytics::tracker());
}

void ApiMobile::authSuccess(const QString& session, const QString& social)
{
    // The one place a session id is written; the stores that keep it are handed it.
    FMSRequest::setSession(session);
    m_params.insert(QStringLiteral("session_id"), session);
    My::getSessionSO(session);
    Lumo::setLogined(!session.isEmpty());
    if (Lumo* app = Lumo::app())
        app->setAuthMode(QStringLiteral("kx"));
    // Social "gu" with a session id marks a temporary account; "gu" with an empty id does not.
    My::setTemporaryAccount(social == QLatin1String("gu") && !session.isEmpty());
    // Connected: "justLogin" now; otherwise with the next successful connection.
    if (!session.isEmpty())
        FMSRequest::sessionArrived();
    Lumo::setSocial(social);
    if (!My::temporaryAccount())
        return;
    // A guest who has already confirmed is not shown the start message again.
    if (fields::truth(MySO::getLSO(GUEST_CONFIRMED, GUEST_CONFIRMED)))
        return;
    emit guestStartMessageDue();
}

void ApiMobile::authFailed(bool withEvent)
{
    if (withEvent)
        UniversalActions::progressDialog(false);
    // A failure while signed in becomes a full log-out and returns early, so it neither sends the
    // start report nor uses up m_first.
    if (Lumo::logined()) {
        logOut();
        return;
    }
    m_params.insert(QStringLiteral("session_id"), QVariant());
    FMSRequest::setSession(QString());
    My::clearSessionSO();
    Lumo::setLogined(false);
    // The report is dispatched on the bridge itself, and during init when the start is signed out,
    // so its listener must be attached before init is called. Later signed-out failures find
    // m_first false and stay silent.
    if (m_first) {
        zb::events::MyCustomEvent report({{QStringLiteral("type"), QStringLiteral("init")}});
        zb::events::dispatch(this, report);
    }
    m_first = false;
}

void ApiMobile::notification(const QVariantMap& record)
{
    PushRecord n = PushRecord::read(record);
    // A push that arrives while the application is active is dropped, whatever its type.
    if (n.isAppActive)
        return;
    // Kept apart from n, which is replaced below by the newest entry, whose own stacked flag is
    // not consulted.
    const bool stacked = n.isStackedNotification;
    QVariantList rest;
    if (stacked) {
        // The newest of the group stands for it; the others are only compared by sender.
        rest = n.stackedNotifications;
        if (rest.isEmpty())
            return;
        const auto last = fields::map(rest.takeLast());
        if (!last)
            return;
        n = PushRecord::read(*last);
    }

    // Without a uid the type is not looked at: the push leaves its text in the queue, or nothing
    // if the text is empty.
    if (!n.uid) {
        if (!n.message.isEmpty())
            pushTexts().append(QVariantMap{{QStringLiteral("text"), n.message}});
        return;
    }
    const QString& uid = *n.uid;
    const QString type = n.type.value_or(QString());
    if (type == QLatin1String("privateMsg") || type == QLatin1String("privateMsgFriend")) {
        openPrivate(uid, stacked, rest);
    } else if (type == QLatin1String("goLive")) {
        emit userBroadcastWanted(uid);
    } else if (type == QLatin1String("friendBan")) {
        // The lambda keeps its own copy of uid, since the profile may arrive after this method has
        // returned.
        UserLoader::load(uid, [uid](const UserPtr& user) {
            if (user)
                PopUper::showUserMenu(uid);
        });
    } else if (type == QLatin1String("add_bonus")) {
        emit bonusMessageDue();
    }
}

void ApiMobile::openPrivate(const QString& uid, bool stacked, const QVariantList& rest)
{
    if (stacked) {
        // The newest sender is compared with the older ones. For a group from A, B, A, uid is A
        // and rest holds A and B, so B opens the dialogs list; A, A opens the dialog with A.
        // Entries that cannot be read or name no user are skipped.
        for (const QVariant& entry : rest) {
            const auto other = fields::map(entry);
            const auto from = other ? PushRecord::read(*other).uid : std::nullopt;
            if (from && *from != uid) {
                show(services().makeDialogsList);
                return;
            }
        }
    }
    // A profile that never arrives opens nothing.
    UserLoader::load(uid, [](const UserPtr& user) {
        if (!user)
            return;
        show(services().makeDialog, user);
    });
}

void ApiMobile::closeFine()
{
    emit fineOpenedChanged(false);
    // Recording is allowed again before both connections are opened, the same order as in
    // onActivate.
    FMSRequest::setAllowRec(true);
    FMSRequest::connectFMS();
    FMSRequest::connectToLiveFMS();
    if (Lumo* app = Lumo::app()) {
        zb::events::EventOpenProfile closed(zb::events::EventOpenProfile::CLOSE_PROFILE, QString(),
                                            0, 0, true);
        zb::events::dispatch(app, closed);
    }
}

void ApiMobile::onActivate()
{
    FMSRequest::setAllowRec(true);
    // Logged in elsewhere: only the alert's button opens the connections again.
    if (const IPopUp* shown = PopUper::currentScreen();
        shown && shown->screenNameP() == QLatin1String("anotherConnection"))
        return;
    FMSRequest::connectFMS();
    FMSRequest::connectToLiveFMS();
}

namespace {
// Built during static initialisation, which ties reset to the LaunchBridge stage without a call
// from the bridge.
const ModuleReset registered{ResetOrder::LaunchBridge, &ApiMobile::reset};
} // namespace

} // namespace lumo
