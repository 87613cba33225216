/*
 * Runs the card commands against counts and buffs held here, reaching users, wallets, chats and
 * the clock through the hooks. command passes each request to its method; sendCard and buyCards
 * report by separate calls to the clients and return null, while getBuffOwner returns its answer
 * directly. signedIn fills a user's counts, which plays lower and purchases raise. A play of a
 * card with a duration also records a buff, which stays listed until a tick finds it has run out.
 */
#include "CardGame.h"

#include <cmath>

namespace zb::standin {

using amf::Value;

namespace {

QString text(const rtmp::Args& args, size_t i)
{
    return i < args.size() && args[i].isString() ? args[i].toString() : QString();
}

// Accepts whole numbers up to 1e9 either way, which fits an int: 3.0 gives 3, 3.5 gives nothing.
// NaN fails the first comparison, as it equals nothing, and infinity fails the second.
std::optional<int> whole(const rtmp::Args& args, size_t i)
{
    if (i >= args.size() || !args[i].isNumber())
        return std::nullopt;
    const double v = args[i].toDouble();
    if (v != std::trunc(v) || std::fabs(v) > 1e9)
        return std::nullopt;
    return int(v);
}

} // namespace

CardGame::CardGame(Hooks hooks, QVariantMap catalogue)
    : m_hooks(std::move(hooks)), m_catalogue(std::move(catalogue))
{
}

bool CardGame::handles(const QString& command)
{
    return command == u"sendCard" || command == u"buyCards" || command == u"getBuffOwner";
}

Value CardGame::command(rtmp::ServerClient& from, const QString& name, const rtmp::Args& args)
{
    if (name == u"sendCard")
        sendCard(from, args);
    else if (name == u"buyCards")
        buyCards(from, args);
    else if (name == u"getBuffOwner")
        return buffOwner(args);
    return Value::null();
}

void CardGame::signedIn(const QString& uid, const QVariantMap& cards)
{
    // The first list wins, so a second log-in cannot bring back spent cards. Even an empty list
    // creates the entry and blocks later ones.
    if (uid.isEmpty() || m_cards.contains(uid))
        return;
    QHash<int, int>& own = m_cards[uid];
    for (auto it = cards.begin(); it != cards.end(); ++it)
        own.insert(it.key().toInt(), it.value().toInt());
}

int CardGame::count(const QString& uid, int card) const
{
    // value() adds no entry for an unknown user; operator[] would, and signedIn would then ignore
    // his cards.
    return m_cards.value(uid).value(card);
}

const QHash<int, CardGame::Buff>& CardGame::buffsOf(const QString& uid) const
{
    // The shared empty hash gives callers something to refer to when the user has no buffs,
    // without adding an entry for him.
    static const QHash<int, Buff> none;
    const auto it = m_buffs.constFind(uid);
    return it == m_buffs.constEnd() ? none : *it;
}

Value CardGame::globalBuffs() const
{
    Value out = Value::object();
    for (auto it = m_global.begin(); it != m_global.end(); ++it)
        out.asObject()->insert(QString::number(it.key()), Value(it.value()));
    return out;
}

// Nests card id to start time under each user. Owners are left out and have to be asked for with
// getBuffOwner.
Value CardGame::buffs() const
{
    Value out = Value::object();
    for (auto user = m_buffs.begin(); user != m_buffs.end(); ++user) {
        Value map = Value::object();
        for (auto b = user->begin(); b != user->end(); ++b)
            map.asObject()->insert(QString::number(b.key()), Value(b->start));
        out.asObject()->insert(user.key(), map);
    }
    return out;
}

// Says that 0 cards were added and gives the true total, so the client can reset a count it has
// already changed.
void CardGame::correct(rtmp::ServerClient& from, const QString& uid, int card)
{
    from.call(QStringLiteral("onAddCards"), {},
              {Value::integer(card), Value::integer(0), Value::integer(count(uid, card))});
}

void CardGame::sendCard(rtmp::ServerClient& from, const rtmp::Args& args)
{
    const QString sender = m_hooks.userOf(from);
    const auto cardId = whole(args, 0);
    const QString target = text(args, 1);
    const QString chat = text(args, 2);
    const QString command = QStringLiteral("sendCard");
    // The user id "n" counts as nobody signed in, here and in buyCards.
    if (sender.isEmpty() || sender == u"n")
        return m_hooks.refuse(command, QStringLiteral("nobody is signed in"));
    if (!cardId || card(*cardId).isEmpty())
        return m_hooks.refuse(command, QStringLiteral("no such card"));
    // From here on a refusal also sends the count, since the card is known to exist.
    if (count(sender, *cardId) <= 0) {
        m_hooks.refuse(command, QStringLiteral("the sender holds no card %1").arg(*cardId));
        return correct(from, sender, *cardId);
    }
    if (m_hooks.clientsOf(target).empty()) {
        m_hooks.refuse(command, QStringLiteral("the target %1 is not here").arg(target));
        return correct(from, sender, *cardId);
    }
    // The first change of state: every refusal above leaves the card with its holder.
    --m_cards[sender][*cardId];
    const QVariantMap record = card(*cardId);
    const double duration = record.value(QStringLiteral("duration")).toDouble();
    // Rounded once, so the stored start and the one sent to the clients are the same number.
    const double now = std::round(m_hooks.now());
    if (duration > 0) {
        // Playing the same card on the same target again replaces the buff, so its time starts
        // anew and the owner becomes the latest sender. A card without a duration skips this but
        // still goes out below.
        m_buffs[target][*cardId] = {now, sender};
        for (rtmp::ServerClient* c : m_hooks.everyone())
            c->call(
                QStringLiteral("addBuff"), {},
                {Value::integer(*cardId), Value(now), Value(target), Value(sender), Value(chat)});
    }
    // The player runs his own play's effects himself.
    if (target != sender)
        for (rtmp::ServerClient* c : m_hooks.clientsOf(target))
            c->call(QStringLiteral("applyGameCard"), {},
                    {Value(sender), Value::integer(*cardId), Value(chat)});
    m_hooks.sendOnChat(chat, QStringLiteral("useGameCard"),
                       {Value(target), Value(sender), Value::integer(*cardId), Value(chat)});
}

void CardGame::buyCards(rtmp::ServerClient& from, const rtmp::Args& args)
{
    const QString buyer = m_hooks.userOf(from);
    const auto cardId = whole(args, 0);
    const QString command = QStringLiteral("buyCards");
    if (buyer.isEmpty() || buyer == u"n")
        return m_hooks.refuse(command, QStringLiteral("nobody is signed in"));
    // A missing or malformed id gives an empty record too, so after the check below the id can be
    // dereferenced.
    const QVariantMap record = cardId ? card(*cardId) : QVariantMap();
    if (record.isEmpty())
        return m_hooks.refuse(command, QStringLiteral("no such card"));
    Wallet wallet = m_hooks.wallet(buyer);
    // Used by the refusals that follow: the client gets the unchanged balance and count. The
    // wallet is captured by reference, so this reads its value at the time of the call.
    const auto report = [&] {
        from.call(QStringLiteral("updateCoinsAndExp"), {},
                  {Value::integer(wallet.coins), Value::integer(wallet.experience)});
        correct(from, buyer, *cardId);
    };
    if (record.value(QStringLiteral("nosale")).toBool()) {
        m_hooks.refuse(command, QStringLiteral("card %1 is not for sale").arg(*cardId));
        return report();
    }
    if (record.value(QStringLiteral("adminCard")).toBool() && !wallet.admin) {
        m_hooks.refuse(command, QStringLiteral("card %1 is sold to moderators only").arg(*cardId));
        return report();
    }
    const qint64 price = record.value(QStringLiteral("price")).toLongLong();
    // Having exactly the price is enough: 50 coins buy a card priced at 50 and leave 0.
    if (wallet.coins < price) {
        m_hooks.refuse(command,
                       QStringLiteral("%1 coins for a price of %2").arg(wallet.coins).arg(price));
        return report();
    }
    // The wallet is a local copy, so the new balance counts only once it is handed to setWallet.
    // With 120 coins, a price of 50, an amount of 3 and 2 cards held, the buyer ends with 70 coins
    // and 5 cards.
    wallet.coins -= price;
    m_hooks.setWallet(buyer, wallet);
    const int amount = record.value(QStringLiteral("amount")).toInt();
    const int total = (m_cards[buyer][*cardId] += amount);
    from.call(QStringLiteral("updateCoinsAndExp"), {},
              {Value::integer(wallet.coins), Value::integer(wallet.experience)});
    from.call(QStringLiteral("onAddCards"), {},
              {Value::integer(*cardId), Value::integer(amount), Value::integer(total)});
}

Value CardGame::buffOwner(const rtmp::Args& args) const
{
    const auto cardId = whole(args, 0);
    const QString user = text(args, 1);
    if (!cardId)
        return Value::null();
    const auto buffs = m_buffs.constFind(user);
    // A buff never placed and one already removed by a tick both answer null.
    if (buffs == m_buffs.constEnd() || !buffs->contains(*cardId))
        return Value::null();
    return Value(buffs->value(*cardId).owner);
}

// Drops personal buffs only; global ones are left alone. The clients hear the tick even when
// nothing ran out.
void CardGame::tick()
{
    const double now = m_hooks.now();
    for (auto user = m_buffs.begin(); user != m_buffs.end();) {
        for (auto b = user->begin(); b != user->end();) {
            const double duration = card(b.key()).value(QStringLiteral("duration")).toDouble();
            // The loop header has no increment because erase already returns the next entry. The
            // comparison is strict: a buff started at 1000 with a duration of 5000 is still there
            // at 6000 and goes at 6001.
            b = duration < now - b->start ? user->erase(b) : std::next(b);
        }
        // A user without buffs is removed as well, otherwise hasBuffs would stay true on an empty
        // entry.
        user = user->isEmpty() ? m_buffs.erase(user) : std::next(user);
    }
    for (rtmp::ServerClient* c : m_hooks.everyone())
        c->call(QStringLiteral("tickGame"), {}, {});
}

} // namespace zb::standin
