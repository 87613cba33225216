// The paid and free reactions in a room: likes, effects and drawings, relayed on the room's chat
// object to everybody in it. Prices and balances are the stand-in's own; the sender is the
// connection's signed-in user, never an id the client names.
#include "RtmpStandin.h"

#include <algorithm>
#include <cmath>

namespace zb::standin {

namespace {

using amf::Value;

QString text(const rtmp::Args& args, size_t i)
{
    return i < args.size() && args[i].isString() ? args[i].toString() : QString();
}

// Counts array entries, not pairs: as an odd count is refused, a drawing holds at most 4096 pairs.
constexpr int kMaxDrawEntries = 8192;
constexpr double kSeparator = 2147483647.0;

} // namespace

// The owner is the part of the room id before the first '_', so user 42 counts as present in
// "42_1" even with no connection there. Anybody else needs a connection whose entry in m_rooms is
// that room.
bool RtmpStandin::inRoom(const QString& uid, const QString& room) const
{
    if (uid.isEmpty() || room.isEmpty())
        return false;
    if (room.section(u'_', 0, 0) == uid)
        return true; // the owner's own room
    // One user may have several connections, each with its own room, so the search goes on past a
    // connection that is elsewhere.
    for (auto it = m_uids.begin(); it != m_uids.end(); ++it)
        if (it.value() == uid && m_rooms.value(it.key()) == room)
            return true;
    return false;
}

// An empty optional means the command is no reaction and answer() goes on to the next handler. A
// returned value, null included, ends the search.
std::optional<Value> RtmpStandin::roomReaction(rtmp::ServerClient& client, const QString& name,
                                               const rtmp::Args& args)
{
    const bool like = name == u"addLike", effect = name == u"addEffect",
               draw = name == u"sendMagicDraw";
    if (!like && !effect && !draw)
        return std::nullopt;
    const QString sender = m_uids.value(client.id());
    const QString room = m_rooms.value(client.id());
    const QString target = text(args, draw ? 1 : 0);
    // An effect is always answered by a code or a record; the others have no answer.
    if (sender.isEmpty() || sender == u"n") {
        refuse(name, QStringLiteral("nobody is signed in"));
        return effect ? Value::integer(-1) : Value::null();
    }
    if (room.isEmpty() || (draw && text(args, 0) != room)) {
        refuse(name, QStringLiteral("not in that room"));
        return effect ? Value::integer(-4) : Value::null();
    }
    // Worked out once but tested at different points: a like checks it at once, an effect after
    // price, ban and coins, which fixes the order of the codes -1, -2, -3 and -4.
    const bool targetHere = inRoom(target, room);

    if (like) {
        if (!targetHere) {
            refuse(name, QStringLiteral("the broadcaster is not in the room"));
            return Value::null();
        }
        sendOnObject(room, QStringLiteral("like"), {Value(sender), Value(target)});
        return Value::undefined();
    }

    // A copy; nothing is stored until charge() writes it back. A price of 100 with a multiplier of
    // 1.5 takes 100 coins and adds 150 experience.
    Account buyer = account(sender);
    const auto charge = [&](qint64 price) {
        buyer.coins -= price;
        buyer.experience += qint64(std::trunc(double(price) * buyer.expMultiplier));
        m_accounts.insert(sender, buyer);
    };

    if (effect) {
        const QString id = text(args, 1);
        const QVariant costs = fixture(QStringLiteral("basicData"))
                                   .value(QStringLiteral("settings"))
                                   .toMap()
                                   .value(QStringLiteral("effectsCost"));
        // The costs may come as a map of records or as a list; a map's keys are ignored, since
        // each record carries its own name.
        const QVariantList records =
            costs.typeId() == QMetaType::QVariantMap ? costs.toMap().values() : costs.toList();
        // Stays -1 when no record has the name, so a price of 0 still counts as found. The loop
        // doesn't stop at a match, so the last record of that name decides.
        qint64 price = -1;
        for (const QVariant& r : records)
            if (r.toMap().value(QStringLiteral("name")).toString() == id)
                price = r.toMap().value(QStringLiteral("price")).toLongLong();
        if (price < 0)
            return Value::integer(-1);
        if (m_banned.contains(sender))
            return Value::integer(-2);
        if (buyer.coins < price)
            return Value::integer(-3);
        if (!targetHere)
            return Value::integer(-4);
        // The charge changes buyer through the captured reference, so the record returned below
        // shows the balance after paying.
        charge(price);
        sendOnObject(room, QStringLiteral("effectAction"),
                     {Value::object({{QStringLiteral("fromUid"), Value(sender)},
                                     {QStringLiteral("toUid"), Value(target)},
                                     {QStringLiteral("effect"), Value(id)}})});
        return Value::object({{QStringLiteral("price"), Value::integer(price)},
                              {QStringLiteral("coins"), Value::integer(buyer.coins)},
                              {QStringLiteral("experience"), Value::integer(buyer.experience)}});
    }

    // A drawing: the same bounds every client reads it with, priced by its length.
    const std::shared_ptr<amf::Array> points = args[2].asArray();
    // A value that is no array counts as 0 entries and is refused; an empty array passes and costs
    // the minimum.
    const size_t n = points ? points->dense.size() : 0;
    if (!points || n > size_t(kMaxDrawEntries) || n % 2) {
        refuse(name, QStringLiteral("a drawing of %1 entries").arg(n));
        return Value::null();
    }
    // NaN fails the comparison with its own truncation and infinity fails the bound. The separator
    // value itself is let through, positive or negative.
    for (const Value& v : points->dense)
        if (!v.isNumber() || v.toDouble() != std::trunc(v.toDouble()) ||
            std::abs(v.toDouble()) > kSeparator) {
            refuse(name, QStringLiteral("a drawing with an entry that is no whole number"));
            return Value::null();
        }
    if (!targetHere) {
        refuse(name, QStringLiteral("the broadcaster is not in the room"));
        return Value::null();
    }
    // Whole division, at least 30 coins: 300 entries cost 100, 60 entries cost 30 rather than 20.
    const qint64 price = std::max<qint64>(qint64(n / 3), 30);
    if (buyer.coins < price) {
        refuse(name, QStringLiteral("too few coins for a drawing"));
        return Value::null();
    }
    charge(price);
    // Taken from the target's multiplier and sent along as a number; the target's stored account
    // isn't changed here.
    const qint64 bonus = qint64(std::trunc(double(price) * account(target).expMultiplier));
    sendOnObject(room, QStringLiteral("onPlayMagicDraw"),
                 {Value(room), Value(target), args[2], Value::integer(320), Value(sender),
                  Value::integer(bonus)});
    return Value::undefined();
}

} // namespace zb::standin
