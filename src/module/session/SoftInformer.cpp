/*
 * Decides whether an operator-written JSON setting becomes a banner, and hands that banner on
 * through the bannerDue signal. A signal from the attached FMSResponse, or a direct call to
 * getInformer, starts evaluate, which parses the setting, applies its time, repeat and sign-in
 * rules, records the showing and waits for a picture if one is named. Taps run later and read the
 * shared id in st(), so they depend on the latest accepted informer. Services and the attached
 * response have to be set again after reset, which drops both.
 */
#include "module/session/SoftInformer.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/session/FMSResponse.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/Server.h"
#include "module/users/UserLoader.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/Hooks.h"
#include "platform/store/Store.h"

#include <cmath>
#include <stdexcept>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>

namespace lumo {

namespace {

struct State {
    InformerServices services;
    QString id;
    // Every evaluation and every reset moves it on; a picture that arrives for an older one
    // shows nothing.
    quint64 generation = 0;
    // Kept so that attach can cut the link to an earlier response; otherwise two responses would
    // each start an evaluation.
    QMetaObject::Connection trigger;
};

State& st()
{
    static State s;
    return s;
}

// An informer as the operators wrote it; texts that are absent are empty.
struct Informer {
    // An empty bound leaves the time window open on that side.
    std::optional<double> startTime;
    std::optional<double> deadLine;
    QString frequency;
    QString loginStatus;
    QString head;
    QString mainText;
    QString img;
    QString action;
    QString id;
};

// Marks a setting that cannot be used. It is the one exception type getInformer catches, so
// anything else thrown during an evaluation passes on to its caller.
class BadInformer : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Both values go into one arg call, so a "%2" inside the key is not taken for a placeholder.
[[noreturn]] void bad(const QString& key, const QString& why)
{
    throw BadInformer(QStringLiteral("soft informer \"%1\": %2").arg(key, why).toStdString());
}

bool absent(const QJsonValue& v)
{
    return v.isUndefined() || v.isNull();
}

// A time: a number, or a text that holds one.
std::optional<double> time(const QJsonObject& o, const QString& field, const QString& key)
{
    const QJsonValue v = o.value(field);
    if (absent(v))
        return std::nullopt;
    bool ok = v.isDouble();
    double t = v.toDouble();
    if (v.isString())
        t = v.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(t))
        bad(key, field + QStringLiteral(" is not a time"));
    return t;
}

// A text field that must be a text when present.
QString text(const QJsonObject& o, const QString& field, const QString& key)
{
    const QJsonValue v = o.value(field);
    if (absent(v))
        return {};
    if (!v.isString())
        bad(key, field + QStringLiteral(" is not a text"));
    return v.toString();
}

// A rule's value: anything but a text is just another value, which the rules ignore.
QString ruleValue(const QJsonObject& o, const QString& field)
{
    // toString gives an empty text for a number or a missing field, so a frequency of 5 means no
    // repeat rule, whereas text() would refuse the whole informer.
    return o.value(field).toString();
}

Informer parse(const QString& setting, const QString& key)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(setting.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        bad(key, QStringLiteral("not JSON (%1 at %2)").arg(error.errorString()).arg(error.offset));
    if (!doc.isObject())
        bad(key, QStringLiteral("not an object"));
    const QJsonObject o = doc.object();
    Informer i;
    i.startTime = time(o, QStringLiteral("startTime"), key);
    i.deadLine = time(o, QStringLiteral("deadLine"), key);
    i.frequency = ruleValue(o, QStringLiteral("frequency"));
    i.loginStatus = ruleValue(o, QStringLiteral("loginStaus"));
    i.head = text(o, QStringLiteral("head"), key);
    i.mainText = text(o, QStringLiteral("mainText"), key);
    i.img = text(o, QStringLiteral("img"), key);
    i.action = ruleValue(o, QStringLiteral("action"));
    const QJsonValue id = o.value(QStringLiteral("id"));
    // A whole number is written without an exponent: 12345678 becomes "12345678", where the
    // default format would give "1.23457e+07". A fraction such as 4.5 falls to text(), which
    // refuses it.
    if (id.isDouble() && std::isfinite(id.toDouble()) && id.toDouble() == std::trunc(id.toDouble()))
        i.id = QString::number(id.toDouble(), 'f', 0);
    else
        i.id = text(o, QStringLiteral("id"), key);
    // The banner's text is what it shows and what its countdown is measured by.
    if (i.mainText.isEmpty())
        bad(key, QStringLiteral("no mainText"));
    return i;
}

// The time of the last showing, or none. Zero and values of a non-numeric type count as never
// shown, so they cannot hold a notice back.
std::optional<double> record(const zb::store::Store& store, const QString& key)
{
    const QVariant v = store.value(key);
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        break;
    default:
        return std::nullopt;
    }
    const double r = v.toDouble();
    return std::isfinite(r) && r != 0 ? std::optional<double>(r) : std::nullopt;
}

