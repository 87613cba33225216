/*
 * Tracks which room each connection is in and who is broadcasting, and tells the clients of
 * changes. roomCommand() takes the three room commands, endBroadcast() announces an end, and
 * publishRooms() rebuilds the "online" slot after m_rooms changes. m_rooms is keyed by connection
 * and m_broadcasts by user, with m_uids leading from one to the other. A room id is read as fields
 * split by '_': the owner first, "0" second for a private room, and the companions, split by
 * commas, fourth. setUpRooms() connects to m_main, so that app has to exist first.
 */
#include "RtmpStandin.h"

#include <QObject>

namespace zb::standin {

using amf::Value;

namespace {
QString arg(const rtmp::Args& args, size_t i)
{
    return i < args.size() && args[i].isString() ? args[i].toString() : QString();
}
// "7_0_a_8,9" gives "7"; an id without '_' is returned whole.
QString ownerOf(const QString& room)
{
    return room.section(QLatin1Char('_'), 0, 0);
}
} // namespace

void RtmpStandin::setUpRooms()
{
    // A lost connection ends its broadcast and takes its user out of the room.
    connect(m_main, &rtmp::ServerApp::clientDisconnected, this, [this](rtmp::ServerClient* client) {
        if (!client || !m_uids.contains(client->id()))
            return;
        const QString uid = m_uids.value(client->id());
        // A broadcast belongs to the user, not to a connection, so it is ended only if no other
        // connection id in m_uids leads to the same user.
        const bool elsewhere = [&] {
            for (auto it = m_uids.cbegin(); it != m_uids.cend(); ++it)
                if (it.key() != client->id() && it.value() == uid)
                    return true;
            return false;
        }();
        if (!elsewhere && m_broadcasts.contains(uid))
            endBroadcast(uid, QStringLiteral("disconnect"));
        // remove() tells how many entries went, so presence is published again only if the
        // connection was in a room.
        if (m_rooms.remove(client->id()) > 0)
            publishRooms();
    });
}

// True means the command was dealt with, refusals included; false lets answer() try its later
// handlers.
bool RtmpStandin::roomCommand(rtmp::ServerClient& client, const QString& name,
                              const rtmp::Args& args)
{
    const QString uid = m_uids.value(client.id());
    // An empty or missing room name means leaving. Entering another room replaces the old entry,
    // so a connection is in one room at a time.
    if (name == u"goInRoom") {
        const QString room = arg(args, 0);
        if (room.isEmpty())
            m_rooms.remove(client.id());
        else
            m_rooms.insert(client.id(), room);
        publishRooms();
        return true;
    }
    if (name == u"createBroadcast") {
        if (uid.isEmpty()) {
            refuse(name, QStringLiteral("createBroadcast without a session"));
            return true;
        }
        const QString room = arg(args, 0);
        // A private room takes only its owner and companions.
        const QStringList companions =
            room.section(QLatin1Char('_'), 3, 3).split(QLatin1Char(','), Qt::SkipEmptyParts);
        const bool isPrivate = room.section(QLatin1Char('_'), 1, 1) == u"0" && room.contains(u'_');
        // In "7_0_a_8,9" users 7, 8 and 9 may broadcast and others are refused. A room that isn't
        // private takes any signed-in user.
        if (isPrivate && ownerOf(room) != uid && !companions.contains(uid)) {
            refuse(name, QStringLiteral("a broadcast in a private room one is not admitted to"));
            return true;
        }
        Value record = Value::object();
        const auto o = record.asObject();
        o->append(QStringLiteral("uid"), Value(uid));
        o->append(QStringLiteral("roomId"), Value(room));
        o->append(QStringLiteral("likes"), Value(0));
        o->append(QStringLiteral("bid"), Value(uid + QStringLiteral("_flv")));
        o->append(
            QStringLiteral("noFace"),
            Value(args.size() > 1 && args[1].toBool() ? QStringLiteral("noFace") : QString()));
        o->append(QStringLiteral("metadata"), args.size() > 2 ? args[2] : Value::object());
        // Keyed by user, so a new broadcast replaces the same user's earlier record.
        m_broadcasts.insert(uid, record);
        for (rtmp::ServerClient* c : m_main->clients())
            c->call(QStringLiteral("broadcastStarts"), {}, {record});
        return true;
    }
    if (name == u"finishBroadcast") {
        const QString companion = arg(args, 0);
        // Without a companion the user ends his own broadcast; having none is no error and is
        // still taken as handled.
        if (companion.isEmpty()) {
            if (m_broadcasts.contains(uid))
                endBroadcast(uid, QStringLiteral("my"));
            return true;
        }
        // The owner is read from the stored record's roomId, not from the message. A companion who
        // isn't broadcasting gets the same refusal as one in somebody else's room.
        const auto it = m_broadcasts.constFind(companion);
        if (it == m_broadcasts.cend() || ownerOf((*it)[u"roomId"].toString()) != uid) {
            refuse(name, QStringLiteral("ending a broadcast outside one's own room"));
            return true;
        }
        endBroadcast(companion, QStringLiteral("owner_off"));
        return true;
    }
    return false;
}

void RtmpStandin::endBroadcast(const QString& uid, const QString& reason)
{
    // The reasons that keep the poster show it on in their state.
    static const QStringList keeps{QStringLiteral("noFace"), QStringLiteral("claimedOffPreview"),
                                   QStringLiteral("claimedOffVideo")};
    // For a keeping reason the test stops before remove(), so the record stays and the clients are
    // told. For other reasons the record goes, and with no record nothing is sent.
    if (!keeps.contains(reason) && m_broadcasts.remove(uid) == 0)
        return;
    for (rtmp::ServerClient* c : m_main->clients())
        c->call(QStringLiteral("broadcastFinished"), {}, {Value(uid), Value(reason)});
}

QStringList RtmpStandin::usersInRoom(const QString& room) const
{
    QStringList out;
    for (auto it = m_rooms.cbegin(); it != m_rooms.cend(); ++it) {
        const QString uid = m_uids.value(it.key());
        // A user with several connections in the room is listed once, and a connection without a
        // user not at all.
        if (it.value() == room && !uid.isEmpty() && !out.contains(uid))
            out << uid;
    }
    return out;
}

void RtmpStandin::publishRooms()
{
    // The presence object: the fixture's rooms, then each room with its viewer count and users.
    Value online =
        Value::fromVariant(fixture(QStringLiteral("online")).value(QStringLiteral("online")));
    if (!online.isObject())
        online = Value::object();
    QStringList rooms;
    // Built anew from the fixture on each call, so a room that has emptied doesn't linger with its
    // last users.
    for (const QString& r : std::as_const(m_rooms))
        if (!rooms.contains(r))
            rooms << r;
    for (const QString& room : std::as_const(rooms)) {
        const QStringList users = usersInRoom(room);
        // The count comes first, then the ids: users 7 and 8 give [2, "7", "8"].
        std::vector<Value> entries{Value(int(users.size()))};
        for (const QString& u : users)
            entries.push_back(Value(u));
        online.asObject()->insert(room, Value::array(std::move(entries)));
    }
    setSlot(QStringLiteral("online"), QStringLiteral("online"), online);
}

} // namespace zb::standin
