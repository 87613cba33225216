#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace lumo {

// The main connection's remote shared objects as MySO uses them; the session installs the
// one built on the RTMP client.
class SessionObjects {
public:
    virtual ~SessionObjects() = default;
    virtual bool mainConnected() const = 0;
    // Joins `name` on the main connection; `onSync` gets the whole data on every sync.
    // False when the object could not be joined now.
    virtual bool join(const QString& name, std::function<void(const QVariantMap&)> onSync) = 0;
    // Closes it and stops listening.
    virtual void leave(const QString& name) = 0;
};

// Where "basicData" values go that belong to parts built elsewhere.
struct BasicDataServices {
    std::function<void(const QVariantMap&)> importEnergyCosts;       // EnergyCosts
    std::function<void(const QVariantMap&)> setEffectsCost;          // ActionEffects
    std::function<void(const QVariantMap&)> setPresentsData;         // SwipeGiftShop
    std::function<void(const std::optional<QVariantMap>&)> loadSets; // SwipeGiftShop
    std::function<void(bool)> setSpecialOffer;                       // Lumo
    std::function<void(int)> setMultiplier;                          // Lumo
    std::function<void()> joinLanguageChat;                          // ChatSO for langGroup when empty
    std::function<void()> joinNewcomerChannel;                       // NewcomerPromoSO when empty
    QString launchMode = QStringLiteral("and");
};

// Named local stores for the parts that keep small state, and the session's shared objects
// "online" and "basicData".
class MySO {
public:
    static constexpr qint64 RETRY_MS = 2000;

    // The store's whole map without a key (or with an empty one), else the key's value;
    // none on any error.
    static QVariant getLSO(const QString& name, const QString& key = {});
    static bool putLSO(const QString& name, const QString& key, const QVariant& value);
    static bool putLSOMassive(const QString& name, const QVariantMap& values);
    static void clearLSO(const QString& name);

    static void setSessionObjects(SessionObjects* objects);
    static void installServices(BasicDataServices services);

    // After every successful main connection: "online", the language chat, the newcomer
    // channel, "basicData", in that order.
    static void connectToRSO();
    static void joinOnline();
    static void joinBasicData();

    static void applyOnlineSync(const QVariantMap& data);
    // True when the object can be left (its gift sets arrived).
    static bool applyBasicData(const QVariantMap& data);

    static bool settingsLoaded();
    static void reset();
};

} // namespace lumo