QString ownId()
{
    const UserPtr& me = My::info();
    return me ? me->iid() : QString();
}

// The pooled user `id`, or the signed-in user when it is empty.
UserPtr userOrMe(const QString& id)
{
    // The gift and profile taps test this result for null before they emit.
    return id.isEmpty() ? My::info() : PoolUsers::getUser(id);
}

// What a tap runs for the action; the id is read at the tap, so a banner that waited in the
// queue acts on the informer current then.
std::function<void()> actionFor(const QString& action)
{
    // The notifier is a function-local static, so the lambdas may keep its plain pointer however
    // long a banner waits.
    SoftInformer* n = SoftInformer::notifier();
    if (action == SoftInformer::COINS_STORE)
        return [n] { emit n->coinsShopDue(); };
    if (action == SoftInformer::STICKERS_STORE)
        return [n] { emit n->stickersDue(SoftInformer::id()); };
    if (action == SoftInformer::CARD_STORE)
        return [n] { emit n->cardShopDue(); };
    if (action == SoftInformer::CARD_DESCRIPTION)
        return &SoftInformer::openCardDiscription;
    if (action == SoftInformer::GIFT_STORE)
        return [n] {
            // A recipient that never loaded gets no shop: there is nobody to send to.
            if (UserPtr to = userOrMe(SoftInformer::id()))
                emit n->giftShopDue(to);
        };
    if (action == SoftInformer::OPEN_ROOM)
        return [n] {
            const QString room = SoftInformer::id().isEmpty() ? ownId() : SoftInformer::id();
            emit n->roomDue(room, room);
        };
    if (action == SoftInformer::OPEN_PROFILE)
        return [n] {
            if (UserPtr user = userOrMe(SoftInformer::id()))
                emit n->profileDue(user);
        };
    if (action == SoftInformer::OPEN_SWIPE_MENU)
        return [n] {
            emit n->userMenuDue(SoftInformer::id().isEmpty() ? ownId() : SoftInformer::id());
        };
    if (action == SoftInformer::OPEN_DIALOG)
        return [n] {
            if (SoftInformer::id().isEmpty())
                emit n->dialogsListDue();
            else
                emit n->dialogDue(PoolUsers::getUser(SoftInformer::id()));
        };
    if (action == SoftInformer::SHOW_LOG_IN)
        return [n] { emit n->signInSheetDue(); };
    // An unknown or empty action still gets its banner, just with nothing to run on a tap.
    return {};
}

void show(const Informer& informer, std::function<void()> action, const QImage& picture)
{
    BannerRequest request;
    request.text = FMSResponse::text(informer.mainText);
    if (!informer.head.isEmpty())
        request.title = FMSResponse::text(informer.head);
    request.picture = picture;
    request.action = std::move(action);
    emit SoftInformer::notifier()->bannerDue(request);
}

