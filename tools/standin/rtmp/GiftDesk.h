#pragma once

#include "platform/amf/Value.h"
#include "platform/rtmp/Server.h"

#include <functional>
#include <optional>
#include <vector>

#include <QHash>
#include <QJsonArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace zb::standin {

// Gifts as the media server keeps them: every user's received gifts, the givers' results per
// set and the dismantle offers made. Prices, coefficients and set contents come from the
// server's own "basicData"; what the client sends of them (an echoed offer, a price) is never
// taken. Coins move only here, and each change is told with the server's new balance.
class GiftDesk {
public:
    struct Wallet {
        qint64 coins = 0;
        qint64 experience = 0;
        double money = 0;
        double expMultiplier = 0; // the user's own, from his log-in; 0: the settings' one
    };
    struct Hooks {
        std::function<QString(const rtmp::ServerClient&)> userOf;
        std::function<std::vector<rtmp::ServerClient*>(const QString& uid)> clientsOf;
        std::function<std::vector<rtmp::ServerClient*>()> everyone;
        std::function<QStringList(const QString& uid)> friendsOf;
        std::function<Wallet(const QString& uid)> wallet;
        std::function<void(const QString& uid, const Wallet&)> setWallet;
        std::function<void(const QString& command, const QString& reason)> refuse;
        std::function<double()> now;    // server ms
        std::function<double()> random; // [0, 1)
    };
    struct Option {
        double chanse = 0;
        QVariantMap reward; // card and count, coins, exp or money
    };

    // `basicData`: the session's "basicData" (settings.presentsInfo, prices.giftSets, the
    // coefficients); `presents`: uid to received-gift records, oldest first.
    GiftDesk(Hooks hooks, QVariantMap basicData, QHash<QString, QVariantList> presents);

    static bool handles(const QString& command);
    // Whether a signed-in user's request names a gift or set of the server's catalogue; others
    // get the fixture's canned answers.
    bool holds(const rtmp::ServerClient& from, const QString& name, const rtmp::Args& args) const;
    amf::Value command(rtmp::ServerClient& from, const QString& name, const rtmp::Args& args);

    // A user's received gifts, oldest first (what get_presents answers).
    QVariantList presentsOf(const QString& uid) const { return m_presents.value(uid); }
    bool knows(const QString& uid) const { return m_presents.contains(uid); }
    // The offer made for a gift of a user, empty when none.
    std::vector<Option> offerOf(const QString& uid, const QString& gift, qint64 date) const;

    // The sets as get_gift_sets answers them.
    QVariantMap giftSets() const { return m_sets; }

private:
    void sendPresent(rtmp::ServerClient& from, const rtmp::Args& args);
    void buyGiftSet(rtmp::ServerClient& from, const rtmp::Args& args);
    amf::Value topInfo(rtmp::ServerClient& from, const rtmp::Args& args) const;
    void moneyForGift(rtmp::ServerClient& from, const rtmp::Args& args);
    void askGift(rtmp::ServerClient& from, const rtmp::Args& args);
    amf::Value dismantleData(rtmp::ServerClient& from, const rtmp::Args& args);
    amf::Value dismantle(rtmp::ServerClient& from, const rtmp::Args& args);

    std::optional<qint64> cost(const QString& gift) const;
    qint64 experienceFor(const Wallet& w, qint64 coins) const;
    // Takes the first record of the owner's with that id and date; false when none.
    bool take(const QString& uid, const QString& gift, qint64 date);
    bool owns(const QString& uid, const QString& gift, qint64 date) const;
    void give(const QString& to, const QVariantMap& record);
    void tellBalance(const QString& uid);
    void callUser(const QString& uid, const QString& handler, const rtmp::Args& args);

    Hooks m_hooks;
    QVariantMap m_catalogue;
    QVariantMap m_sets;
    double m_expMultiplier = 1;
    double m_moneyCoof = 0;
    QHash<QString, QVariantList> m_presents;
    QHash<QString, QHash<QString, double>> m_results; // set -> giver -> coins spent
    QHash<QString, std::vector<Option>> m_offers;     // uid|gift|date
    qint64 m_lastDate = 0;
};

} // namespace zb::standin
