/*
 * Runs the gift economy over a wallet that lives behind the hooks, while received gifts, set
 * results and dismantle offers are kept in this object. A request is dispatched by name, its ids
 * are read leniently from the arguments, and the price is looked up in the catalogue before
 * anything changes. A gift record is identified by its owner, id and date, which is how selling
 * and dismantling find it again. Dismantling takes two calls: the first stores an offer under
 * those three values, the second draws from it and uses it up.
 */
#include "GiftDesk.h"

#include <algorithm>
#include <cmath>

namespace zb::standin {

using amf::Value;

namespace {

// A missing argument and one that is not text both read as an empty string, so callers need no
// range check of their own.
QString text(const rtmp::Args& args, size_t i)
{
    return i < args.size() && args[i].isString() ? args[i].toString() : QString();
}

// Ids come as text or as whole numbers.
QString id(const rtmp::Args& args, size_t i)
{
    if (i >= args.size())
        return {};
    if (args[i].isString())
        return args[i].toString();
    // A number with a fraction is refused rather than cut: 7.0 becomes "7", while 7.5 gives an
    // empty id, which callers treat as unknown.
    if (args[i].isNumber() && args[i].toDouble() == std::trunc(args[i].toDouble()))
        return QString::number(args[i].toInteger());
    return {};
}

// A gift's date as the client holds it: a number or its digits.
std::optional<qint64> date(const rtmp::Args& args, size_t i)
{
    if (i >= args.size())
        return std::nullopt;
    if (args[i].isNumber())
        return args[i].toInteger();
    bool ok = false;
    // Text that is not wholly a number gives no date instead of 0, so it cannot match a record
    // whose date is missing and reads as 0.
    const qint64 d = args[i].toString().toLongLong(&ok);
    return ok ? std::optional<qint64>(d) : std::nullopt;
}

// Joins the three values that identify a gift, for example "12|rose|1700". Storing, looking up and
// removing an offer must all build the key here to meet.
QString offerKey(const QString& uid, const QString& gift, qint64 date)
{
    return uid + u'|' + gift + u'|' + QString::number(date);
}

// Lays the reward entries beside the chance in one flat object, so the card option becomes chanse
// 15, card 14, count 2. Reward values go out as integers.
Value optionValue(const GiftDesk::Option& o)
{
    Value v = Value::object({{QStringLiteral("chanse"), Value(o.chanse)}});
    for (auto it = o.reward.begin(); it != o.reward.end(); ++it)
        v.asObject()->append(it.key(), Value::integer(it.value().toLongLong()));
    return v;
}

} // namespace

GiftDesk::GiftDesk(Hooks hooks, QVariantMap basicData, QHash<QString, QVariantList> presents)
    : m_hooks(std::move(hooks)), m_presents(std::move(presents))
{
    const QVariantMap settings = basicData.value(QStringLiteral("settings")).toMap();
    m_catalogue = settings.value(QStringLiteral("presentsInfo")).toMap();
    m_sets = basicData.value(QStringLiteral("giftSets")).toMap();
    m_moneyCoof = settings.value(QStringLiteral("sellForMoneyGiftCoof")).toDouble();
    const double mult = settings.value(QStringLiteral("expMultiplier")).toDouble();
    // A missing or zero setting reads as 0, which would wipe out all experience, so 1 is used
    // instead.
    m_expMultiplier = mult > 0 ? mult : 1;
}

// This list has to stay in step with the branches of `command`, where an unlisted name falls
// through and answers null.
bool GiftDesk::handles(const QString& command)
{
    static const QStringList all{
        QStringLiteral("newSendPresent"), QStringLiteral("buyGiftSet"),
        QStringLiteral("getGiftTopInfo"), QStringLiteral("getMoneyForGift"),
        QStringLiteral("askGift"),        QStringLiteral("getDismantleData"),
        QStringLiteral("dismantleGift")};
    return all.contains(command);
}

// The position of the id depends on the command: it is the first argument for most, but the second
// for dismantling and selling. A connection without a user holds nothing.
bool GiftDesk::holds(const rtmp::ServerClient& from, const QString& name,
                     const rtmp::Args& args) const
{
    const QString uid = m_hooks.userOf(from);
    if (uid.isEmpty())
        return false;
    if (name == u"buyGiftSet" || name == u"getGiftTopInfo")
        return m_sets.contains(id(args, 0));
    if (name == u"newSendPresent" || name == u"askGift")
        return cost(id(args, 0)).has_value();
    if (name == u"getDismantleData")
        return cost(id(args, 0)).has_value();
    if (name == u"dismantleGift" || name == u"getMoneyForGift")
        return cost(id(args, 1)).has_value();
    return false;
}

bool GiftDesk::owns(const QString& uid, const QString& gift, qint64 when) const
{
    for (const QVariant& r : m_presents.value(uid))
        if (r.toMap().value(QStringLiteral("id")).toString() == gift &&
            r.toMap().value(QStringLiteral("date")).toLongLong() == when)
            return true;
    return false;
}

// Commands that have a result return it directly. The others answer through separate calls to the
// clients, so their return value is null whether they succeeded or were refused.
Value GiftDesk::command(rtmp::ServerClient& from, const QString& name, const rtmp::Args& args)
{
    if (name == u"newSendPresent")
        sendPresent(from, args);
    else if (name == u"buyGiftSet")
        buyGiftSet(from, args);
    else if (name == u"getGiftTopInfo")
        return topInfo(from, args);
    else if (name == u"getMoneyForGift")
        moneyForGift(from, args);
    else if (name == u"askGift")
        askGift(from, args);
    else if (name == u"getDismantleData")
        return dismantleData(from, args);
    else if (name == u"dismantleGift")
        return dismantle(from, args);
    return Value::null();
}

std::optional<qint64> GiftDesk::cost(const QString& gift) const
{
    const QVariant entry = m_catalogue.value(gift);
    // An unknown gift gives no value, while a catalogue entry without a cost gives 0. Callers rely
    // on the difference to refuse the first.
    if (!entry.isValid())
        return std::nullopt;
    return entry.toMap().value(QStringLiteral("cost")).toLongLong();
}

// The user's own multiplier wins when it is above 0. The result is rounded to the nearest whole,
// halves upward for positive amounts: 15 coins at 1.5 give 22.5, stored as 23.
qint64 GiftDesk::experienceFor(const Wallet& w, qint64 coins) const
{
    return qint64(
        std::llround(double(coins) * (w.expMultiplier > 0 ? w.expMultiplier : m_expMultiplier)));
}

// Reaches each connection the hook lists for the user. With none listed nothing is sent, so state
// must already be stored before this is called.
void GiftDesk::callUser(const QString& uid, const QString& handler, const rtmp::Args& args)
{
    for (rtmp::ServerClient* c : m_hooks.clientsOf(uid))
        c->call(handler, {}, args);
}

void GiftDesk::tellBalance(const QString& uid)
{
    const Wallet w = m_hooks.wallet(uid);
    callUser(uid, QStringLiteral("updateCoinsAndExp"),
             {Value::integer(w.coins), Value::integer(w.experience)});
}

void GiftDesk::give(const QString& to, const QVariantMap& record)
{
    m_presents[to].append(record);
}

bool GiftDesk::take(const QString& uid, const QString& gift, qint64 when)
{
    QVariantList& list = m_presents[uid];
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QVariantMap r = list.at(i).toMap();
        if (r.value(QStringLiteral("id")).toString() == gift &&
            r.value(QStringLiteral("date")).toLongLong() == when) {
            list.removeAt(i);
            return true;
        }
    }
    return false;
}

