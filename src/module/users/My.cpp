/*
 * Holds the signed-in user's data in one lazily built State behind static accessors and reports
 * changes through a single notifier. Many setters go through assign(), which stores the value and
 * then emits; a few write silently. setInfo() is the hub: a new user starts a delayed balance
 * request whose reply ends in setMoney(), while the nobody user "n" empties the friends. The
 * session store can bring coins, energy, friends and the user back as long as the session id
 * matches. reset() throws the State away, and the next accessor builds a new one.
 */
#include "module/users/My.h"

#include "module/core/ModuleState.h"
#include "module/users/Fields.h"
#include "module/users/UserLoader.h"
#include "module/utils/JSONAPI.h"
#include "platform/config/Deployment.h"
#include "platform/store/Store.h"
#include "platform/time/Timer.h"

#include <cmath>
#include <limits>

#include <QJsonArray>
#include <QJsonDocument>

namespace lumo {

namespace {

const QString SESSION_STORE = QStringLiteral("sessionOb");
const QString SYSTEM_STORE = QStringLiteral("system");

// What reset() must forget lives here, the timers included, so destroying the object also cancels
// a pending timeout.
struct State {
    // Runs before statePtr() holds the new object, so nothing called here may go through st(): it
    // would find a null pointer and build another State, without end. storedBandwidth() touches
    // only the store.
    State()
    {
        info = User::make(QStringLiteral("n"));
        bandwidth = My::storedBandwidth();
        balanceTimer.setSingleShot(true);
        roomsTimer.setSingleShot(true);
    }

