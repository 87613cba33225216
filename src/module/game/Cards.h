#pragma once

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace lumo {

// One card type as the server defines it. A record never changes after its import; a new
// catalogue makes new records, so a view holding an old one keeps its values.
struct CardModel {
    Q_GADGET
    Q_PROPERTY(int type MEMBER type CONSTANT)
    Q_PROPERTY(int energy MEMBER energy CONSTANT)
    Q_PROPERTY(int price MEMBER price CONSTANT)
    Q_PROPERTY(int amount MEMBER amount CONSTANT)
    Q_PROPERTY(double likes MEMBER likes CONSTANT)
    Q_PROPERTY(double duration MEMBER duration CONSTANT)
    Q_PROPERTY(bool nosale MEMBER nosale CONSTANT)
    Q_PROPERTY(bool adminCard MEMBER adminCard CONSTANT)
    Q_PROPERTY(bool deadly MEMBER deadly CONSTANT)
    Q_PROPERTY(bool confuse MEMBER confuse CONSTANT)
    Q_PROPERTY(int level MEMBER level CONSTANT)
    Q_PROPERTY(int targets MEMBER targets CONSTANT)
    Q_PROPERTY(QList<int> actions MEMBER actions CONSTANT)
    Q_PROPERTY(bool bad MEMBER bad CONSTANT)
    Q_PROPERTY(bool indelible MEMBER indelible CONSTANT)
    Q_PROPERTY(double protection MEMBER protection CONSTANT)
    Q_PROPERTY(double attack MEMBER attack CONSTANT)
    Q_PROPERTY(double energyCost MEMBER energyCost CONSTANT)

public:
    static constexpr double none = std::numeric_limits<double>::quiet_NaN();

    int type = 0;
    int energy = 0;
    int price = 0;
    int amount = 0;
    double likes = none;
    double duration = none;
    bool nosale = false;
    bool adminCard = false;
    bool deadly = false;
    bool confuse = false;
    int level = 0;
    int targets = 0;
    QList<int> actions;
    bool hasActions = false; // the server sent a list
    bool bad = false;
    bool indelible = false;
    double protection = none;
    double attack = none;
    double energyCost = none;

    Q_INVOKABLE bool getAction(int action) const { return hasActions && actions.contains(action); }
    // A buff of this card acts for a while; an instant card never stands in force.
    bool lasts() const { return !std::isnan(duration) && duration != 0; }
    // In force at server time `now` for a buff that started at `start`.
    bool inForce(double start, double now) const
    {
        return start != 0 && lasts() && duration > now - start;
    }
};

using CardPtr = std::shared_ptr<const CardModel>;

// The product of the protection factors of a user's buffs in force.
struct Bonuses {
    double protection = 1;
};

// What the catalogue asks of parts above it; the start-up installs them. Without them a
// number is written in plain digits.
struct CardServices {
    std::function<QString(double value)> numFormat; // Lumo::numFormatter
};

// What a used card does on this client beyond the session, and the catalogue's replacement.
class CardsNotifier : public QObject {
    Q_OBJECT
signals:
    void catalogueChanged();                  // the card screens, the card shop
    void roomTidied(const QString& roomId);   // ChatScreen::clearRoom
    void weddingSoundDue(const QString& url); // the sound player, once
};

// The card catalogue by card id, as the server sent it at the last connection, and the card
// ids that the client's rules name.
class Cards {
public:
    static constexpr int SUPER_ENERGY_DRINK = 1;
    static constexpr int WASH = 5;
    static constexpr int SILENCES = 6;
    static constexpr int TIDY = 7;
    static constexpr int DEATH = 8;
    static constexpr int REVIVE = 10;
    static constexpr int MIRROR_SHIELD = 11;
    static constexpr int WEDDING = 12;
    static constexpr int PROTECTION = 14;
    static constexpr int CARD_REMOVE = 16;
    static constexpr int DOUBLE_COINS = 17;
    static constexpr int VIP = 18;
    static constexpr int ENERGY_COST = 20;
    static constexpr int MIRROR_LAND = 21;
    static constexpr int INVISIBLE = 22;
    static constexpr int ANIMAL_CHICKEN = 23;
    static constexpr int ANIMAL_COW = 30;
    static constexpr int ANIMAL_PIG = 31;
    static constexpr int ANIMAL_GOAT = 32;
    static constexpr int USER_BAN = 39;
    static constexpr int USER_UNBAN = 44;
    static constexpr int CONFUSE = 45;
    static constexpr int BOMB = 47;
    static constexpr int VIP_ONLY = 48;
    static constexpr int BERSERK = 53;
    static constexpr int TRAINEE = 55;
    static constexpr int ANCHORMAN = 56;
    static constexpr int PROFI = 57;
    static constexpr int TV_STAR = 58;
    static constexpr int LEGEND = 59;
    static constexpr int SPEAKER = 62;
    static constexpr double TICK_MS = 30000;
    static constexpr unsigned PROFIT_DEADLY = 0xD43F3A;
    static constexpr unsigned PROFIT_GOOD = 0x268E45;
    static constexpr unsigned PROFIT_PLAIN = 0x3F51B5;
    static inline const QString WEDDING_SOUND_PATH = QStringLiteral("/lumo/sounds/corvana.mp3");

    static bool isLikeLimit(int card) { return card >= TRAINEE && card <= LEGEND; }

    static void installServices(CardServices services);
    static CardsNotifier* notifier();

    // Rebuilds the catalogue from the server's object of card id to record. An entry whose
    // key is not a whole number, or whose value is not a record, is left out.
    static void importCards(const QVariantMap& cards);
    static const QHash<int, CardPtr>& list();
    static CardPtr getCard(int id);
    // The record without sharing it, for the rules that only read it; none when missing.
    static const CardModel* find(int id);
    // The card's name key ("card_" and the id).
    static QString nameKey(int id);
    // The card's picture below IMG_URL at the current resolution.
    static QString pictureUrl(int id);

    static QString getCardProfits(int id);
    static unsigned profitColor(const CardModel& card);
    // In whole percent, 0 to 70, by the signed-in user's level.
    static int getConfuseChanse(int id);
    static QString replaceCardToLink(const QString& text);
    // The local effects of a used card on every client that sees it used.
    static void onUseGameCard(const QString& toId, const QString& fromId, int cardId,
                              const QString& roomId = {});

    static void reset();
};

} // namespace lumo

Q_DECLARE_METATYPE(lumo::CardModel)
