#pragma once

#include "module/users/User.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace zb::store {
class Store;
}

namespace lumo {

// What My needs from parts built elsewhere; the module's start-up installs them. The
// partner balance and side-API posts default to the real HTTPS requests.
struct MyServices {
    std::function<QString()> sessionId;              // FMSRequest's session id
    std::function<void()> connectNewcomer;           // NewcomerPromoSO: join for the new user
    std::function<void()> refreshOnlineFriends;      // drawer's online subscriptions
    std::function<bool()> firstLocaleIsRu;           // interface locale chain
    // GET /partners/me on the partner host: the reply's JSON object, none on failure.
    std::function<void(std::function<void(std::optional<QVariantMap>)>)> fetchPartnerBalance;
    // POST to the side API, no reply awaited.
    std::function<void(const QString& method, const QVariantMap& params)> postSideApi;
    std::function<void(bool)> setTermsConfirmed;     // Lumo
    std::function<void()> loadRoomsHistory;          // UniversalActions
    std::function<void()> clearRoomsHistory;         // DrawerHistoryList
};

// Change notices of My's observable members (QML binds through a facade on this).
class MyNotifier : public QObject {
    Q_OBJECT
signals:
    void fieldChanged(const QString& field, const QVariant& oldValue, const QVariant& newValue);
    void infoChanged();
    void coinsChanged();
    void energyChanged();
    void cardsChanged();
    void moneyChanged();
    void friendsChanged();
    void adminChanged();
    void superAdminChanged();
    void langGroupChanged();
    void bandwidthChanged();
    void temporaryAccountChanged();
    void selfieChanged();
};

// The signed-in user as process-wide values.
class My {
public:
    static constexpr int MAX_SPEED = 3500;
    static constexpr qint64 BALANCE_DELAY_MS = 2000;
    static constexpr qint64 ROOMS_HISTORY_DELAY_MS = 2500;

    static void installServices(MyServices services);
    // The partner balance: a plain GET of /partners/me on the partner host ("hosts.partners"),
    // a JSON object back; none on failure.
    static void fetchPartnerBalance(std::function<void(std::optional<QVariantMap>)> done);
    static MyNotifier* notifier();

    static const UserPtr& info();
    static void setInfo(UserPtr user);

    static int coins();
    static void setCoins(int v);
    static int energy();
    static void setEnergy(int v);
    static int energyLeft();
    static const QVariantMap& cards();
    static void setCards(const QVariantMap& v);
    static double money();
    static void setMoney(double v);
    static double promisedPayment();
    static void setPromisedPayment(double v);
    static const QVariantMap& friends();
    static void setFriends(const QVariantMap& v);
    static const QVariantList& friendsArray();
    static int friendsCount();
    static void setFriendsCount(int v);
    static bool admin();
    static void setAdmin(bool v);
    static bool superAdmin();
    static void setSuperAdmin(bool v);
    static const QString& langGroup();
    static void setLangGroup(const QString& v);
    static int bandwidth();
    static void setBandwidth(int v);
    static bool cantTalk();
    static void setCantTalk(bool v);
    static bool temporaryAccount();
    static void setTemporaryAccount(bool v);
    static bool newcomerPromo();
    static void setNewcomerPromo(bool v);
    static const QImage& selfie();
    static void setSelfie(const QImage& v);
    static bool isFace();
    static void setIsFace(bool v);
    static int ageCategory();
    // The partner balance's rule: the user's language or country is Russian, or the interface's.
    static bool isRussianSpeaker(const User& user);

    static const std::shared_ptr<zb::store::Store>& lso();
    static void setLso(std::shared_ptr<zb::store::Store> store);

    static void updateExperience(int experience);
    static void loadedFriendsList(const std::optional<QVariantList>& list);

    // The session cache (store "sessionOb").
    static void getSessionSO();
    static void setSessionSO();
    static void clearSessionSO();
    static void saveBandwidth();
    // The stored bandwidth, capped at MAX_SPEED; 0 when missing.
    static int storedBandwidth();

    // A user record in the form of a server user object (read back by createFromGAE).
    static QVariantMap toServerObject(const User& user);

    // Back to the start state (nobody signed in); drops pending timers.
    static void reset();
};

} // namespace lumo