void GiftDesk::sendPresent(rtmp::ServerClient& from, const rtmp::Args& args)
{
    const QString uid = m_hooks.userOf(from);
    const QString gift = id(args, 0);
    const QString to = id(args, 1);
    const QString msg = text(args, 2);
    const std::optional<qint64> price = cost(gift);
    Wallet w = m_hooks.wallet(uid);
    // The price is tested for presence before it is read, which the order of these conditions
    // guarantees. A price equal to the balance is allowed and leaves 0 coins.
    if (uid.isEmpty() || to.isEmpty() || !price || *price > w.coins) {
        m_hooks.refuse(QStringLiteral("newSendPresent"),
                       !price ? QStringLiteral("gift not in the catalogue")
                              : QStringLiteral("not enough coins or no recipient"));
        // The sender still gets an answer on refusal, with false and the unchanged balance.
        from.call(QStringLiteral("sendPresent"), {},
                  {Value(false), Value::integer(w.coins), Value::integer(w.experience)});
        return;
    }
    w.coins -= *price;
    w.experience += experienceFor(w, *price);
    m_hooks.setWallet(uid, w);
    // A single gift also counts towards the results of each set that contains it, so one gift
    // listed in two sets adds its full price to both.
    for (auto it = m_sets.begin(); it != m_sets.end(); ++it)
        if (it.value().toMap().value(QStringLiteral("gifts")).toList().contains(gift))
            m_results[it.key()][uid] += double(*price);
    // Dates must keep rising because they tell apart gifts with the same id. If the last date was
    // 1000 and the clock still says 1000, this gift gets 1001.
    m_lastDate = std::max(m_lastDate + 1, qint64(m_hooks.now()));
    QVariantMap record{{QStringLiteral("id"), gift},
                       {QStringLiteral("date"), m_lastDate},
                       {QStringLiteral("msg"), msg},
                       {QStringLiteral("fromId"), uid}};
    give(to, record);
    from.call(QStringLiteral("sendPresent"), {},
              {Value(true), Value::integer(w.coins), Value::integer(w.experience)});
    const Value present = Value::object({{QStringLiteral("id"), Value(gift)},
                                         {QStringLiteral("date"), Value::integer(m_lastDate)},
                                         {QStringLiteral("msg"), Value(msg)},
                                         {QStringLiteral("fromId"), Value(uid)}});
    callUser(to, QStringLiteral("responseFMS"),
             {Value::object({{QStringLiteral("type"), Value(QStringLiteral("recivePresent"))},
                             {QStringLiteral("newPresent"), present}})});
    // Everyone in the language chat sees the gift line.
    const Value line = Value::object(
        {{QStringLiteral("type"), Value(QStringLiteral("msgToLivingroom"))},
         {QStringLiteral("lastMsg"),
          Value::object(
              {{QStringLiteral("typeOfMsg"), Value(QStringLiteral("presentAdd"))},
               {QStringLiteral("msg"),
                Value::object({{QStringLiteral("fromUid"), Value(uid)},
                               {QStringLiteral("toUid"), Value(to)},
                               {QStringLiteral("newPresent"),
                                Value::object({{QStringLiteral("id"), Value(gift)},
                                               {QStringLiteral("date"), Value::integer(m_lastDate)},
                                               {QStringLiteral("msg"), Value(msg)}})}})}})}});
    // Connections without a signed-in user are skipped. The line is not limited to the two
    // parties; the giver and receiver get it too when listed.
    for (rtmp::ServerClient* c : m_hooks.everyone())
        if (!m_hooks.userOf(*c).isEmpty())
            c->call(QStringLiteral("responseFMS"), {}, {line});
}

