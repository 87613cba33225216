#pragma once

#include "module/users/User.h"

#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace zb::store {
class Store;
}

namespace lumo {

// What My asks of parts built elsewhere; the module's start-up installs them. The partner
// balance and side-API posts default to the real HTTPS requests.
struct MyServices {
    std::function<bool()> firstLocaleIsRu; // interface locale chain
    // GET /partners/me on the partner host: the reply's JSON object, none on failure.
    std::function<void(std::function<void(std::optional<QVariantMap>)>)> fetchPartnerBalance;
    // POST to the side API, no reply awaited.
    std::function<void(const QString& method, const QVariantMap& params)> postSideApi;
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
    void presentsChanged();
    void moneyChanged();
    void friendsChanged();
    void adminChanged();
    void superAdminChanged();
    void langGroupChanged();
    void bandwidthChanged();
    void temporaryAccountChanged();
    void selfieChanged();

    // A user other than nobody became the signed-in user (NewcomerPromoSO joins for them).
    void signedInUserChanged();
    // The subscriptions changed or were reloaded (the drawer's online subscriptions).
    void onlineFriendsStale();
    // The user's own store was set (its "termsConfirmed") or dropped (false): Lumo.
    void termsConfirmedChanged(bool confirmed);
    // 2500 ms after the own store was set: UniversalActions::loadRoomsHistory.
    void roomsHistoryDue();
    // The own store was dropped: the drawer's recent rooms empty.
    void roomsHistoryCleared();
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
    // The gifts the user received, newest first: {fromId, id, date, msg, toId}.
    static const QVariantList& presents();
    static void setPresents(const QVariantList& v);
    static double money();
    static void setMoney(double v);
    static double promisedPayment();
    static void setPromisedPayment(double v);
    static const QVariantMap& friends();
    static void setFriends(const QVariantMap& v);
    static const QVariantList& friendsArray();
    static void setFriendsArray(const QVariantList& v);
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
    // `session` goes with the side API's clean-up of invalid entries.
    static void loadedFriendsList(const std::optional<QVariantList>& list, const QString& session);

    // The session cache (store "sessionOb"), kept for the session id it is given.
    static void getSessionSO(const QString& session);
    static void setSessionSO(const QString& session);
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