void evaluate(const std::optional<QString>& settingKey)
{
    // Moved on before any check, so even a call that shows nothing cancels a picture still loading
    // for an earlier informer.
    const quint64 attempt = ++st().generation;
    const QString key = settingKey.value_or(SoftInformer::DEFAULT_KEY);
    // Two layers can be empty, the hook's result and the setting inside it; both end as an empty
    // text, which stops the evaluation quietly.
    const QString setting =
        runHook(st().services.settingsString, key).value_or(std::nullopt).value_or(QString());
    if (setting.isEmpty())
        return;
    const Informer informer = parse(setting, key);

    const double now = Server::time();
    // Both ends of the window are inclusive: with startTime 1000 and deadLine 2000 the notice
    // passes at 1000 and at 2000, but not at 2001.
    if (informer.startTime && *informer.startTime > now)
        return;
    if (informer.deadLine && *informer.deadLine < now)
        return;

    std::shared_ptr<zb::store::Store> store = My::lso();
    if (!store)
        store = zb::store::Store::open(SoftInformer::GUEST_STORE);
    // The raw texts identify the notice, so "Sale" and "Today" are recorded under "SaleToday".
    // Editing either text starts the repeat rule afresh, while a new picture, action or id does
    // not.
    const QString recordKey = informer.head + informer.mainText;
    if (store && !informer.frequency.isEmpty()) {
        if (const auto last = record(*store, recordKey)) {
            if (informer.frequency == SoftInformer::FREQUENCY_ONCE)
                return;
            // A rolling span since the last showing, not a calendar day; a gap of exactly DAY_MS
            // lets the notice through. A frequency that matches neither constant holds nothing
            // back.
            if (informer.frequency == SoftInformer::FREQUENCY_DAILY &&
                now - *last < SoftInformer::DAY_MS)
                return;
        }
    }

    // Without the hook the user counts as a guest. This check comes before the record is written,
    // so a notice refused here does not use up its one showing.
    const bool logined = runHook(st().services.logined).value_or(false);
    if (informer.loginStatus == SoftInformer::LOGIN_STATUS_GUEST && logined)
        return;
    if (informer.loginStatus == SoftInformer::LOGIN_STATUS_LOGINED && !logined)
        return;

    // Written through at once; a store that cannot take it only loses the repeat rule.
    if (store)
        store->setValue(recordKey, now);
    // Set only once all rules have passed, so a refused informer leaves the previous id in force
    // for banners already out.
    st().id = informer.id;

    std::function<void()> action = actionFor(informer.action);
    // The tap only looks the user up in the pool, so loading starts now to give it time to finish.
    // An empty id means the signed-in user and needs no load.
    if (!informer.id.isEmpty() && (informer.action == SoftInformer::GIFT_STORE ||
                                   informer.action == SoftInformer::OPEN_PROFILE))
        UserLoader::silentLoad(informer.id);

    if (informer.img.isEmpty()) {
        show(informer, std::move(action), {});
        return;
    }
    const std::optional<QString> url = SoftInformer::pictureUrl(informer.img);
    if (!url) {
        // A path off the image host is never fetched; the notice goes out without it.
        show(informer, std::move(action), {});
        return;
    }
    // The callback holds its own copies because it may run after evaluate has returned. A failed
    // load becomes a null image, and the notice goes out without a picture.
    FMSResponse::loadPicture(*url, [attempt, informer, action = std::move(action)](
                                       const std::optional<QImage>& picture) {
        if (attempt != st().generation)
            return;
        show(informer, action, picture.value_or(QImage()));
    });
}

} // namespace

// The sender for all signals here, since the class works through static methods. Reset leaves its
// listeners connected.
SoftInformer* SoftInformer::notifier()
{
    static SoftInformer n;
    return &n;
}

void SoftInformer::installServices(InformerServices services)
{
    st().services = std::move(services);
}

