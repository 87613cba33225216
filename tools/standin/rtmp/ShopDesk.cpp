/*
 * Sells VIP time, sticker packs and coin packs against balances held outside the class. command()
 * picks the handler, which finds the user through the hooks, takes a copy of the wallet, changes
 * it and stores it with setWallet before the client is told the new figures. VIP end times and
 * sticker counts are kept here by user, in memory. Prices come from the fixed tables and the
 * vipCost setting, so a client only names a pack.
 */
#include "ShopDesk.h"

#include <algorithm>
#include <cmath>

namespace zb::standin {

using amf::Value;

namespace {
qint64 earned(qint64 price, double multiplier)
{
    return qint64(std::trunc(double(price) * multiplier));
}
} // namespace

// A missing vipCost becomes 0, which buyVip treats as VIP not being on sale.
ShopDesk::ShopDesk(Hooks hooks, const QVariantMap& settings)
    : m_hooks(std::move(hooks)), m_vipCost(settings.value(QStringLiteral("vipCost")).toLongLong())
{
}

bool ShopDesk::handles(const QString& command)
{
    return command == u"buyVip" || command == u"buyStickers" || command == u"creditCoins";
}

const QHash<QString, ShopDesk::Pack>& ShopDesk::packs()
{
    // Each entry is {num, price}: cats gives 100 stickers for 150 coins.
    static const QHash<QString, Pack> table{{QStringLiteral("cats"), {100, 150}},
                                            {QStringLiteral("dogs"), {100, 200}}};
    return table;
}

const QHash<QString, qint64>& ShopDesk::coinPacks()
{
    static const QHash<QString, qint64> table{
        {QStringLiteral("c_1"), 100},  {QStringLiteral("c_2"), 550},
        {QStringLiteral("c_3"), 1200}, {QStringLiteral("c_4"), 2500},
        {QStringLiteral("c_5"), 6500}, {QStringLiteral("c_6"), 14000}};
    return table;
}

qint64 ShopDesk::stickersOf(const QString& uid, const QString& pack) const
{
    return m_stickers.value(uid).value(pack, 0);
}

// A name that handles() does not list falls through with no answer and no refusal, so the two
// lists have to change together.
void ShopDesk::command(rtmp::ServerClient& from, const QString& name, const rtmp::Args& args)
{
    if (name == u"buyVip")
        buyVip(from);
    else if (name == u"buyStickers")
        buyStickers(from, args);
    else if (name == u"creditCoins")
        creditCoins(from, args);
}

// The message has to be an AMF object, because the type is inserted into it through asObject().
void ShopDesk::tell(rtmp::ServerClient& to, const QString& type, Value message)
{
    message.asObject()->insert(QStringLiteral("type"), Value(type));
    to.call(QStringLiteral("responseFMS"), {}, {message});
}

void ShopDesk::buyVip(rtmp::ServerClient& from)
{
    const QString uid = m_hooks.userOf(from);
    // A user id of "n" counts as nobody, the same as an empty one; the other handlers apply the
    // same test.
    if (uid.isEmpty() || uid == u"n") {
        m_hooks.refuse(QStringLiteral("buyVip"), QStringLiteral("nobody is signed in"));
        return;
    }
    Wallet w = m_hooks.wallet(uid);
    // A cost of 0 or less fails like a short balance, so an unset price does not give VIP away.
    // The client hears scss false, and no refusal is noted.
    if (m_vipCost <= 0 || w.coins < m_vipCost) {
        tell(from, QStringLiteral("buyVip"),
             Value::object({{QStringLiteral("scss"), Value(false)}}));
        return;
    }
    w.coins -= m_vipCost;
    w.experience += earned(m_vipCost, w.expMultiplier);
    m_hooks.setWallet(uid, w);
    // A month more from now, or from the end of the VIP still running.
    const double vip = std::max(m_hooks.now(), m_vip.value(uid, 0)) + VIP_MONTH_MS;
    // With 10 days left the new end is 40 days from now; an end already past, or no entry at all,
    // loses to now() and gives 30 days.
    m_vip[uid] = vip;
    tell(from, QStringLiteral("buyVip"),
         Value::object({{QStringLiteral("scss"), Value(true)},
                        {QStringLiteral("vip"), Value(vip)},
                        {QStringLiteral("vip_cost"), Value::integer(m_vipCost)},
                        {QStringLiteral("coins"), Value::integer(w.coins)},
                        {QStringLiteral("experience"), Value::integer(w.experience)}}));
    tell(from, QStringLiteral("vipStatusChanged"),
         Value::object({{QStringLiteral("vip"), Value(vip)}}));
}

void ShopDesk::buyStickers(rtmp::ServerClient& from, const rtmp::Args& args)
{
    const QString uid = m_hooks.userOf(from);
    const QString pack = args.empty() ? QString() : args[0].toString();
    if (uid.isEmpty() || uid == u"n") {
        m_hooks.refuse(QStringLiteral("buyStickers"), QStringLiteral("nobody is signed in"));
        return;
    }
    Wallet w = m_hooks.wallet(uid);
    const auto it = packs().constFind(pack);
    // An unknown pack is both noted as a refusal and answered with the untouched balance; a short
    // balance below is only answered.
    if (it == packs().constEnd()) {
        m_hooks.refuse(QStringLiteral("buyStickers"), QStringLiteral("no pack \"%1\"").arg(pack));
        tell(from, QStringLiteral("buyStickers"),
             Value::object({{QStringLiteral("coins"), Value::integer(w.coins)},
                            {QStringLiteral("buyType"), Value(QStringLiteral("noPack"))}}));
        return;
    }
    if (w.coins < it->price) {
        tell(from, QStringLiteral("buyStickers"),
             Value::object({{QStringLiteral("coins"), Value::integer(w.coins)},
                            {QStringLiteral("buyType"), Value(QStringLiteral("noMoney"))}}));
        return;
    }
    w.coins -= it->price;
    w.experience += earned(it->price, w.expMultiplier);
    m_hooks.setWallet(uid, w);
    m_stickers[uid][pack] += it->num;
    // The answer carries the counts of every pack the user has bought, not just this one: cats and
    // then dogs gives 100 of each.
    Value counts = Value::object();
    for (auto s = m_stickers[uid].cbegin(); s != m_stickers[uid].cend(); ++s)
        counts.asObject()->insert(s.key(), Value::integer(s.value()));
    tell(from, QStringLiteral("buyStickers"),
         Value::object({{QStringLiteral("coins"), Value::integer(w.coins)},
                        {QStringLiteral("buyType"), Value(QStringLiteral("scss"))},
                        {QStringLiteral("experience"), Value::integer(w.experience)},
                        {QStringLiteral("stickers"), counts},
                        {QStringLiteral("psckInfo"),
                         Value::object({{QStringLiteral("num"), Value::integer(it->num)},
                                        {QStringLiteral("packName"), Value(pack)},
                                        {QStringLiteral("price"), Value::integer(it->price)}})}}));
}

void ShopDesk::creditCoins(rtmp::ServerClient& from, const rtmp::Args& args)
{
    const QString uid = m_hooks.userOf(from);
    const QString pack = args.empty() ? QString() : args[0].toString();
    const auto it = coinPacks().constFind(pack);
    // Either fault ends in a refusal alone; the client gets no answer here, unlike for an unknown
    // sticker pack.
    if (uid.isEmpty() || uid == u"n" || it == coinPacks().constEnd()) {
        m_hooks.refuse(QStringLiteral("creditCoins"),
                       uid.isEmpty() || uid == u"n" ? QStringLiteral("nobody is signed in")
                                                    : QStringLiteral("no pack \"%1\"").arg(pack));
        return;
    }
    Wallet w = m_hooks.wallet(uid);
    w.coins += *it;
    m_hooks.setWallet(uid, w);
    // Both figures are coins: price is the size of the pack, not money. A balance of 50 plus c_2
    // is sent as coins 600 and price 550, and no experience is earned.
    tell(from, QStringLiteral("transaction"),
         Value::object({{QStringLiteral("update"),
                         Value::object({{QStringLiteral("type"), Value(QStringLiteral("payment"))},
                                        {QStringLiteral("coins"), Value::integer(w.coins)},
                                        {QStringLiteral("price"), Value::integer(*it)}})}}));
}

} // namespace zb::standin
