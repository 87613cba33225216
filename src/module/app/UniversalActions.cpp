/*
 * Static helpers used across the app: text and number formatting, the busy spinner, the addressee
 * prefix in the chat input, the penalty page and the closing of idle connections. Those that
 * remember anything share the one State behind st(), including callbacks set from outside. For the
 * penalty page, toOurSite gets or builds an address, keeps it in tokenUrl, and goToFineUrl takes
 * it out and dispatches it as an event. For idling, deactivate(true) arms a timer that ends in
 * goDeactivate, and deactivate(false) stops it and reopens what was closed. reset() clears all of
 * this.
 */
#include "module/app/UniversalActions.h"

#include "events/EventOpenProfile.h"
#include "module/app/APIProxy.h"
#include "module/app/Lumo.h"
#include "module/chat/input/ChatInput.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/screens/lists/DrawerHistoryList.h"
#include "module/session/FMSRequest.h"
#include "module/ui/Indicators.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/utils/JSONAPI.h"
#include "platform/config/Deployment.h"
#include "platform/device/DeviceCapabilities.h"
#include "platform/time/Clock.h"
#include "platform/time/Timer.h"
#include "platform/web/PageAddress.h"

#include <cmath>
#include <optional>
#include <utility>

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkRequest>
#include <QUrl>

namespace lumo {

namespace {
// The state log's category, read by the e2e runs like the start-up's.
Q_LOGGING_CATEGORY(lcState, "lumo.state", QtWarningMsg)

struct State {
    // The parent item owns the spinner and may delete it, so this is a QPointer that then reads
    // null.
    QPointer<Spinner> busy;
    // Null means the spinner goes on Lumo::app().
    QPointer<QQuickItem> parent;
    std::function<void(const UserPtr&)> showGiftShop;
    std::function<void(int)> exitApp;
    // The penalty page: a web-platform request under way, the page waiting to open.
    bool tokenLoader = false;
    quint64 request = 0; // a reply to an older request (before a reset) changes nothing
    // Waits here only until goToFineUrl takes it; while it is not empty, toOurSite with a session
    // asks for no other.
    QString tokenUrl;
    QString linkToTolvane;
    UniversalActions::IdleServices idle;
    // Made at the first move to the background and reused until reset().
    std::unique_ptr<zb::time::Timer> deactivateTimeout;
};
State& st()
{
    static State s;
    return s;
}

// Works in the parent's coordinates: a 100 by 100 item in an 800 by 600 parent lands at (350,
// 250).
void centre(QQuickItem* item, QQuickItem* in)
{
    item->setPosition(
        QPointF((in->width() - item->width()) / 2, (in->height() - item->height()) / 2));
}
} // namespace

// The match is exact, so "ja" gives "as", while "fr" and also "zh-CN" fall through to "en".
QString UniversalActions::checkLanguageGroup(const QString& code)
{
    if (code == QLatin1String("ru") || code == QLatin1String("ar"))
        return code;
    if (code == QLatin1String("zh") || code == QLatin1String("ja") || code == QLatin1String("ko"))
        return QStringLiteral("as");
    return QStringLiteral("en");
}

void UniversalActions::progressDialog(bool show, bool visible)
{
    State& s = st();
    QQuickItem* parent = s.parent ? s.parent.data() : static_cast<QQuickItem*>(Lumo::app());
    if (!show) {
        if (s.busy) {
            // deleteLater waits for the event loop, so the spinner is detached first to vanish at
            // once.
            s.busy->setParentItem(nullptr);
            s.busy->deleteLater();
        }
        // The QPointer clears itself only when the object is really deleted. Without this line, a
        // show right after a hide would reuse the spinner that is about to go.
        s.busy = nullptr;
        return;
    }
    if (!parent)
        return;
    if (!s.busy) {
        s.busy = new Spinner(parent);
        s.busy->setZ(10000);
        // The spinner is the context object, so the raw pointer captured here is not used after
        // the spinner's deletion.
        QObject::connect(parent, &QQuickItem::widthChanged, s.busy,
                         [b = s.busy.data(), parent] { centre(b, parent); });
        QObject::connect(parent, &QQuickItem::heightChanged, s.busy,
                         [b = s.busy.data(), parent] { centre(b, parent); });
    }
    s.busy->setParentItem(parent);
    // With visible false the spinner exists and busy() returns it, but nothing is drawn.
    s.busy->setVisible(visible);
    centre(s.busy, parent);
}

bool UniversalActions::hasKorean(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Compatibility jamo and whole Hangul syllables count; the conjoining jamo from U+1100 do
        // not. One match is enough.
        if ((u >= 0x3130 && u <= 0x318F) || (u >= 0xAC00 && u <= 0xD7AF))
            return true;
    }
    return false;
}

