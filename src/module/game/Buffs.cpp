/*
 * Keeps the buffs of users and the global ones in one shared State and answers the rules that
 * depend on them. setLists fills both maps; addBuff, delBuff, clearBuffs and tickGame then edit
 * the users' part, and the state is written before the signals about it go out. An entry holds
 * just a card id and a start, so the queries look the card up through Cards::find each time and,
 * where time matters, compare it with the server clock. A new catalogue can therefore change their
 * answers. Expired global buffs leave when getGlobalBuffs is called, not on the tick.
 */
#include "module/game/Buffs.h"

#include "module/core/ModuleState.h"
#include "module/users/Fields.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/Server.h"
#include "module/users/User.h"
#include "module/users/UserServices.h"

#include <algorithm>
#include <cmath>

#include <QLoggingCategory>

namespace lumo {

namespace {

Q_LOGGING_CATEGORY(lcGame, "lumo.game")

struct State {
    // By user id. No user keeps an empty map: the methods that can empty one also drop the user,
    // so a user found here has at least one entry.
    QHash<QString, BuffMap> list;
    BuffMap global;
    bool mirrored = false;
};

State& st()
{
    static State s;
    return s;
}

bool mine(const QString& uid)
{
    // info() is tested first because nobody may be signed in. An empty id is nobody's, even if the
    // signed-in record had an empty one.
    return My::info() && !uid.isEmpty() && My::info()->iid() == uid;
}

// `skipped` counts the entries that are not a card id with a start.
BuffMap readMap(const QVariant& value, int& skipped)
{
    BuffMap out;
    const auto entries = fields::map(value);
    if (!entries) {
        // A value that is no map at all counts as one skipped entry, whatever it held.
        ++skipped;
        return out;
    }
    out.reserve(entries->size());
    for (auto it = entries->cbegin(); it != entries->cend(); ++it) {
        bool ok = false;
        const int card = it.key().toInt(&ok);
        const auto start = fields::number(it.value());
        // With a NaN start the age comparisons would be false, so the buff would never be in force
        // and tickGame would never remove it.
        if (ok && start && !std::isnan(*start))
            out.push_back({card, *start});
        else
            ++skipped;
    }
    return out;
}

BuffMap::iterator entryOf(BuffMap& map, int card)
{
    return std::find_if(map.begin(), map.end(),
                        [card](const BuffEntry& e) { return e.card == card; });
}

// The first buff of the map in force at `now` whose card carries the action.
const CardModel* carrying(const BuffMap& map, int action, double now)
{
    for (const BuffEntry& e : map) {
        const CardModel* card = Cards::find(e.card);
        if (card && card->getAction(action) && card->inForce(e.start, now))
            return card;
    }
    return nullptr;
}

bool carries(int cardId, int action)
{
    const CardModel* card = Cards::find(cardId);
    return card && card->getAction(action);
}

const ModuleReset registered{ResetOrder::Buffs, &Buffs::reset};

} // namespace

BuffsNotifier* Buffs::notifier()
{
    static BuffsNotifier n;
    return &n;
}

void Buffs::setLists(const QVariantMap& buffs, const QVariantMap& globalBuffs)
{
    // Both maps are read before State is touched, and both are stored before the first signal, so
    // a receiver of listChanged already sees the new global buffs. The own-buffs signal and the
    // mirror flag are left alone here; showOwn sends the former.
    int skipped = 0;
    QHash<QString, BuffMap> next;
    next.reserve(buffs.size());
    for (auto it = buffs.cbegin(); it != buffs.cend(); ++it) {
        BuffMap map = readMap(it.value(), skipped);
        if (!it.key().isEmpty() && !map.empty())
            next.insert(it.key(), std::move(map));
    }
    BuffMap global = readMap(globalBuffs, skipped);
    if (skipped > 0)
        qCWarning(lcGame, "%d buff entries are not a card id with a start: left out", skipped);
    st().list = std::move(next);
    st().global = std::move(global);
    emit notifier()->listChanged();
    emit notifier()->globalBuffsChanged();
}

const QHash<QString, BuffMap>& Buffs::list()
{
    return st().list;
}

const BuffMap& Buffs::globalBuffs()
{
    return st().global;
}

bool Buffs::mirrowApp()
{
    return st().mirrored;
}

void Buffs::addBuff(const QString& uid, int cardId, double start)
{
    if (uid.isEmpty())
        return;
    // operator[] makes an empty map for a new user, which the push below fills at once. A card
    // already listed just gets its new start, which keeps one entry per card.
    BuffMap& map = st().list[uid];
    if (auto it = entryOf(map, cardId); it != map.end())
        it->start = start;
    else
        map.push_back({cardId, start});
    // A copy: a receiver may change the list while it reads.
    const BuffMap shown = map;
    emit notifier()->listChanged();
    if (mine(uid)) {
        emit notifier()->ownBuffsShown(shown);
        if (carries(cardId, Cards::MIRROR_LAND))
            MirrorApp();
    } else if (carries(cardId, Cards::INVISIBLE)) {
        // Another user's invisibility acts on his pooled record; with none pooled there is nothing
        // to switch. The signed-in user does not come here, since mine() took the branch above.
        if (const UserPtr user = PoolUsers::pooled(uid))
            user->setOnline(false);
    }
}

void Buffs::delBuff(const QString& uid, int cardId)
{
    const auto user = st().list.find(uid);
    if (user == st().list.end())
        return;
    BuffMap& map = *user;
    if (auto it = entryOf(map, cardId); it != map.end())
        map.erase(it);
    // Copied before the erase below, which destroys the map the reference names. When the last
    // buff goes, ownBuffsShown gets an empty map, not an absent one.
    const BuffMap left = map;
    if (map.empty())
        st().list.erase(user);
    emit notifier()->listChanged();
    if (mine(uid)) {
        emit notifier()->ownBuffsShown(left);
        if (carries(cardId, Cards::MIRROR_LAND))
            UnmirrorApp();
    }
}

void Buffs::clearBuffs(const QString& uid)
{
    if (const auto user = st().list.find(uid); user != st().list.end()) {
        // A card the catalogue lacks is not known to be indelible: it goes too.
        std::erase_if(*user, [](const BuffEntry& e) {
            const CardModel* card = Cards::find(e.card);
            return !card || !card->indelible;
        });
        if (user->empty())
            st().list.erase(user);
        emit notifier()->listChanged();
    }
    if (mine(uid)) {
        emit notifier()->ownBuffsShown(std::nullopt);
        UnmirrorApp();
    }
}

// The pointer leads into State and holds until the list next changes. Take a copy before emitting
// a signal or calling anything that edits buffs.
const BuffMap* Buffs::getBuffs(const QString& uid)
{
    const auto it = st().list.constFind(uid);
    return it == st().list.cend() ? nullptr : &*it;
}

CardPtr Buffs::isBuff(const QString& uid, int action)
{
    const double now = Server::time();
    // The user's own buffs come first; the global ones are tried when none of his in force carries
    // the action. The result goes out through getCard, so the caller shares the record and may
    // keep it across a new catalogue.
    const CardModel* found = nullptr;
    if (const BuffMap* own = getBuffs(uid))
        found = carrying(*own, action, now);
    if (!found)
        found = carrying(st().global, action, now);
    return found ? Cards::getCard(found->type) : nullptr;
}

bool Buffs::isGlobalBuff(int cardId)
{
    const BuffMap& global = st().global;
    const auto it = std::find_if(global.begin(), global.end(),
                                 [cardId](const BuffEntry& e) { return e.card == cardId; });
    if (it == global.end())
        return false;
    // Time left in ms: start 1000 with duration 5000 at time 4000 gives -3000 + 5000 = 2000, so
    // the buff runs. Without a lasting card nothing is added, and only a start still ahead counts.
    double left = it->start - Server::time();
    if (const CardModel* card = Cards::find(cardId); card && card->lasts())
        left += card->duration;
    return left > 0;
}

std::optional<BuffMap> Buffs::getGlobalBuffs()
{
    const double now = Server::time();
    BuffMap& global = st().global;
    // The entries go before the signal, so a receiver that asks again finds them gone.
    // Uncatalogued cards are dropped here, while tickGame keeps them beside a catalogued one.
    const auto removed = std::erase_if(global, [now](const BuffEntry& e) {
        const CardModel* card = Cards::find(e.card);
        return !card || !card->inForce(e.start, now);
    });
    if (removed > 0)
        emit notifier()->globalBuffsChanged();
    if (global.empty())
        return std::nullopt;
    return global;
}

double Buffs::energyBonus(const QString& uid)
{
    const BuffMap* map = getBuffs(uid);
    if (!map)
        return 1;
    const double now = Server::time();
    // Factors multiply: 0.5 and 0.5 in force give 0.25. A card without energyCost holds NaN, and
    // one such factor would spoil the whole product. Global buffs take no part.
    double bonus = 1;
    for (const BuffEntry& e : *map) {
        const CardModel* card = Cards::find(e.card);
        if (card && !std::isnan(card->energyCost) && card->inForce(e.start, now))
            bonus *= card->energyCost;
    }
    return bonus;
}

std::optional<Bonuses> Buffs::getBonuses(const QString& uid)
{
    const BuffMap* map = getBuffs(uid);
    if (!map)
        return std::nullopt;
    const double now = Server::time();
    double protection = 1;
    for (const BuffEntry& e : *map) {
        const CardModel* card = Cards::find(e.card);
        if (card && !std::isnan(card->protection) && card->inForce(e.start, now))
            protection *= card->protection;
    }
    // None stands for no effect: factors 0.5 and 2 cancel to 1 and are reported as nothing, as is
    // a product that overflowed.
    if (!std::isfinite(protection) || protection == 1)
        return std::nullopt;
    return Bonuses{protection};
}

bool Buffs::hasBadBuff(const QString& uid)
{
    const BuffMap* map = getBuffs(uid);
    if (!map)
        return false;
    // Being listed is enough here; neither start nor duration is looked at.
    return std::any_of(map->begin(), map->end(), [](const BuffEntry& e) {
        const CardModel* card = Cards::find(e.card);
        return card && card->bad;
    });
}

void Buffs::showOwn()
{
    const BuffMap* own = My::info() ? getBuffs(My::info()->iid()) : nullptr;
    emit notifier()->ownBuffsShown(own ? std::optional<BuffMap>(*own) : std::nullopt);
}

void Buffs::MirrorApp()
{
    // Set before the signal, so that mirrowApp already agrees with it in a receiver.
    st().mirrored = true;
    emit notifier()->mirrorChanged(true);
}

void Buffs::UnmirrorApp()
{
    st().mirrored = false;
    emit notifier()->mirrorChanged(false);
}

void Buffs::tickGame(double now)
{
    bool changed = false;
    QHash<QString, BuffMap>& list = st().list;
    for (auto user = list.begin(); user != list.end();) {
        // Counts the catalogued buffs that stay. At 0 the user goes, together with entries whose
        // cards are unknown, so the catalogue has to be imported before the first tick.
        int counted = 0;
        BuffMap& map = *user;
        const auto removed = std::erase_if(map, [now, &counted](const BuffEntry& e) {
            const CardModel* card = Cards::find(e.card);
            if (!card)
                return false;
            // An age equal to the duration still stays, although inForce is already false then:
            // start 1000 with duration 5000 goes after 6000, not at it. A NaN duration compares
            // false and stays.
            if (card->duration < now - e.start)
                return true;
            ++counted;
            return false;
        });
        changed = changed || removed > 0;
        if (counted == 0) {
            // erase returns the next position; the old iterator must not be advanced after it.
            user = list.erase(user);
            changed = true;
        } else {
            ++user;
        }
    }
    if (changed)
        emit notifier()->listChanged();
}

void Buffs::fillUserServices(UserServices& services)
{
    services.vipCardDuration = []() -> std::optional<double> {
        const CardModel* vip = Cards::find(Cards::VIP);
        if (!vip || std::isnan(vip->duration))
            return std::nullopt;
        return vip->duration;
    };
    services.addBuff = &Buffs::addBuff;
    services.delBuff = &Buffs::delBuff;
    // isBuff falls back on the global list, so a global invisible buff in force makes this true
    // whatever the uid.
    services.isInvisible = [](const QString& uid) {
        return Buffs::isBuff(uid, Cards::INVISIBLE) != nullptr;
    };
}

void Buffs::reset()
{
    // Nothing is emitted, so views are not told. The notifier is a separate static and keeps its
    // connections.
    st() = State();
}

} // namespace lumo
