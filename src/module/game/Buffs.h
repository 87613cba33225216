#pragma once

#include "module/game/Cards.h"

#include <optional>
#include <vector>

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace lumo {

struct UserServices;

// One buff: a card and the server time (ms) it started at.
struct BuffEntry {
    int card = 0;
    double start = 0;
    bool operator==(const BuffEntry&) const = default;
};
// A user's buffs, one entry per card; a handful at most, so a flat list.
using BuffMap = std::vector<BuffEntry>;

// What changes in the buffs, for the parts that show them.
class BuffsNotifier : public QObject {
    Q_OBJECT
signals:
    void listChanged();        // observers of Buffs::list
    void globalBuffsChanged(); // observers of Buffs::globalBuffs
    // The drawer's LED row gets the signed-in user's map; none shows the global buffs alone.
    void ownBuffsShown(const std::optional<lumo::BuffMap>& buffs); // BuffsGroup::buffs
    // The layout is mirrored or back to the language's own direction: LumoPreloader's
    // direction, then ChatInput::setInputSize 100 ms later.
    void mirrorChanged(bool mirrored);
};

// The buffs the server reports, per user and global, and the rules that hang on them.
class Buffs {
public:
    static BuffsNotifier* notifier();

    // The maps of connectedToAms, replaced whole: user id to {card id: start}, and
    // {card id: start}. Entries that are not a card id with a number are left out.
    static void setLists(const QVariantMap& buffs, const QVariantMap& globalBuffs);
    static const QHash<QString, BuffMap>& list();
    static const BuffMap& globalBuffs();
    static bool mirrowApp();

    static void addBuff(const QString& uid, int cardId, double start);
    static void delBuff(const QString& uid, int cardId);
    static void clearBuffs(const QString& uid);
    static const BuffMap* getBuffs(const QString& uid);

    static CardPtr isBuff(const QString& uid, int action);
    static bool isGlobalBuff(int cardId);
    static std::optional<BuffMap> getGlobalBuffs();
    static double energyBonus(const QString& uid);
    static std::optional<Bonuses> getBonuses(const QString& uid);
    static bool hasBadBuff(const QString& uid);

    // Gives the drawer's LED row the signed-in user's map (none when he has none).
    static void showOwn();

    static void MirrorApp();
    static void UnmirrorApp();

    // The game tick's pruning at server time `now`: buffs of catalogued cards whose duration
    // is below their age go; a user with no catalogued buff left goes with what he had.
    static void tickGame(double now);

    // The hooks of the user records: the VIP card's duration, buffs added and removed by
    // the VIP expiry, and the invisible buff.
    static void fillUserServices(UserServices& services);

    static void reset();
};

} // namespace lumo

Q_DECLARE_METATYPE(lumo::BuffMap)
