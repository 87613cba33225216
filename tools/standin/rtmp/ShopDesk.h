#pragma once

#include "platform/amf/Value.h"
#include "platform/rtmp/Server.h"

#include <functional>

#include <QHash>
#include <QString>
#include <QVariantMap>

namespace zb::standin {

// The shop's commands as the media server answers them, from its own prices and balances:
// "buyVip" answers with responseFMS "buyVip" and then "vipStatusChanged", "buyStickers" with
// responseFMS "buyStickers"; "creditCoins" is the desktop store's purchase of a coin pack,
// answered as a store's receipt is, with responseFMS "transaction". Nothing the client says
// about prices or balances is taken.
class ShopDesk {
public:
    struct Wallet {
        qint64 coins = 0;
        qint64 experience = 0;
        double expMultiplier = 0;
    };
    struct Pack {
        int num = 0;
        qint64 price = 0;
    };
    struct Hooks {
        std::function<QString(const rtmp::ServerClient&)> userOf;
        std::function<Wallet(const QString& uid)> wallet;
        std::function<void(const QString& uid, const Wallet&)> setWallet;
        std::function<void(const QString& command, const QString& reason)> refuse;
        std::function<double()> now; // server ms
    };
    static constexpr double VIP_MONTH_MS = 30.0 * 24 * 3600 * 1000;

    // `settings`: the "basicData" settings (its `vipCost`).
    ShopDesk(Hooks hooks, const QVariantMap& settings);

    static bool handles(const QString& command);
    void command(rtmp::ServerClient& from, const QString& name, const rtmp::Args& args);

    // The sticker packs on sale, by pack type.
    static const QHash<QString, Pack>& packs();
    // The coin packs the desktop store sells: pack id to coins.
    static const QHash<QString, qint64>& coinPacks();
    double vipOf(const QString& uid) const { return m_vip.value(uid, 0); }
    qint64 stickersOf(const QString& uid, const QString& pack) const;

private:
    void buyVip(rtmp::ServerClient& from);
    void buyStickers(rtmp::ServerClient& from, const rtmp::Args& args);
    void creditCoins(rtmp::ServerClient& from, const rtmp::Args& args);
    static void tell(rtmp::ServerClient& to, const QString& type, amf::Value message);

    Hooks m_hooks;
    qint64 m_vipCost = 0;
    QHash<QString, double> m_vip;
    QHash<QString, QHash<QString, qint64>> m_stickers;
};

} // namespace zb::standin
