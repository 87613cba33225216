/*
 * Chooses and posts short tips through installed hooks: rules, promotional offers and sign-in
 * prompts for guests. setRules() makes the rule key lists and the full rules text from a setting,
 * actionsForExp() makes the offer list, and the timers made by start() post the text of the key
 * longest overdue. One State holds services, store, lists and links; the lambdas look it up when
 * they run, so services installed later reach links already made.
 */
#include "module/chat/tips/Tipser.h"

#include "module/chat/text/TemplateValues.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/core/TipsKeys.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/users/My.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/Hooks.h"
#include "platform/store/Store.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

namespace lumo {

namespace {

struct State {
    TipsServices services;
    std::shared_ptr<zb::store::Store> store;
    QStringList viewerRules;
    QStringList broadcastingRules;
    QStringList promoOffers;
    QString allRulesText;
    QVariantMap actions;
    QVariantMap links;
    qint64 lastTipsTime = 0;
    quint64 deferred = 0;
    bool started = false;
};

State& st()
{
    static State s;
    return s;
}

const ModuleReset kReset(ResetOrder::ChatScreen, &Tipser::reset);

// The timers live as long as the process; a reset only stops them posting until a restart.
QObject& timers()
{
    static QObject owner;
    return owner;
}

qint64 now()
{
    return runHook(st().services.now).value_or(QDateTime::currentMSecsSinceEpoch());
}

QString text(const QString& key)
{
    return runHook(st().services.text, key).value_or(key);
}

bool yes(const std::function<bool()>& hook)
{
    return runHook(hook).value_or(false);
}

const QString kAppStore = QStringLiteral("https://apps.apple.com/app/id") + Tipser::APP_STORE_ID +
                          QStringLiteral("?ct=app-rules");

// Built at each call, as setGooglePlayID() can change the id; %3D and %26 keep the referrer's own
// = and & inside one query parameter.
QString androidStorePage()
{
    return QStringLiteral("https://play.google.com/store/apps/details?id=") +
           Tipser::googlePlayID() +
           QStringLiteral("&referrer=utm_source%3Dapp%26utm_medium%3Drules");
}

// Without a store the tables read as empty, so each key counts as never shown.
QVariantMap table(const QString& key)
{
    return st().store ? st().store->value(key).toMap() : QVariantMap();
}

// Last time now and one more showing for each key; the store keeps both tables.
void markShown(const QStringList& keys)
{
    QVariantMap last = table(Tipser::LAST_TIMES);
    QVariantMap counts = table(Tipser::SHOW_COUNTS);
    const qint64 t = now();
    for (const QString& k : keys) {
        last.insert(k, t);
        counts.insert(k, counts.value(k).toInt() + 1);
    }
    if (!st().store)
        return;
    // A store that cannot be written keeps nothing; the tips go on.
    st().store->setValue(Tipser::LAST_TIMES, last);
    st().store->setValue(Tipser::SHOW_COUNTS, counts);
}

// Marks the key as shown before the caller posts it, so a pick counts as a showing whatever the
// post hook does.
std::optional<QString> pick(const QStringList& keys, qint64 (*backOff)(int))
{
    const auto key = Tipser::chooseDue(keys, backOff, table(Tipser::LAST_TIMES),
                                       table(Tipser::SHOW_COUNTS), now());
    if (key)
        markShown({*key});
    return key;
}

QVariantMap values()
{
    return Tipser::links();
}

} // namespace

void Tipser::installServices(TipsServices services)
{
    st().services = std::move(services);
}

const TipsServices& Tipser::services()
{
    return st().services;
}

// The wait in milliseconds after `count` showings: 0 and 1 give ten minutes, 2 and 3 an hour, and
// 14 or more fourteen days. The steps must stay in ascending order, because the first bound above
// the count wins.
qint64 Tipser::ruleBackOff(int count)
{
    static constexpr std::pair<int, qint64> steps[] = {
        {2, 600000},     {4, 3600000},    {6, 18000000},   {8, 86400000},
        {10, 172800000}, {12, 432000000}, {14, 777600000},
    };
    for (const auto& [below, ms] : steps)
        if (count < below)
            return ms;
    return 1209600000;
}

// Works as ruleBackOff() with shorter waits at first: two minutes below 10 showings, five minutes
// from 10 to 19, and four days from 100 on.
qint64 Tipser::promoBackOff(int count)
{
    static constexpr std::pair<int, qint64> steps[] = {
        {10, 120000},   {20, 300000},   {40, 1200000},   {60, 2400000},
        {70, 18000000}, {80, 86400000}, {90, 172800000}, {100, 259200000},
    };
    for (const auto& [below, ms] : steps)
        if (count < below)
            return ms;
    return 345600000;
}

// Takes the key whose wait ended earliest before `at`, or none. With ruleBackOff() and `at`
// 10000000, a key shown three times, last at 9000000, is due at 12600000 and must wait, while one
// shown once at 9200000 is due at 9800000 and is chosen.
std::optional<QString> Tipser::chooseDue(const QStringList& keys,
                                         const std::function<qint64(int)>& backOff,
                                         const QVariantMap& lastTimes,
                                         const QVariantMap& showCounts, qint64 at)
{
    qint64 best = at;
    std::optional<QString> chosen;
    for (const QString& key : keys) {
        const qint64 last = lastTimes.value(key).toLongLong();
        const int count = std::max(0, showCounts.value(key).toInt());
        const qint64 due = last + backOff(count);
        // Strictly less: a key due exactly at `at` waits, and of two keys due together the earlier
        // in the list wins.
        if (due < best) {
            best = due;
            chosen = key;
        }
    }
    return chosen;
}

void Tipser::start()
{
    // A second call would add another pair of timers and double the tips.
    if (st().started)
        return;
    st().started = true;
    auto* rules = new QTimer(&timers());
    QObject::connect(rules, &QTimer::timeout, &Tipser::showRule);
    rules->start(RULE_MS);
    QTimer::singleShot(PROMO_DELAY_MS, &timers(), [] {
        auto* promos = new QTimer(&timers());
        QObject::connect(promos, &QTimer::timeout, &Tipser::showPromoOffers);
        promos->start(PROMO_MS);
    });
}

void Tipser::showRule()
{
    const QStringList& list =
        yes(st().services.broadcastingHere) ? st().broadcastingRules : st().viewerRules;
    const auto key = pick(list, &ruleBackOff);
    if (!key)
        return;
    runHook(st().services.post, text(*key), values(),
            std::function<void()>([] { clickOnRule({}); }));
}

void Tipser::showPromoOffers()
{
    const TipsServices& s = st().services;
    // Tested before pick(), so a moment unfit for promos uses up no showing.
    if (!yes(s.signedIn) || yes(s.reviewMode) || yes(s.childLock) || yes(s.hasBadBuff))
        return;
    const auto key = pick(st().promoOffers, &promoBackOff);
    if (key)
        runHook(s.post, text(*key), values(), std::function<void()>());
}

std::shared_ptr<zb::store::Store> Tipser::storeFor(const QString& uid)
{
    return zb::store::Store::open(STORE_PREFIX + uid);
}

void Tipser::setRules(std::shared_ptr<zb::store::Store> store)
{
    State& s = st();
    s.store = std::move(store);
    // Needed before the texts are built below, which look their marks up in the new links.
    generateLinks();
    // Cleared before the early returns, so a missing or malformed setting leaves no rules from the
    // last call.
    s.allRulesText.clear();
    s.viewerRules.clear();
    s.broadcastingRules.clear();
    const auto setting =
        runHook(s.services.setting, QStringLiteral("rules_settings_json_structured"))
            .value_or(std::nullopt);
    if (!setting)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(setting->toUtf8());
    if (!doc.isObject())
        return;
    const QVariantMap& linked = s.links;
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString base = it.key();
        if (base.contains(QStringLiteral("web")))
            continue;
        QStringList& target =
            base.contains(QStringLiteral("viewers")) ? s.viewerRules : s.broadcastingRules;
        // A count that is no number gives no rules; a huge one is the server's mistake.
        const int count = std::clamp(it.value().toInt(), 0, 1000);
        // An entry "chat_viewers" with 2 adds chat_viewers_0 and chat_viewers_1 to the viewer
        // list.
        for (int i = 0; i < count; ++i) {
            const QString key = base + u'_' + QString::number(i);
            target.append(key);
            s.allRulesText += QStringLiteral("• ");
            // Splitting at % puts each mark in a piece of its own: "Get %ios_link% now" gives "Get
            // ", "ios_link" and " now".
            for (const QString& piece : text(key).split(u'%')) {
                if (!linked.contains(piece)) {
                    s.allRulesText += piece;
                    continue;
                }
                const QString shown = linked.value(piece).value<LinkModel>().text.toHtmlEscaped();
                if (piece == u"ios_link")
                    s.allRulesText += QStringLiteral("<a href=\"%1\">%2</a>").arg(kAppStore, shown);
                else if (piece == u"android_link")
                    s.allRulesText += QStringLiteral("<a href=\"%1\">%2</a>")
                                          .arg(androidStorePage().toHtmlEscaped(), shown);
                else
                    s.allRulesText += shown;
            }
            s.allRulesText += QStringLiteral("\n\n");
        }
    }
    // Drops the blank line after the last rule; an empty text stays empty.
    s.allRulesText.chop(2);
}