void GiftDesk::buyGiftSet(rtmp::ServerClient& from, const rtmp::Args& args)
{
    const QString uid = m_hooks.userOf(from);
    const QString setId = id(args, 0);
    const QString to = id(args, 1);
    const QVariantMap set = m_sets.value(setId).toMap();
    // The end date is in seconds and the clock in milliseconds, so 2000 becomes 2000000. An end of
    // 0 means no end.
    const double end = set.value(QStringLiteral("endDate")).toDouble() * 1000;
    // An unknown set id yields an empty map, whose `enabled` reads as false, so it is refused here
    // without a separate lookup check.
    const bool onSale =
        set.value(QStringLiteral("enabled")).toBool() && !(end != 0 && end < m_hooks.now());
    const qint64 price = set.value(QStringLiteral("fullPrice")).toLongLong();
    Wallet w = m_hooks.wallet(uid);
    if (uid.isEmpty() || to.isEmpty() || !onSale || price > w.coins) {
        m_hooks.refuse(QStringLiteral("buyGiftSet"),
                       !onSale ? QStringLiteral("set not on sale")
                               : QStringLiteral("not enough coins or no recipient"));
        tellBalance(uid);
        return;
    }
    w.coins -= price;
    w.experience += experienceFor(w, price);
    m_hooks.setWallet(uid, w);
    m_results[setId][uid] += double(price);
    m_lastDate = std::max(m_lastDate + 1, qint64(m_hooks.now()));
    // All gifts of one purchase share a single date. A set that listed the same gift twice would
    // give two equal records, and `take` removes one at a time.
    for (const QVariant& g : set.value(QStringLiteral("gifts")).toList())
        give(to, {{QStringLiteral("id"), g.toString()},
                  {QStringLiteral("date"), m_lastDate},
                  {QStringLiteral("msg"), QString()},
                  {QStringLiteral("fromId"), uid}});
    const rtmp::Args told{Value(setId), Value(uid), Value(to), Value(QString::number(m_lastDate))};
    // The buyer's client takes the price off on this confirmation; a balance sent beside it
    // could land first and be counted twice.
    callUser(uid, QStringLiteral("reciveGiftSet"), told);
    // Someone who buys a set for himself has already been told above; a second confirmation would
    // make his client take the price off twice.
    if (to != uid)
        callUser(to, QStringLiteral("reciveGiftSet"), told);
}

