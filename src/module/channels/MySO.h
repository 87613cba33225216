#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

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

// Where the "basicData" sync finds the launch mode of its price list, and two joins that a
// test may take over (the language chat and the newcomer channel join directly without).
struct BasicDataServices {
    std::function<void()> joinLanguageChat;    // ChatSO for langGroup when empty
    std::function<void()> joinNewcomerChannel; // NewcomerPromoSO when empty
    QString launchMode = QStringLiteral("and");
};

// What "basicData" brought for parts built elsewhere.
class BasicDataNotifier : public QObject {
    Q_OBJECT
signals:
    void energyCostsArrived(const QVariantMap& costs);            // EnergyCosts
    void effectsCostArrived(const QVariantMap& costs);            // ActionEffects
    void presentsDataArrived(const QVariantMap& presents);        // SwipeGiftShop
    void giftSetsArrived(const std::optional<QVariantMap>& sets); // SwipeGiftShop::loadSets
    void specialOfferChanged(bool offered);                       // Lumo
    void multiplierArrived(int multiplier);                       // Lumo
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
    static BasicDataNotifier* notifier();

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
