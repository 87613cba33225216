#pragma once

#include "module/game/Buffs.h"

#include <QVariantMap>

namespace lumo {

// The energy prices of the server's settings, and the energy arithmetic every reader follows.
// Energy is counted as SPENT (`energy` of My): 0 is a full bar.
class EnergyCosts {
public:
    static inline int SEND_MESSAGE = 0;
    static inline int PRIVATE_MESSAGE = 0;
    static inline int SEND_MESSAGE_ROOM = 0;
    static inline int USE_CARD = 0; // never read: cards cost no energy on the client
    static inline int RECOVERY = 0;
    static inline int CALL_USER = 0;
    static inline int SEND_LIKE = 0;

    // The seven prices from the settings' `energyCosts`; a missing or non-number key is 0,
    // a fraction is cut.
    static void importCosts(const QVariantMap& costs);

    // B: the multiplier of the signed-in user's buffs in force (1 without any).
    static double bonus();
    // Rounded to the nearest whole number, halves upward.
    static int round(double value);

    static bool canSendMessage(int energyLeft, double bonus);
    static int privateMessageCost(double bonus);
    static bool canSendPrivate(int energyLeft, double bonus);
    // The cost shown for a line: in my own room 1 × B, elsewhere
    // (SEND_MESSAGE_ROOM + √viewers) × B.
    static int roomMessageCost(bool ownRoom, int viewers, double bonus);
    static int mainChatMessageCost(double bonus);
    static bool canCall(int energyLeft);
    static bool canLike(int energyLeft, double bonus);
    // Spent energy after a like goes out.
    static int spentAfterLike(int spent, double bonus);

    // One game tick's spent energy: recovery first, then each catalogued card of `ownBuffs`
    // with an energy, in order. The result stays within 0 and `maxEnergy`, whatever the
    // server reported before.
    static int tick(int spent, int maxEnergy, const BuffMap* ownBuffs);

    static void reset();
};

} // namespace lumo