bool UniversalActions::hasArabic(const QString& text)
{
    for (const QChar c : text) {
        // Only the basic Arabic block counts, not the presentation forms from U+FB50.
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF)
            return true;
    }
    return false;
}

int UniversalActions::birthtdayToAge(double birthdayMs)
{
    // The user record holds the rule; here "today" comes from the process clock.
    return User::birthdayToAge(birthdayMs, zb::time::wallNow());
}

// Translates the default word only when a space follows it: "Новенький 12" becomes the translated
// word plus " 12", as mid() keeps the space. The bare word and other names come back unchanged.
QString UniversalActions::nameTranslator(const QString& name)
{
    static const QString newcomer = QStringLiteral("Новенький");
    static const QString stranger = QStringLiteral("Незнакомец");
    for (const QString& word : {newcomer, stranger}) {
        if (name.startsWith(word + u' '))
            return Lumo::getString(QStringLiteral("newcomer")) + name.mid(word.size());
    }
    return name;
}

namespace {
// A number as the shortest decimal that reads back the same, without an exponent.
QString plainNumber(double v)
{
    // Below 2^53 a whole double fits qint64 exactly, so 7.0 gives "7". Fractions, larger values
    // and non-finite ones take the other path, where 7.5 gives "7.5".
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 0x1p53)
        return QString::number(qint64(v));
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}
} // namespace

// 90 minutes give one hour and 30 minutes, or just the hour with hoursOnly. 1500 minutes give 25
// hours and no minutes, since those are dropped above 23 hours. 45 minutes show as minutes even
// with hoursOnly, so the text is not left empty.
QString UniversalActions::getTimeleftString(double minutes, bool hoursOnly)
{
    // A whole number as the hour count; a value beyond any hour count counts as none.
    const double floored = std::floor(minutes / 60);
    // Converting NaN, infinity or a value out of range to qint64 is undefined in C++, so the range
    // is checked before the cast.
    const qint64 h = std::isfinite(floored) && std::fabs(floored) < 0x1p53 ? qint64(floored) : 0;
    QString text;
    if (h != 0)
        text +=
            Lumo::getString(QStringLiteral("hour_universal"), false, {QString::number(h)}) + u' ';
    if (h <= 23 && (!hoursOnly || h == 0))
        text += Lumo::getString(QStringLiteral("min_universal"), false,
                                {plainNumber(minutes - 60.0 * double(h))});
    return text;
}

// 1500 gives 1K rounded down and 2K rounded up; 999 stays "999". The unit is chosen before
// rounding, so 999999 rounded up is a thousand K, not 1M. Negative numbers are printed whole.
QString UniversalActions::expShorter(int n, bool roundDown)
{
    const auto shorten = [n, roundDown](qint64 unit, QChar suffix) -> QString {
        // Widened first, because adding unit - 1 to an n near the top of int would overflow.
        const qint64 v = qint64(n);
        const qint64 q = roundDown ? v / unit : (v + unit - 1) / unit;
        return Lumo::numFormatter().toString(q) + suffix;
    };
    if (n >= 1000000)
        return shorten(1000000, u'M');
    if (n >= 1000)
        return shorten(1000, u'K');
    return QString::number(n);
}

bool UniversalActions::isWhitespace(QChar c)
{
    switch (c.unicode()) {
    case u'\t':
    case u'\r':
    case u'\n':
    case u'\f':
    case 0x00A0:
    case 0x2028:
    case 0x2029:
    case 0x3000:
        return true;
    default:
        return false;
    }
}

