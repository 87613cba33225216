/*
 * Serves the friends list and private chat lines, and keeps who follows whom. A private line
 * passes a chain of refusals, then the ban check, and only then is written to both users' logs,
 * relayed to the receiver's sessions and confirmed to the sender with his balance. `command`
 * expects a request that `handles` has accepted, since the private path reads its arguments
 * without checking their count.
 */
#include "PrivateDesk.h"

#include <cmath>

namespace zb::standin {

using amf::Value;

namespace {

// Adds the `type` field to each message, so callers build only the part that differs.
void tell(rtmp::ServerClient& to, Value message)
{
    message.asObject()->insert(QStringLiteral("type"), Value(QStringLiteral("privateMsg")));
    to.call(QStringLiteral("responseFMS"), {}, {message});
}

bool isLineCommand(const QString& command)
{
    return command == u"msgToLivingroom" || command == u"sendMsgToLR";
}

} // namespace

bool PrivateDesk::handles(const QString& command, const rtmp::Args& args)
{
    if (command == u"getFriends")
        return true;
    // The line commands are claimed only when the second argument names a receiver; a line without
    // one is not taken as private.
    return isLineCommand(command) && args.size() >= 2 && args[1].isString() &&
           !args[1].toString().isEmpty();
}

Value PrivateDesk::command(rtmp::ServerClient& from, const QString& name, const rtmp::Args& args)
{
    if (name == u"getFriends") {
        // `handles` accepts this command with no arguments at all, hence the check. An absent uid
        // then follows nobody and gets null.
        const QString uid = args.empty() ? QString() : args[0].toString();
        const QSet<QString> follows = m_follows.value(uid);
        if (follows.isEmpty())
            return Value::null();
        std::vector<Value> ids;
        for (const QString& id : follows)
            ids.emplace_back(id);
        return Value::array(std::move(ids));
    }
    privateLine(from, name, args);
    return Value::null();
}

// The follow map is stored from follower to followed, so finding fans means scanning every entry.
// Sorting makes the result independent of hash order.
QStringList PrivateDesk::fansOf(const QString& uid) const
{
    QStringList fans;
    for (auto it = m_follows.cbegin(); it != m_follows.cend(); ++it)
        if (it->contains(uid))
            fans.append(it.key());
    fans.sort();
    return fans;
}

void PrivateDesk::setFollows(const QString& uid, bool follows, const QString& target)
{
    if (follows)
        m_follows[uid].insert(target);
    else
        m_follows[uid].remove(target);
}

void PrivateDesk::privateLine(rtmp::ServerClient& from, const QString& command,
                              const rtmp::Args& args)
{
    const QString sender = m_hooks.userOf(from);
    const QString to = args[1].toString();
    if (sender.isEmpty() || sender == u"n") {
        m_hooks.refuse(command, QStringLiteral("a private line from nobody"));
        return;
    }
    if (to == sender) {
        m_hooks.refuse(command, QStringLiteral("a private line to oneself"));
        return;
    }
    // The record may be something other than an object. It then yields an empty value, which the
    // text check below refuses.
    const auto record = args[0].asObject();
    const Value text = record ? record->value(QStringLiteral("text")) : Value();
    if (!text.isString() || text.toString().trimmed().isEmpty()) {
        m_hooks.refuse(command, QStringLiteral("a private line without text"));
        return;
    }
    const QString body = text.toString();
    // The log keeps one line per message: a break would split it.
    if (body.size() > MAX_CHARS || body.contains(u'\n') || body.contains(u'\r')) {
        m_hooks.refuse(command, QStringLiteral("a private text that is too long or breaks lines"));
        return;
    }
    // A banned sender gets an answer of his own instead of a refusal, and the line is neither
    // logged nor relayed.
    if (m_hooks.banned(sender)) {
        tell(from, Value::object({{QStringLiteral("result"), Value(QStringLiteral("buned"))}}));
        return;
    }
    const double seconds = std::floor(m_hooks.now() / 1000);
    // Padding to ten digits gives the stamp a fixed width, so the name after it starts at the same
    // place: 5000 ms becomes "0000000005".
    const QString stamp = QString::number(qint64(seconds)).rightJustified(10, u'0');
    // The mark shows the direction: `<` after the receiver's name in the sender's log, `>` after
    // the sender's name in the receiver's.
    m_hooks.addLog(sender + QStringLiteral("_privs"), seconds, stamp + to + u'<' + body);
    m_hooks.addLog(to + QStringLiteral("_privs"), seconds, stamp + sender + u'>' + body);

    const Value line = Value::object({{QStringLiteral("from"), Value(sender)},
                                      {QStringLiteral("to"), Value(to)},
                                      {QStringLiteral("text"), Value(body)},
                                      {QStringLiteral("private"), Value(true)}});
    // A receiver with no session gets nothing now, but the line is already in his log and the
    // sender is still told of success. The counter goes up once per session, not per line.
    for (rtmp::ServerClient* c : m_hooks.sessionsOf(to)) {
        tell(*c, Value::object({{QStringLiteral("result"), Value(QStringLiteral("getPrivateMsg"))},
                                {QStringLiteral("msg"), line}}));
        ++m_relayed;
    }
    const auto [coins, experience] = m_hooks.balance(sender);
    tell(from, Value::object({{QStringLiteral("result"), Value(QStringLiteral("scss"))},
                              {QStringLiteral("coins"), Value::integer(coins)},
                              {QStringLiteral("experience"), Value::integer(experience)}}));
}

} // namespace zb::standin