    UserPtr info;
    int coins = 0;
    int energy = 0;
    QVariantMap cards;
    QVariantList presents;
    // NaN means that no balance is known, which keeps it apart from a real balance of 0.
    double money = std::numeric_limits<double>::quiet_NaN();
    double promisedPayment = 0;
    QVariantMap friends;
    // loadedFriendsList() puts the list here as it came, with invalid and repeated entries;
    // friendsCount leaves those out.
    QVariantList friendsArray;
    int friendsCount = 0;
    bool admin = false;
    bool superAdmin = false;
    QString langGroup;
    int bandwidth = 0;
    bool cantTalk = false;
    bool temporaryAccount = false;
    bool newcomerPromo = false;
    QImage selfie;
    bool isFace = false;
    std::shared_ptr<zb::store::Store> lso;
    zb::time::Timer balanceTimer;
    zb::time::Timer roomsTimer;
    // The user the balance timer was started for. It is weak, so waiting neither keeps the record
    // alive nor raises the use count that PoolUsers::clean() looks at.
    std::weak_ptr<User> balanceFor;
};

// Hands out the pointer itself, so fetchBalance() can ask whether a State exists without creating
// one, as st() would.
std::unique_ptr<State>& statePtr()
{
    static std::unique_ptr<State> s;
    return s;
}

State& st()
{
    auto& s = statePtr();
    if (!s)
        s = std::make_unique<State>();
    return *s;
}

} // namespace

// Ends in done() without a value when no host is configured (called before this returns), when the
// request fails, or when the reply is not a JSON object.
void My::fetchPartnerBalance(std::function<void(std::optional<QVariantMap>)> done)
{
    const QString host = zb::config::text(QStringLiteral("hosts.partners"));
    if (host.isEmpty()) {
        done(std::nullopt);
        return;
    }
    JSONAPI::load(
        QStringLiteral("https://") + host + QStringLiteral("/partners/me"),
        [done](const QVariant& reply) { done(fields::map(reply)); }, QStringLiteral("GET"), {},
        true, false, [done] { done(std::nullopt); });
}

namespace {

// firstLocaleIsRu gets no default; looksRussian() takes an empty one as "no".
void fillDefaults(MyServices& s)
{
    if (!s.fetchPartnerBalance)
        s.fetchPartnerBalance = &My::fetchPartnerBalance;
    if (!s.postSideApi)
        s.postSideApi = [](const QString& method, const QVariantMap& params) {
            JSONAPI::POST(method, {}, params);
        };
}

MyServices& services()
{
    static MyServices s = [] {
        MyServices d;
        fillDefaults(d);
        return d;
    }();
    return s;
}

// Stores before emitting, so a slot that calls the getter already sees the new value, while the
// old one is kept aside for fieldChanged. An equal value emits nothing, so a slot that sets the
// same value again ends there.
template <typename T>
void assign(T& field, const T& value, const char* name, void (MyNotifier::*signal)())
{
    if (field == value)
        return;
    const T old = std::exchange(field, value);
    MyNotifier* n = My::notifier();
    (n->*signal)();
    emit n->fieldChanged(QString::fromLatin1(name), QVariant::fromValue(old),
                         QVariant::fromValue(value));
}

// One match is enough: lang "ru" with country "DE" passes, while "en" with "US" is left to the
// interface locale.
bool looksRussian(const User& u)
{
    if (u.lang() == QLatin1String("ru") || u.country() == QLatin1String("RU"))
        return true;
    return services().firstLocaleIsRu && services().firstLocaleIsRu();
}

// Runs when the balance timer fires. The user may have changed during the wait, so the request
// goes out only if the record the timer was started for is still the signed-in one.
void fetchBalance()
{
    const UserPtr written = st().balanceFor.lock();
    if (!written || written != My::info() || written->sex() || !looksRussian(*written))
        return;
    if (!services().fetchPartnerBalance)
        return;
    // The callback holds the user weakly and compares again on arrival. It asks statePtr() before
    // My::info(), because info() would build a new State after a reset.
    std::weak_ptr<User> target = written;
    services().fetchPartnerBalance([target](std::optional<QVariantMap> reply) {
        // A reply that comes after a sign-out belongs to nobody.
        if (!reply || !statePtr() || target.lock() != My::info())
            return;
        // A reply whose balance is missing, not a number or NaN counts as 0; a failed request
        // leaves the money as it was.
        const auto balance = fields::number(*reply, QStringLiteral("balance"));
        My::setMoney(balance && !std::isnan(*balance) ? *balance : 0);
    });
}

} // namespace

bool My::isRussianSpeaker(const User& user)
{
    return looksRussian(user);
}

// Replaces the whole set instead of merging: a request function left empty gets the default, not
// the one installed before.
void My::installServices(MyServices s)
{
    fillDefaults(s);
    services() = std::move(s);
}

// Lives outside State, so connections made to it survive reset().
MyNotifier* My::notifier()
{
    static MyNotifier n;
    return &n;
}

// Not null, since State starts with the nobody user and setInfo() swaps a null for one. The
// reference points into State and must not be kept across reset().
const UserPtr& My::info()
{
    return st().info;
}

// Compares records, not ids: another record with the same iid still counts as a change. The
// fieldChanged notice carries the two ids rather than the records.
void My::setInfo(UserPtr user)
{
    if (!user)
        user = User::make(QStringLiteral("n"));
    State& s = st();
    if (user == s.info)
        return;
    const QString oldId = s.info ? s.info->iid() : QString();
    s.info = user;
    emit notifier()->infoChanged();
    emit notifier()->fieldChanged(QStringLiteral("info"), oldId, user->iid());

    const bool nobody = user->iid() == QLatin1String("n");
    if (nobody) {
        setFriends({});
        emit notifier()->onlineFriendsStale();
    } else {
        emit notifier()->signedInUserChanged();
    }
    // Nobody and guests have no partner balance, so a request still waiting is cancelled and the
    // money goes back to unknown.
    if (nobody || user->isGuest()) {
        s.balanceTimer.stop();
        setMoney(std::numeric_limits<double>::quiet_NaN());
        return;
    }
    s.balanceFor = user;
    // The timer is reused for each user. Without dropping the old connection, every sign-in would
    // add one and a single timeout would call fetchBalance() several times.
    s.balanceTimer.disconnect();
    QObject::connect(&s.balanceTimer, &zb::time::Timer::timeout, &s.balanceTimer, fetchBalance);
    s.balanceTimer.start(BALANCE_DELAY_MS);
}

int My::coins()
{
    return st().coins;
}
void My::setCoins(int v)
{
    assign(st().coins, v, "coins", &MyNotifier::coinsChanged);
}
int My::energy()
{
    return st().energy;
}
void My::setEnergy(int v)
{
    assign(st().energy, v, "energy", &MyNotifier::energyChanged);
}
// energy() counts what is used up: with a maximum of 100 and an energy of 30, 70 is left.
int My::energyLeft()
{
    return User::getMaxEnergy(info()->lvl()) - energy();
}
const QVariantMap& My::cards()
{
    return st().cards;
}
void My::setCards(const QVariantMap& v)
{
    assign(st().cards, v, "cards", &MyNotifier::cardsChanged);
}
const QVariantList& My::presents()
{
    return st().presents;
}
void My::setPresents(const QVariantList& v)
{
    assign(st().presents, v, "presents", &MyNotifier::presentsChanged);
}
double My::money()
{
    return st().money;
}
// Does not use assign(), because NaN never equals itself: setting NaN over NaN would be announced
// as a change each time.
void My::setMoney(double v)
{
    State& s = st();
    if (v == s.money || (std::isnan(v) && std::isnan(s.money)))
        return;
    const double old = std::exchange(s.money, v);
    emit notifier()->moneyChanged();
    emit notifier()->fieldChanged(QStringLiteral("money"), old, v);
}
double My::promisedPayment()
{
    return st().promisedPayment;
}
// Emits nothing, so whoever shows this value has to read it again.
void My::setPromisedPayment(double v)
{
    st().promisedPayment = v;
}
const QVariantMap& My::friends()
{
    return st().friends;
}
void My::setFriends(const QVariantMap& v)
{
    assign(st().friends, v, "friends", &MyNotifier::friendsChanged);
}
const QVariantList& My::friendsArray()
{
    return st().friendsArray;
}
void My::setFriendsArray(const QVariantList& v)
{
    st().friendsArray = v;
}
int My::friendsCount()
{
    return st().friendsCount;
}
void My::setFriendsCount(int v)
{
    st().friendsCount = v;
}
bool My::admin()
{
    return st().admin;
}
void My::setAdmin(bool v)
{
    assign(st().admin, v, "admin", &MyNotifier::adminChanged);
}
bool My::superAdmin()
{
    return st().superAdmin;
}
void My::setSuperAdmin(bool v)
{
    assign(st().superAdmin, v, "superAdmin", &MyNotifier::superAdminChanged);
}
const QString& My::langGroup()
{
    return st().langGroup;
}
void My::setLangGroup(const QString& v)
{
    assign(st().langGroup, v, "langGroup", &MyNotifier::langGroupChanged);
}
int My::bandwidth()
{
    return st().bandwidth;
}
// Changes the running value only; saveBandwidth() is what puts it into the store.
void My::setBandwidth(int v)
{
    assign(st().bandwidth, v, "bandwidth", &MyNotifier::bandwidthChanged);
}
bool My::cantTalk()
{
    return st().cantTalk;
}
void My::setCantTalk(bool v)
{
    st().cantTalk = v;
}
bool My::temporaryAccount()
{
    return st().temporaryAccount;
}
void My::setTemporaryAccount(bool v)
{
    assign(st().temporaryAccount, v, "temporaryAccount", &MyNotifier::temporaryAccountChanged);
}
bool My::newcomerPromo()
{
    return st().newcomerPromo;
}
void My::setNewcomerPromo(bool v)
{
    st().newcomerPromo = v;
}
const QImage& My::selfie()
{
    return st().selfie;
}
// QImage compares by content, so an equal picture in another buffer is not announced.
void My::setSelfie(const QImage& v)
{
    assign(st().selfie, v, "selfie", &MyNotifier::selfieChanged);
}
bool My::isFace()
{
    return st().isFace;
}
void My::setIsFace(bool v)
{
    st().isFace = v;
}

// Gives the upper age of the user's group: 24 stays 24, 25 to 30 give 30, and 31 or more gives 99.
int My::ageCategory()
{
    const int age = info()->age();
    if (age < 25)
        return 24;
    if (age < 31)
        return 30;
    return 99;
}

const std::shared_ptr<zb::store::Store>& My::lso()
{
    return st().lso;
}

// The store is put in place before the notices, so slots can already read it through lso(). A
// missing or wrongly typed "termsConfirmed" reads as false. A new store restarts the rooms delay,
// and a null one cancels it.
void My::setLso(std::shared_ptr<zb::store::Store> store)
{
    State& s = st();
    if (store == s.lso)
        return;
    s.lso = std::move(store);
    if (s.lso) {
        emit notifier()->termsConfirmedChanged(
            fields::truth(s.lso->value(QStringLiteral("termsConfirmed"))));
        s.roomsTimer.disconnect();
        QObject::connect(&s.roomsTimer, &zb::time::Timer::timeout, &s.roomsTimer,
                         [] { emit notifier()->roomsHistoryDue(); });
        s.roomsTimer.start(ROOMS_HISTORY_DELAY_MS);
    } else {
        s.roomsTimer.stop();
        emit notifier()->termsConfirmedChanged(false);
        emit notifier()->roomsHistoryCleared();
    }
}

// The session cache holds the old experience and is therefore dropped. The level is taken before
// and after the change, and the user is reloaded only if it moved.
void My::updateExperience(int experience)
{
    const int level = info()->lvl();
    info()->setExperience(experience);
    clearSessionSO();
    if (info()->lvl() != level)
        UserLoader::updateMe();
}

// Without a list, the friends stay as they are and only the stale notice goes out.
void My::loadedFriendsList(const std::optional<QVariantList>& list, const QString& session)
{
    State& s = st();
    if (list) {
        QVariantMap next;
        QVariantList invalid;
        for (const QVariant& entry : *list) {
            // The first use of an id is kept; repeats and entries that are not text are invalid.
            // For ["a", "b", "a", 5] the friends are a and b, the invalid ones are "a" and 5, and
            // the count is 4 - 2 = 2.
            const auto id = fields::text(entry);
            if (!id || next.contains(*id))
                invalid.append(entry);
            if (id)
                next.insert(*id, QStringLiteral("0"));
        }
        s.friendsArray = *list;
        setFriends(next);
        s.friendsCount = int(list->size() - invalid.size());
        if (!invalid.isEmpty() && services().postSideApi) {
            const QByteArray json =
                QJsonDocument(QJsonArray::fromVariantList(invalid)).toJson(QJsonDocument::Compact);
            services().postSideApi(QStringLiteral("delete_invalid_friends"),
                                   {{QStringLiteral("sid"), session},
                                    {QStringLiteral("invalid_uids"), QString::fromUtf8(json)}});
        }
    }
    emit notifier()->onlineFriendsStale();
}

// The keys and list layouts must stay in step with User::createFromGAE(), which getSessionSO()
// uses to read this back.
QVariantMap My::toServerObject(const User& u)
{
    QVariantMap o;
    o.insert(QStringLiteral("iid"), u.iid());
    o.insert(QStringLiteral("fid"), u.fid());
    o.insert(QStringLiteral("name"), u.name());
    if (!u.storedAvatar().isEmpty())
        o.insert(QStringLiteral("avatar"), u.storedAvatar());
    o.insert(QStringLiteral("photo"), u.photo());
    o.insert(QStringLiteral("experience"), u.storedExperience());
    o.insert(QStringLiteral("vip"), u.vip());
    o.insert(QStringLiteral("sex"), u.sex());
    o.insert(QStringLiteral("birthday"), u.birthday());
    o.insert(QStringLiteral("lang"), u.lang());
    o.insert(QStringLiteral("country"), u.country());
    o.insert(QStringLiteral("claimRating"), u.claimRating());
    // The total of presents takes the first place, ahead of the showcase itself.
    QVariantList showcase{u.totalPresents()};
    showcase.append(u.showcase());
    o.insert(QStringLiteral("showcase"), showcase);
    // A fixed order of three: city level, inst, then the time in milliseconds since the epoch, 0
    // when it is not valid.
    if (const auto& rq = u.rqinfo()) {
        o.insert(QStringLiteral("rq"),
                 QVariantList{rq->cityLevel, rq->inst,
                              rq->time.isValid() ? double(rq->time.toMSecsSinceEpoch()) : 0.0});
    }
    return o;
}

// A cache from another session, or an empty current id, is wiped rather than used. Values of a
// wrong type fall back to 0 or empty.
void My::getSessionSO(const QString& current)
{
    const auto store = zb::store::Store::open(SESSION_STORE);
    if (!store)
        return;
    const auto stored = fields::text(store->value(QStringLiteral("session")));
    if (!stored || current.isEmpty() || *stored != current) {
        clearSessionSO();
        return;
    }
    setCoins(fields::integer(store->value(QStringLiteral("coins"))).value_or(0));
    setEnergy(fields::integer(store->value(QStringLiteral("energy"))).value_or(0));
    setFriends(fields::map(store->value(QStringLiteral("friends"))).value_or(QVariantMap()));
    // The user is restored last, so slots of infoChanged find coins, energy and friends already
    // filled in. Without an iid the current user stays.
    const QVariantMap myInfo =
        fields::map(store->value(QStringLiteral("myInfo"))).value_or(QVariantMap());
    const QString iid = fields::text(myInfo, QStringLiteral("iid")).value_or(QString());
    if (!iid.isEmpty())
        setInfo(User::createFromGAE(myInfo, iid, false));
}

// Writes the keys that getSessionSO() reads; the session id is what later decides whether they
// still count.
void My::setSessionSO(const QString& session)
{
    const auto store = zb::store::Store::open(SESSION_STORE);
    if (!store)
        return;
    store->setValue(QStringLiteral("session"), session);
    store->setValue(QStringLiteral("myInfo"), toServerObject(*info()));
    store->setValue(QStringLiteral("coins"), coins());
    store->setValue(QStringLiteral("friends"), friends());
    store->setValue(QStringLiteral("energy"), energy());
}

// Leaves a store that has no "session" key untouched.
void My::clearSessionSO()
{
    const auto store = zb::store::Store::open(SESSION_STORE);
    if (store && store->contains(QStringLiteral("session")))
        store->clear();
}

void My::saveBandwidth()
{
    if (const auto store = zb::store::Store::open(SYSTEM_STORE))
        store->setValue(QStringLiteral("bandwidth"), bandwidth());
}

// Caps from above only: 5000 reads as 3500, 2000 stays. Must not use st(), as the State
// constructor calls it.
int My::storedBandwidth()
{
    const auto store = zb::store::Store::open(SYSTEM_STORE);
    if (!store)
        return 0;
    const auto stored = fields::integer(store->value(QStringLiteral("bandwidth")));
    return stored ? std::min(*stored, MAX_SPEED) : 0;
}

void My::reset()
{
    statePtr().reset();
}

namespace {
// Also takes out the installed services, so the locale check has to be installed again afterwards.
const ModuleReset registered{ResetOrder::My, [] {
                                 My::reset();
                                 My::installServices({});
                             }};
} // namespace

} // namespace lumo
