/*
 * Reads and writes small named local stores, and routes the session's "online" and "basicData"
 * objects to the parts that use them. connectToRSO starts the joins; a failed one calls its own
 * method again later, and each sync passes the object's whole map to applyOnlineSync or
 * applyBasicData. The latter writes into User and Settings and emits the rest through the
 * notifier, which keeps nothing for late receivers, so they must be connected before the sync. The
 * session pointer, the services and the loaded flag share one static State.
 */
#include "module/channels/MySO.h"

#include "module/channels/ChatSO.h"
#include "module/channels/UsersBun.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/users/Fields.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/User.h"
#include "module/utils/FunctionUtils.h"
#include "platform/store/Store.h"

#include <cmath>

namespace lumo {

namespace {

const QString ONLINE = QStringLiteral("online");
const QString BASIC_DATA = QStringLiteral("basicData");

struct State {
    SessionObjects* objects = nullptr;
    BasicDataServices services;
    bool settingsLoaded = false;
};

State& st()
{
    static State s;
    return s;
}

std::shared_ptr<zb::store::Store> openStore(const QString& name)
{
    // An empty name yields a null pointer, which the callers below turn into an invalid value or
    // false.
    if (name.isEmpty())
        return {};
    return zb::store::Store::open(name);
}

// A level table arrives as a list of numbers; anything else is no table.
std::optional<QList<int>> levelTable(const QVariant& value)
{
    const auto list = fields::list(value);
    if (!list)
        return std::nullopt;
    QList<int> table;
    table.reserve(list->size());
    // One unreadable entry rejects the whole table: dropping just that entry would move the later
    // thresholds to other positions.
    for (const QVariant& v : *list) {
        const auto threshold = fields::integer(v);
        if (!threshold)
            return std::nullopt;
        table.append(*threshold);
    }
    return table;
}

// Tries once and, on failure, schedules `self` after 2000 ms. The retry goes through the calling
// method because `onSync` may already be moved away here; that method builds a new one. With no
// session objects set, this simply repeats until they are.
bool join(const QString& name, void (*self)(), std::function<void(const QVariantMap&)> onSync)
{
    State& s = st();
    if (s.objects && s.objects->mainConnected() && s.objects->join(name, std::move(onSync)))
        return true;
    FunctionUtils::callLater(self, MySO::RETRY_MS);
    return false;
}

} // namespace

QVariant MySO::getLSO(const QString& name, const QString& key)
{
    const auto store = openStore(name);
    if (!store)
        return {};
    if (key.isEmpty())
        return store->values();
    return store->value(key);
}

bool MySO::putLSO(const QString& name, const QString& key, const QVariant& value)
{
    const auto store = openStore(name);
    return store && !key.isEmpty() && store->setValue(key, value);
}

bool MySO::putLSOMassive(const QString& name, const QVariantMap& values)
{
    const auto store = openStore(name);
    if (!store)
        return false;
    bool ok = true;
    // setValue stands before `ok`, so an entry that fails does not keep the later ones from being
    // stored. An empty map counts as success.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        ok = store->setValue(it.key(), it.value()) && ok;
    return ok;
}

void MySO::clearLSO(const QString& name)
{
    if (const auto store = openStore(name))
        store->clear();
}

void MySO::setSessionObjects(SessionObjects* objects)
{
    // Not owned: retries and syncs read the pointer later, so it must be replaced or set to null
    // before the object goes.
    st().objects = objects;
}

void MySO::installServices(BasicDataServices services)
{
    st().services = std::move(services);
}

BasicDataNotifier* MySO::notifier()
{
    // Kept outside State, so receivers stay connected across reset().
    static BasicDataNotifier n;
    return &n;
}

void MySO::connectToRSO()
{
    joinOnline();
    if (st().services.joinLanguageChat)
        st().services.joinLanguageChat();
    else
        ChatSO::connect(My::langGroup());
    if (st().services.joinNewcomerChannel)
        st().services.joinNewcomerChannel();
    else
        NewcomerPromoSO::connect();
    joinBasicData();
}

void MySO::joinOnline()
{
    join(ONLINE, &MySO::joinOnline, &MySO::applyOnlineSync);
}

void MySO::joinBasicData()
{
    // The object stays joined, and each sync is applied anew, until one carries "giftSets".
    // leave() comes last because it closes the object whose sync is being handled.
    join(BASIC_DATA, &MySO::joinBasicData, [](const QVariantMap& data) {
        if (applyBasicData(data) && st().objects)
            st().objects->leave(BASIC_DATA);
    });
}

void MySO::applyOnlineSync(const QVariantMap& data)
{
    const QVariantMap online =
        fields::map(data, ONLINE).value_or(QVariantMap{{QStringLiteral("main"), QVariantList{0}}});
    Online::newUpdateOnlineUsers(
        online, fields::number(data, QStringLiteral("time")).value_or(std::nan("")),
        fields::integer(data, QStringLiteral("totalCount")).value_or(0),
        fields::map(data, QStringLiteral("photoPosters")).value_or(QVariantMap()));
}

bool MySO::applyBasicData(const QVariantMap& data)
{
    State& s = st();
    const BasicDataServices& sv = s.services;
    const auto settings = fields::map(data, QStringLiteral("settings"));
    if (settings) {
        // A missing table is replaced by an empty one, while a table that cannot be read leaves
        // the earlier one in place.
        if (!settings->contains(QStringLiteral("expToLvl")))
            User::setExpToLvl({});
        else if (const auto table = levelTable(settings->value(QStringLiteral("expToLvl"))))
            User::setExpToLvl(*table);
        // A price the server did not send is not a free VIP: the last one stays.
        QVariantMap copied = *settings;
        const auto vipCost = fields::number(copied, QStringLiteral("vipCost"));
        if (!vipCost || !std::isfinite(*vipCost))
            copied.insert(QStringLiteral("vipCost"), int(Settings::vipCost));
        Settings::copyServerSettings(
            copied, [](const QVariantMap& tiers) { return std::make_shared<UsersBun>(tiers); });
        const auto mapOf = [&](const char* key) {
            return fields::map(*settings, QString::fromLatin1(key)).value_or(QVariantMap());
        };
        // A missing or malformed map still goes out, as an empty one.
        emit notifier()->energyCostsArrived(mapOf("energyCosts"));
        // The price list may come as a list too; its records are what counts, not the keys.
        QVariantMap effects = mapOf("effectsCost");
        // List records are keyed by position: two of them become "0" and "1".
        if (const auto records = fields::list(*settings, QStringLiteral("effectsCost")))
            for (qsizetype i = 0; i < records->size(); ++i)
                effects.insert(QString::number(i), records->at(i));
        emit notifier()->effectsCostArrived(effects);
        emit notifier()->presentsDataArrived(mapOf("presentsInfo"));
    }

    // Gift sets are announced only along with a price list; when they are absent or no map,
    // receivers get none, not an empty map.
    if (const auto prices = fields::map(data, QStringLiteral("prices"))) {
        Settings::copyPrices(*prices, sv.launchMode);
        emit notifier()->giftSetsArrived(fields::map(data, QStringLiteral("giftSets")));
    }

    const QVariantMap videoAndOffer = settings.value_or(QVariantMap());
    Settings::copyVideoSize(videoAndOffer);
    emit notifier()->specialOfferChanged(
        fields::truth(videoAndOffer, QStringLiteral("specialOffer")));
    // Zero, missing or unreadable goes out as 1, which leaves a multiplied amount unchanged; 3
    // stays 3. A sync without "settings" therefore sends 1 too.
    const int multiplier =
        fields::integer(videoAndOffer, QStringLiteral("coinsMultiplier")).value_or(0);
    emit notifier()->multiplierArrived(multiplier == 0 ? 1 : multiplier);

    // Raised after the signals, so a receiver called directly during the first sync still reads
    // false.
    s.settingsLoaded = true;
    return data.contains(QStringLiteral("giftSets"));
}

bool MySO::settingsLoaded()
{
    return st().settingsLoaded;
}

void MySO::reset()
{
    // Drops the session pointer and the services as well; both have to be installed again
    // afterwards.
    st() = State();
}

namespace {
const ModuleReset registered{ResetOrder::MySO, &MySO::reset};
} // namespace

} // namespace lumo