void Tipser::generateLinks()
{
    // The label is fixed here, while the press finds its service when tapped; a text that changes
    // later shows only after generateLinks() runs again.
    const auto link = [](const QString& key, std::function<void()> press) {
        return QVariant::fromValue(LinkModel(text(key), std::move(press)));
    };
    st().links = {
        {QStringLiteral("open_my_presents"),
         link(QStringLiteral("presents"), [] { runHook(st().services.openMyPresents); })},
        {QStringLiteral("ios_link"),
         link(QStringLiteral("ios_link"), [] { runHook(st().services.openOutside, kAppStore); })},
        {QStringLiteral("android_link"),
         link(QStringLiteral("android_link"),
              [] { runHook(st().services.openOutside, androidStorePage()); })},
        {QStringLiteral("send_precent"),
         link(QStringLiteral("presents"), [] { runHook(st().services.sendPresentToHeadUser); })},
        {QStringLiteral("send_effect"),
         link(QStringLiteral("effects"), [] { runHook(st().services.sendEffectToHeadUser); })},
        {QStringLiteral("newcomer_bonus"),
         link(QStringLiteral("alert_btn_buy"), [] { runHook(st().services.openShop); })},
    };
}

const QVariantMap& Tipser::links()
{
    return st().links;
}

// Rebuilds the rules, shows them all at once and marks each as shown, which lengthens their waits.
// Emptying the lists afterwards keeps showRule() silent until setRules() runs again, while
// allRulesText stays.
void Tipser::clickOnRule(const QString& uid)
{
    if (!uid.isEmpty())
        setRules(storeFor(uid));
    else
        setRules(st().store);
    runHook(st().services.showRules, st().allRulesText);
    QStringList seen = st().broadcastingRules;
    seen += st().viewerRules;
    markShown(seen);
    st().broadcastingRules.clear();
    st().viewerRules.clear();
}