void SoftInformer::attach(FMSResponse& response)
{
    // Disconnecting first makes a repeated attach replace the old response; on the very first call
    // the connection is empty and this does nothing.
    QObject::disconnect(st().trigger);
    st().trigger = QObject::connect(&response, &FMSResponse::informerDue, notifier(),
                                    [](const std::optional<QString>& key) { getInformer(key); });
}

void SoftInformer::getInformer(const std::optional<QString>& key)
{
    try {
        evaluate(key);
    } catch (const BadInformer&) {
        // A bad setting is reported and goes no further. Parsing comes before the record and the
        // id are written, so both stay as they were.
        FunctionUtils::reportError(std::current_exception());
    }
}

void SoftInformer::openCardDiscription()
{
    bool ok = false;
    // Only an id that is a whole number within int range opens a card: " 12 " gives 12, while an
    // empty id, "abc" or "1.5" emits nothing.
    const int card = st().id.trimmed().toInt(&ok);
    if (ok)
        emit notifier()->cardInfoDue(card);
}

const QString& SoftInformer::id()
{
    return st().id;
}

// Joins an informer's picture path to the image host's base, or gives none when the result would
// leave that host or folder. The path is checked twice, first as decoded text and then as part of
// the parsed whole.
std::optional<QString> SoftInformer::pictureUrl(const QString& path)
{
    const QString base = Settings::IMG_URL;
    const QUrl baseUrl(base, QUrl::StrictMode);
    // The path is appended as plain text, so a base with a query or fragment would swallow it
    // there instead of extending the folder.
    if (!baseUrl.isValid() || baseUrl.scheme() != QLatin1String("https") ||
        baseUrl.host().isEmpty() || !baseUrl.userInfo().isEmpty() || baseUrl.hasQuery() ||
        baseUrl.hasFragment())
        return std::nullopt;
    QString rest = path;
    // Filled in before the checks, so the substituted value is examined along with the rest.
    rest.replace(QStringLiteral("{0}"), Settings::RESOLUTION.get());
    // The path goes on from the base's folder, as written: an escaped slash is no separator.
    if (!base.endsWith(u'/') && !rest.startsWith(u'/'))
        return std::nullopt;
    // Checked as a server would read it: escapes undone, either slash a separator.
    const QString decoded = QUrl::fromPercentEncoding(rest.toUtf8());
    if (decoded.contains(u'\\') || decoded.contains(QStringLiteral("//")) ||
        decoded.contains(u':') || decoded.contains(u'@'))
        return std::nullopt;
    for (const QChar c : decoded)
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return std::nullopt;
    // Working on the decoded text catches escaped dots too: "a/%2e%2e/b" reads as "a/../b" and is
    // refused.
    const QString pathPart = decoded.section(u'?', 0, 0).section(u'#', 0, 0);
    for (const QString& segment : pathPart.split(u'/'))
        if (segment == QLatin1String("..") || segment == QLatin1String("."))
            return std::nullopt;
    const QUrl url(base + rest, QUrl::StrictMode);
    // The closing slash makes the prefix test stop at a folder boundary; without it "/img" would
    // also match "/img2/a.png".
    QString folder = baseUrl.path();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    if (!url.isValid() || url.scheme() != baseUrl.scheme() || url.host() != baseUrl.host() ||
        url.port() != baseUrl.port() || !url.userInfo().isEmpty() || !url.path().startsWith(folder))
        return std::nullopt;
    // The joined text is returned rather than the parsed URL, so escapes stay as the operators
    // wrote them.
    return base + rest;
}

void SoftInformer::reset()
{
    State& s = st();
    QObject::disconnect(s.trigger);
    s.trigger = {};
    s.services = {};
    s.id.clear();
    // Counted on, not set back to zero: a picture requested before the reset must not match a
    // later evaluation's number.
    ++s.generation;
}

namespace {
// Hands reset to the module reset mechanism during static initialisation, with its place in the
// order; no other code here refers to this object.
const ModuleReset registered{ResetOrder::SoftInformer, &SoftInformer::reset};
} // namespace

} // namespace lumo