Value GiftDesk::topInfo(rtmp::ServerClient& from, const rtmp::Args& args) const
{
    const QString uid = m_hooks.userOf(from);
    const QHash<QString, double> results = m_results.value(id(args, 0));
    QStringList givers = results.keys();
    // Hash keys come in no fixed order, so equal results are settled by the smaller uid to keep
    // places stable. With a 30, b 50 and c 30 the order is b, a, c.
    std::sort(givers.begin(), givers.end(), [&results](const QString& a, const QString& b) {
        const double ra = results.value(a), rb = results.value(b);
        return ra != rb ? ra > rb : a < b;
    });
    std::vector<Value> top;
    for (qsizetype i = 0; i < givers.size() && i < 5; ++i)
        top.push_back(Value::object({{QStringLiteral("iid"), Value(givers.at(i))}}));
    // No place and no place above are both told as 0.
    const qsizetype place = givers.indexOf(uid);
    // In that example c gets place 3, its own result 30 and a next result of 30. A user who gave
    // nothing is not found, index -1, and so gets place 0.
    return Value::object({{QStringLiteral("topUsers"), Value::array(std::move(top))},
                          {QStringLiteral("myPlace"), Value::integer(place + 1)},
                          {QStringLiteral("myResult"), Value(results.value(uid))},
                          {QStringLiteral("nextResult"),
                           Value(place > 0 ? results.value(givers.at(place - 1)) : 0.0)}});
}

void GiftDesk::moneyForGift(rtmp::ServerClient& from, const rtmp::Args& args)
{
    const QString uid = m_hooks.userOf(from);
    const QString gift = id(args, 1);
    const std::optional<qint64> when = date(args, 2);
    const std::optional<qint64> price = cost(gift);
    // `take` stands last because it removes the record. A request that fails an earlier test
    // therefore costs the user nothing.
    if (uid.isEmpty() || !when || !price || !take(uid, gift, *when)) {
        m_hooks.refuse(QStringLiteral("getMoneyForGift"),
                       QStringLiteral("the seller holds no such gift"));
        return;
    }
    // The sum follows the catalogue price at the time of sale: a gift priced 200 with a
    // coefficient of 0.05 brings 10.
    const double money = double(*price) * m_moneyCoof;
    Wallet w = m_hooks.wallet(uid);
    w.money += money;
    m_hooks.setWallet(uid, w);
    callUser(uid, QStringLiteral("sellGiftForMoney"),
             {Value::null(), Value(gift), Value::null(), Value(money)});
}

void GiftDesk::askGift(rtmp::ServerClient& from, const rtmp::Args& args)
{
    const QString uid = m_hooks.userOf(from);
    const QString gift = id(args, 0);
    if (uid.isEmpty() || !cost(gift)) {
        m_hooks.refuse(QStringLiteral("askGift"), QStringLiteral("gift not in the catalogue"));
        return;
    }
    for (const QString& friendId : m_hooks.friendsOf(uid))
        if (friendId != uid)
            callUser(friendId, QStringLiteral("friendAskGift"), {Value(uid), Value(gift)});
}