// A flag set in `actions` takes its offer off the list; no value counts as nothing done, so all
// three are offered. With only "share" true, RATE and NEWCOMER remain.
void Tipser::actionsForExp(const std::optional<QVariantMap>& actions)
{
    State& s = st();
    s.actions = actions.value_or(QVariantMap());
    s.promoOffers.clear();
    const bool newcomer = !s.actions.value(QStringLiteral("newcomerBonus")).toBool();
    runHook(s.services.setAllowNewcomerBonus, newcomer);
    if (!s.actions.value(QStringLiteral("markAND")).toBool())
        s.promoOffers.append(RATE);
    if (!s.actions.value(QStringLiteral("share")).toBool())
        s.promoOffers.append(SHARE);
    if (newcomer)
        s.promoOffers.append(NEWCOMER);
}

void Tipser::registerFullAccount()
{
    // Each call is its own: a later one must not replace a pending one.
    const QString key =
        QStringLiteral("Tipser.registerFullAccount.") + QString::number(++st().deferred);
    FunctionUtils::callLater(
        FunctionUtils::Key::named(key),
        [] {
            // Asked once the delay has passed, because the guest may have signed in meanwhile.
            if (!My::temporaryAccount())
                return;
            const TipsServices& s = st().services;
            const QString main = text(QStringLiteral("guest_should_sing_in_main"));
            const std::function<void()> login = [] { runHook(st().services.showLogin); };
            const qint64 t = now();
            // A banner comes at most once per SING_IN_TIPS_TIME_OUT; calls in between become posts
            // and do not extend the wait.
            if (t - st().lastTipsTime > SING_IN_TIPS_TIME_OUT) {
                st().lastTipsTime = t;
                runHook(s.banner, main, text(QStringLiteral("guest_should_sing_in_head")),
                        BitmapLoaderManager::getSickerURL(QStringLiteral("cats_hi")), login);
            } else {
                runHook(s.post, main, QVariantMap(), login);
            }
        },
        FULL_ACCOUNT_DELAY_MS);
}

const QVariantMap& Tipser::actions()
{
    return st().actions;
}

const QStringList& Tipser::viewerRules()
{
    return st().viewerRules;
}

const QStringList& Tipser::broadcastingRules()
{
    return st().broadcastingRules;
}

const QStringList& Tipser::promoOffers()
{
    return st().promoOffers;
}

const QString& Tipser::allRulesText()
{
    return st().allRulesText;
}

QString Tipser::googlePlayID()
{
    return TipsKeys::googlePlayID();
}

void Tipser::setGooglePlayID(const QString& id)
{
    TipsKeys::googlePlayID() = id;
}

QString Tipser::helloMsgKey()
{
    return TipsKeys::helloMsgKey();
}

void Tipser::setHelloMsgKey(const QString& key)
{
    TipsKeys::helloMsgKey() = key;
}

void Tipser::reset()
{
    const bool started = st().started;
    // Dropping the lists leaves the running timers nothing to post; `started` is put back so that
    // a later start() makes no second pair.
    st() = State{};
    st().started = started;
    TipsKeys::googlePlayID().clear();
    TipsKeys::helloMsgKey().clear();
}

} // namespace lumo