// Two indexes close in from the ends, so "\tab\n" stops at 1 and 3 and yields "ab". The second
// loop cannot pass the first index, so a text made only of such characters gives an empty string.
QString UniversalActions::myTrim(const QString& text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isWhitespace(text.at(from)))
        ++from;
    while (to > from && isWhitespace(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

void UniversalActions::openApplicationSetting()
{
    // The exit follows even when the device has no such page.
    zb::device::capabilities().openApplicationSettings();
    // The callback set by setExitApp replaces the real exit. QCoreApplication::exit only tells the
    // event loop to end, so control still returns to the caller.
    if (st().exitApp)
        st().exitApp(0);
    else
        QCoreApplication::exit(0);
}

void UniversalActions::buyGiftForYourself()
{
    const UserPtr& me = My::info();
    // A user whose id is "n" is sent to the login like one who is not signed in.
    if (Lumo::logined() && me && me->iid() != QLatin1String("n")) {
        if (st().showGiftShop)
            st().showGiftShop(me);
        return;
    }
    if (APIProxy* api = Lumo::api())
        api->showLogin();
}

// For a user whose shortened name is "Ann" this gives "@Ann ", or "@@Ann " in private. The closing
// space is part of the prefix, and changedUser counts it when it cuts the old prefix off. No user
// or no name gives an empty string.
QString UniversalActions::addresseePrefix(const UserPtr& user, bool isPrivate)
{
    if (!user || user->name().isEmpty())
        return {};
    return (isPrivate ? QStringLiteral("@@") : QStringLiteral("@")) + nameShorter(user->name()) +
           u' ';
}

namespace {
// Control and layout characters that must not stay in the chat input.
bool strippedFromInput(char16_t u)
{
    // The ordinary space is not in the list, so the one that ends the addressee prefix stays.
    return (u >= 0x0008 && u <= 0x000D) || u == 0x0085 || u == 0x00A0 || u == 0x1680 ||
           u == 0x180E || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 ||
           u == 0x202B || u == 0x202F || u == 0x205F || u == 0x3000 || (u >= 0x2500 && u <= 0x257F);
}
} // namespace

// Swaps the addressee and keeps the message: "@Ann hi" turned to Bob in private becomes "@@Bob hi"
// if neither name is shortened. A null user leaves just "hi".
void UniversalActions::changedUser(const UserPtr& user, bool isPrivate)
{
    // Built before the setters below change the addressee it is made from.
    const QString current = addresseePrefix(ChatInput::directToUser(), ChatInput::toPrivate());
    const QString text = ChatInput::inputText();
    QString rest = text;
    if (!current.isEmpty() && text.contains(current)) {
        ChatInput::setDirectToUser(nullptr);
        ChatInput::setToPrivate(false);
        rest = text.mid(current.size());
    }
    ChatInput::setDirectToUser(user);
    ChatInput::setToPrivate(isPrivate);
    QString result = addresseePrefix(user, isPrivate) + rest;
    // Runs after the prefix is joined on, so characters from the name are filtered too.
    result.removeIf([](QChar c) { return strippedFromInput(c.unicode()); });
    ChatInput::setInputText(result);
}

void UniversalActions::setShowGiftShop(std::function<void(const UserPtr&)> show)
{
    st().showGiftShop = std::move(show);
}
void UniversalActions::setExitApp(std::function<void(int)> exit)
{
    st().exitApp = std::move(exit);
}

Spinner* UniversalActions::busy()
{
    return st().busy;
}
// Takes effect at the next progressDialog call; null goes back to Lumo::app().
void UniversalActions::setOverlayParent(QQuickItem* parent)
{
    st().parent = parent;
}

QByteArray UniversalActions::inviteRequestBody(const QString& app, const QString& redirect,
                                               const QString& session)
{
    // Each value through the JSON writer, so quotes and backslashes stay inside their string.
    const auto text = [](const QString& value) {
        // QJsonDocument holds only an array or an object at the top, so the string is wrapped in a
        // one-element array and the two brackets are cut off again.
        const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return array.mid(1, array.size() - 2);
    };
    return QByteArrayLiteral(
               "{\"jsonrpc\":\"2.0\",\"method\":\"getInviteUri\",\"params\":{\"app\":") +
           text(app) + QByteArrayLiteral(",\"redirect_uri\":") + text(redirect) +
           QByteArrayLiteral(",\"access_token\":") + text(session) +
           QByteArrayLiteral("},\"id\":\"1\"}");
}

bool UniversalActions::penaltyRequestPending()
{
    return st().tokenLoader;
}

// With a session the server is asked for the address; a guest without one gets an address built
// here. Anyone else gets no page, though stopReconnect still applies.
void UniversalActions::toOurSite(const QString& app, bool stopReconnect, const QString& redirect,
                                 const QString& guestId)
{
    State& s = st();
    const QString& session = FMSRequest::session();
    const QString web = zb::config::text(QStringLiteral("hosts.web"), QStringLiteral("localhost"));
    if (!session.isEmpty()) {
        if (s.tokenLoader || !s.tokenUrl.isEmpty())
            return;
        s.tokenLoader = true;
        // The callbacks keep this number and compare it with s.request, which tells them whether
        // their request is still the current one.
        const quint64 id = ++s.request;
        QNetworkRequest request(
            QUrl(Settings::protocol.get() + QStringLiteral("://") + web + QStringLiteral("/api")));
        const auto done = [id](const QVariant& reply) {
            State& s = st();
            if (id != s.request)
                return;
            s.tokenLoader = false;
            // Only a string counts as a result. An error reply, another type or unparsed text ends
            // as an empty string and clears the stored addresses.
            const QString result =
                reply.toMap().value(QStringLiteral("result")).typeId() == QMetaType::QString
                    ? reply.toMap().value(QStringLiteral("result")).toString()
                    : QString();
            if (result.isEmpty()) {
                s.tokenUrl.clear();
                s.linkToTolvane.clear();
            } else if (result.contains(QLatin1String("linkToTolvane"))) {
                s.linkToTolvane = result;
            } else if (const QString why = zb::web::refusal(QUrl(result)); !why.isEmpty()) {
                // A page from a reply opens only on a host of ours.
                qCWarning(lcState, "penalty page refused (%s): %s", qPrintable(why),
                          qPrintable(zb::web::logged(QUrl(result))));
                s.tokenUrl.clear();
            } else {
                s.tokenUrl = result;
                goToFineUrl();
            }
        };
        // Ends the pending state as well, or the check at the top would block later requests.
        const auto failed = [id] {
            State& s = st();
            if (id != s.request)
                return;
            s.tokenLoader = false;
            s.tokenUrl.clear();
            s.linkToTolvane.clear();
        };
        // An answer that is no JSON is one without a result: the text form is parsed here.
        JSONAPI::send(
            request, QByteArrayLiteral("POST"), inviteRequestBody(app, redirect, session),
            [done](const QVariant& text) {
                done(JSONAPI::parseJson(text.toString().toUtf8()).value_or(QVariant()));
            },
            false, failed);
    } else if (const UserPtr& me = My::info(); me && me->isGuest()) {
        const QString id = guestId.isEmpty() ? me->iid() : guestId;
        // The id is percent-encoded so that its own characters cannot split the query: "a&b" is
        // sent as "a%26b".
        s.tokenUrl = Settings::protocol.get() + QStringLiteral("://") + web +
                     zb::config::text(QStringLiteral("paths.playerPages")) +
                     QStringLiteral("/finepage/lumo?device_id=") +
                     QString::fromLatin1(QUrl::toPercentEncoding(id));
        goToFineUrl();
    }
    // Does not wait for the reply. Reconnecting stays off until something allows it again, as
    // deactivate(false) does.
    if (stopReconnect)
        FMSRequest::setAllowRec(false);
}

void UniversalActions::goToFineUrl()
{
    State& s = st();
    if (s.tokenUrl.isEmpty())
        return;
    // Emptied before the dispatch, so a handler that comes back here finds nothing to open twice,
    // and toOurSite can ask again.
    const QString url = std::exchange(s.tokenUrl, QString());
    if (Lumo* app = Lumo::app()) {
        zb::events::EventOpenProfile open(zb::events::EventOpenProfile::OPEN_PROFILE, url, 0, 0,
                                          true);
        zb::events::dispatch(app, open);
    }
}

void UniversalActions::loadRoomsHistory()
{
    if (!My::lso())
        return;
    DrawerHistoryList::setAllRoomsHistory(DrawerHistoryList::storedHistory(1));
}

void UniversalActions::setIdleServices(IdleServices services)
{
    st().idle = std::move(services);
}

// False before the first move to the background and, as the timer is single-shot, after it has
// fired.
bool UniversalActions::idlePending()
{
    return st().deactivateTimeout && st().deactivateTimeout->isActive();
}

void UniversalActions::deactivate(bool background)
{
    State& s = st();
    // Stopping first serves both directions: a return cancels the pending close, and a repeated
    // move to the background starts the full wait again.
    if (s.deactivateTimeout)
        s.deactivateTimeout->stop();
    if (background) {
        // Built and connected only once; connecting on each call would run goDeactivate several
        // times per timeout.
        if (!s.deactivateTimeout) {
            s.deactivateTimeout = std::make_unique<zb::time::Timer>();
            s.deactivateTimeout->setSingleShot(true);
            QObject::connect(s.deactivateTimeout.get(), &zb::time::Timer::timeout,
                             s.deactivateTimeout.get(), &UniversalActions::goDeactivate);
        }
        s.deactivateTimeout->start(IDLE_AFTER_MS);
        return;
    }
    // Undoes the block set by goDeactivate or toOurSite, even when one of the returns below is
    // taken.
    FMSRequest::setAllowRec(true);
    // The main connection stands for all four: if it is up, none is reopened. Without this service
    // it counts as down.
    if (s.idle.mainConnected && s.idle.mainConnected())
        return;
    // Logged in elsewhere: only the alert's button opens the connections again.
    if (const IPopUp* shown = PopUper::currentScreen();
        shown && shown->screenNameP() == QLatin1String("anotherConnection"))
        return;
    qCInfo(lcState, "back from idle: the connections open again");
    // Walks pointers to the stored functions, main connection first, and skips those not set.
    for (const auto* connect : {&s.idle.connectMain, &s.idle.connectStream, &s.idle.connectProfiles,
                                &s.idle.connectPreviews}) {
        if (*connect)
            (*connect)();
    }
}

void UniversalActions::goDeactivate()
{
    State& s = st();
    qCInfo(lcState, "idle in the background: the connections close");
    // The broadcast is finished while the connections are still open.
    if (s.idle.finishMyBroadcast)
        s.idle.finishMyBroadcast();
    // Set before the closes, so that a closing connection does not find reconnecting still
    // allowed.
    FMSRequest::setAllowRec(false);
    for (const auto* close :
         {&s.idle.closeMain, &s.idle.closeStream, &s.idle.closeProfiles, &s.idle.closePreviews}) {
        if (*close)
            (*close)();
    }
}

void UniversalActions::reset()
{
    progressDialog(false);
    State& s = st();
    s.tokenLoader = false;
    // Counted up, not zeroed: if request 1 is pending, this makes it 2 and the late reply no
    // longer matches. Starting again from zero would give the next request the number 1 too.
    ++s.request;
    s.tokenUrl.clear();
    s.linkToTolvane.clear();
    s.parent = nullptr;
    s.showGiftShop = nullptr;
    s.exitApp = nullptr;
    s.idle = {};
    // Destroying the timer cancels a pending goDeactivate.
    s.deactivateTimeout.reset();
}

namespace {
// Exists for its constructor, which runs at static initialisation and is given reset() with its
// place in the reset order.
const ModuleReset registered{ResetOrder::UniversalActions, &UniversalActions::reset};
} // namespace

} // namespace lumo
