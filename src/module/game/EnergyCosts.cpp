/*
 * Does the arithmetic of energy: prices come in through importCosts, the buff multiplier through
 * bonus, and the checks, shown costs and per-tick recovery are worked out from them. Callers pass
 * the multiplier in, so one value can serve both a check and the cost shown.
 */
#include "module/game/EnergyCosts.h"

#include "module/core/ModuleState.h"
#include "module/users/Fields.h"
#include "module/users/My.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumo {

namespace {

const ModuleReset registered{ResetOrder::EnergyCosts, &EnergyCosts::reset};

} // namespace

void EnergyCosts::importCosts(const QVariantMap& costs)
{
    const auto read = [&](const char* key) {
        return fields::integer(costs, QString::fromLatin1(key)).value_or(0);
    };
    SEND_MESSAGE = read("SEND_MESSAGE");
    PRIVATE_MESSAGE = read("PRIVATE_MESSAGE");
    SEND_MESSAGE_ROOM = read("SEND_MESSAGE_ROOM");
    USE_CARD = read("USE_CARD");
    RECOVERY = read("RECOVERY");
    CALL_USER = read("CALL_USER");
    SEND_LIKE = read("SEND_LIKE");
}

double EnergyCosts::bonus()
{
    return My::info() ? Buffs::energyBonus(My::info()->iid()) : 1;
}

int EnergyCosts::round(double value)
{
    const double r = std::floor(value + 0.5);
    // 2.5 becomes 3 and -2.5 becomes -2. The clamp comes before the cast because converting an
    // out-of-range double to int is undefined.
    if (std::isnan(r))
        return 0;
    return int(std::clamp(r, double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

bool EnergyCosts::canSendMessage(int energyLeft, double bonus)
{
    // Compares with the unrounded cost: price 5 at 0.25 is 1.25, so 1 left is too little.
    // canSendPrivate rounds the same product to 1 and would allow it.
    return !(energyLeft < SEND_MESSAGE * bonus);
}

int EnergyCosts::privateMessageCost(double bonus)
{
    return round(PRIVATE_MESSAGE * bonus);
}

bool EnergyCosts::canSendPrivate(int energyLeft, double bonus)
{
    return energyLeft >= privateMessageCost(bonus);
}

int EnergyCosts::roomMessageCost(bool ownRoom, int viewers, double bonus)
{
    if (ownRoom)
        return round(1 * bonus);
    // The root is rounded before the bonus applies: price 2 with 10 viewers is 2 + 3 = 5, and at
    // 0.5 that is 2.5, shown as 3.
    const int extra = round(std::sqrt(double(std::max(viewers, 0))));
    return round((double(SEND_MESSAGE_ROOM) + extra) * bonus);
}

int EnergyCosts::mainChatMessageCost(double bonus)
{
    return round(SEND_MESSAGE * bonus);
}

bool EnergyCosts::canCall(int energyLeft)
{
    return energyLeft >= CALL_USER;
}

bool EnergyCosts::canLike(int energyLeft, double bonus)
{
    return !(energyLeft < SEND_LIKE * bonus);
}

int EnergyCosts::spentAfterLike(int spent, double bonus)
{
    // Cut, not rounded: 10 spent plus 3 * 0.5 is 11.5 and becomes 11.
    const double sum = std::trunc(spent + SEND_LIKE * bonus);
    if (std::isnan(sum))
        return spent;
    return int(std::clamp(sum, double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

int EnergyCosts::tick(int spent, int maxEnergy, const BuffMap* ownBuffs)
{
    const qint64 max = std::max(maxEnergy, 0);
    qint64 s = spent > RECOVERY ? qint64(spent) - RECOVERY : 0;
    if (ownBuffs) {
        for (const BuffEntry& e : *ownBuffs) {
            const CardModel* card = Cards::find(e.card);
            // Clamped after each card, so order matters: from 40 spent with max 100, energies 60
            // then -30 end at 30, the reverse at 10.
            if (card && card->energy != 0)
                s = std::min(std::max<qint64>(s - card->energy, 0), max);
        }
    }
    return int(std::clamp<qint64>(s, 0, max));
}

void EnergyCosts::reset()
{
    SEND_MESSAGE = PRIVATE_MESSAGE = SEND_MESSAGE_ROOM = USE_CARD = RECOVERY = CALL_USER =
        SEND_LIKE = 0;
}

} // namespace lumo
