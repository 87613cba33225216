/*
 * Relays public chat lines and moderators' post deletions through shared chat objects. command()
 * picks the road: relay() stamps a line, adds it to the chat's history and sends it on, while
 * deletePost() tells the clients and then has markDeleted() rewrite the histories. m_chats links
 * the two, as relay() fills it and markDeleted() searches it. Users, rights, storage and time all
 * come through m_hooks, so the class itself keeps just the post counter and that set.
 */
#include "PublicChat.h"

#include <QVariantList>
#include <QVariantMap>

namespace zb::standin {

using amf::Value;

namespace {

QString textAt(const rtmp::Args& args, size_t i)
{
    return i < args.size() && args[i].isString() ? args[i].toString() : QString();
}

Value message(const QString& type, const QVariantMap& fields = {})
{
    QVariantMap m = fields;
    m.insert(QStringLiteral("type"), type);
    return Value::fromVariant(m);
}

// The group the client named when it connected.
QString langGroupOf(const rtmp::ServerClient& client)
{
    const rtmp::Args& args = client.connectArgs();
    if (args.empty() || !args.front().isObject())
        return {};
    const Value group = args.front().asObject()->value(u"langGroup");
    return group.isString() ? group.toString() : QString();
}

} // namespace

bool PublicChat::command(rtmp::ServerClient& from, const QString& name, const rtmp::Args& args)
{
    if (name == u"msgToLivingroom" || name == u"sendMsgToLR") {
        // A private line goes through the private road, not this one.
        if (args.size() > 1 && args[1].isString() && !args[1].toString().isEmpty())
            return false;
        relay(from, name, args);
        return true;
    }
    // Other uses of universalSendAdmin return false here, so the caller can go on to its own
    // handling of them.
    if (name == u"universalSendAdmin" && textAt(args, 1) == u"deletePostId") {
        deletePost(from, args);
        return true;
    }
    return false;
}

void PublicChat::relay(rtmp::ServerClient& from, const QString& name, const rtmp::Args& args)
{
    const QString uid = m_hooks.userOf(from);
    if (uid.isEmpty()) {
        m_hooks.refuse(name, QStringLiteral("a line before the log-in"));
        return;
    }
    if (m_hooks.silenced(uid)) {
        from.call(QStringLiteral("responseFMS"), {}, {message(QStringLiteral("cantMsg"))});
        m_hooks.refuse(name, QStringLiteral("the sender may not write"));
        return;
    }
    const bool room = name == u"sendMsgToLR";
    const QString chat = room ? textAt(args, 2) : langGroupOf(from);
    if (chat.isEmpty()) {
        m_hooks.refuse(name, QStringLiteral("no chat to relay to"));
        return;
    }
    // A first argument that is no object becomes an empty map and is still relayed. The inserts
    // below come after the copy, so they overwrite any from, postId or timestamp the client sent.
    QVariantMap line = args.empty() ? QVariantMap() : args[0].toVariant().toMap();
    line.insert(QStringLiteral("from"), uid);
    // The first relayed line is "s1", the next "s2"; a refused line uses up no number.
    line.insert(QStringLiteral("postId"), QStringLiteral("s%1").arg(m_nextPost++));
    line.insert(QStringLiteral("timestamp"), m_hooks.now());
    line.remove(QStringLiteral("private"));
    line.remove(QStringLiteral("dellByAdm"));

    QVariantList history = m_hooks.history(chat).toVariant().toList();
    history.append(line);
    // A full history of 25 plus the new line makes 26, so one goes. A longer starting history is
    // cut here too: 30 plus one drops six.
    while (history.size() > HISTORY_LINES)
        history.removeFirst();
    m_hooks.setHistory(chat, Value::fromVariant(history));
    // markDeleted() looks through these chats and the fixture's, so a chat left out here would
    // keep a deleted post unmarked.
    m_chats.insert(chat);

    QVariantMap envelope{{QStringLiteral("lastMsg"), line}};
    if (room)
        envelope.insert(QStringLiteral("toRoom"), chat);
    m_hooks.send(chat, QStringLiteral("message"), {Value::fromVariant(envelope)});
}

void PublicChat::deletePost(rtmp::ServerClient& from, const rtmp::Args& args)
{
    const QString uid = m_hooks.userOf(from);
    if (uid.isEmpty() || !m_hooks.moderator(uid)) {
        m_hooks.refuse(QStringLiteral("universalSendAdmin"),
                       QStringLiteral("deletePostId from a session without moderator rights"));
        return;
    }
    const QString postId =
        args.empty() ? QString()
                     : args[0].toVariant().toMap().value(QStringLiteral("postId")).toString();
    if (postId.isEmpty())
        return;
    // Nothing looks the post up first, so one that has already dropped out of the history is still
    // announced.
    for (rtmp::ServerClient* c : m_hooks.everyone())
        c->call(QStringLiteral("responseFMS"), {},
                {message(QStringLiteral("deletePostId"), {{QStringLiteral("postId"), postId}})});
    markDeleted(postId);
}

// A joining client gets the history without the deleted post's text.
void PublicChat::markDeleted(const QString& postId)
{
    // A copy, so the fixture's chats don't end up in m_chats; a chat in both sets is visited once.
    QSet<QString> chats = m_chats;
    for (const QString& c : m_hooks.fixtureChats())
        chats.insert(c);
    for (const QString& chat : chats) {
        QVariantList history = m_hooks.history(chat).toVariant().toList();
        bool changed = false;
        for (QVariant& entry : history) {
            QVariantMap line = entry.toMap();
            if (line.value(QStringLiteral("postId")).toString() != postId)
                continue;
            line.insert(QStringLiteral("dellByAdm"), true);
            // toMap() gave a copy, so the marked line has to be put back into the list.
            entry = line;
            changed = true;
        }
        if (changed)
            m_hooks.setHistory(chat, Value::fromVariant(history));
    }
}

} // namespace zb::standin