std::vector<GiftDesk::Option> GiftDesk::offerOf(const QString& uid, const QString& gift,
                                                qint64 when) const
{
    return m_offers.value(offerKey(uid, gift, when));
}

Value GiftDesk::dismantleData(rtmp::ServerClient& from, const rtmp::Args& args)
{
    const QString uid = m_hooks.userOf(from);
    const QString gift = id(args, 0);
    const std::optional<qint64> when = date(args, 1);
    const std::optional<qint64> price = cost(gift);
    bool owned = false;
    // A record can match only if the date was readable, so once `owned` is true `when` has a value
    // and can be read below.
    for (const QVariant& r : m_presents.value(uid))
        owned = owned || (r.toMap().value(QStringLiteral("id")).toString() == gift && when &&
                          r.toMap().value(QStringLiteral("date")).toLongLong() == *when);
    if (!owned || !price) {
        m_hooks.refuse(QStringLiteral("getDismantleData"),
                       QStringLiteral("the user holds no such gift"));
        return Value::null();
    }
    // The floor of 10 keeps cheap gifts from offering next to nothing: a price of 4 counts as 10
    // and offers 5 coins or 10 experience.
    const qint64 c = std::max<qint64>(*price, 10);
    std::vector<Option> offer{
        {50, {{QStringLiteral("coins"), c / 2}}},
        {30, {{QStringLiteral("exp"), c}}},
        {15, {{QStringLiteral("card"), 14}, {QStringLiteral("count"), 2}}},
        {5, {{QStringLiteral("money"), qint64(std::llround(double(c) * m_moneyCoof * 2))}}}};
    // Asking again for the same gift replaces the stored offer, so there is one at most for each
    // key.
    m_offers.insert(offerKey(uid, gift, *when), offer);
    std::vector<Value> out;
    for (const Option& o : offer)
        out.push_back(optionValue(o));
    return Value::array(std::move(out));
}

Value GiftDesk::dismantle(rtmp::ServerClient& from, const rtmp::Args& args)
{
    const QString uid = m_hooks.userOf(from);
    const QString gift = id(args, 1);
    const std::optional<qint64> when = date(args, 2);
    // The echoed list is not read: the draw is from the offer the server made.
    const QString key = when ? offerKey(uid, gift, *when) : QString();
    // This is a copy, so `won` can keep pointing into it after the stored offer is removed.
    const std::vector<Option> offer = m_offers.value(key);
    // Without a date no offer is found, and the test stops before `*when` is read. An offer alone
    // is not enough: if the gift was sold meanwhile, `take` fails and nothing is paid.
    if (offer.empty() || !take(uid, gift, *when)) {
        m_hooks.refuse(QStringLiteral("dismantleGift"), QStringLiteral("no offer for that gift"));
        return Value::null();
    }
    m_offers.remove(key);
    double total = 0;
    for (const Option& o : offer)
        total += o.chanse;
    // The options are weights on a line of length `total`. A random 0.85 of 100 gives 85; minus 50
    // is 35, minus 30 is 5, and 5 is below 15, so the card wins.
    double pick = m_hooks.random() * total;
    // Starting from the last option gives the draw a result even if rounding leaves `pick` past
    // the end.
    const Option* won = &offer.back();
    for (const Option& o : offer) {
        if (pick < o.chanse) {
            won = &o;
            break;
        }
        pick -= o.chanse;
    }
    // Kinds missing from the reward read as 0, so the three additions need no branches. A card
    // changes nothing in the wallet and is told only through the returned option.
    Wallet w = m_hooks.wallet(uid);
    w.coins += won->reward.value(QStringLiteral("coins")).toLongLong();
    w.experience += won->reward.value(QStringLiteral("exp")).toLongLong();
    w.money += won->reward.value(QStringLiteral("money")).toDouble();
    m_hooks.setWallet(uid, w);
    // The balance message carries coins and experience, so a money or card prize does not send it.
    if (won->reward.contains(QStringLiteral("coins")) ||
        won->reward.contains(QStringLiteral("exp")))
        tellBalance(uid);
    return optionValue(*won);
}

} // namespace zb::standin
