/*
 * Passes call commands between two signed-in users and keeps the list of rings not yet answered.
 * command finds the sender's user from the connection, never from the arguments, and hands on to
 * the step for that command. callToUser adds a ring; accept, answer and userGone take it out. A
 * ring is stored for an ordered pair of caller and callee, and an accepted call is no longer
 * tracked, so inCall means ringing, not talking. Clients are looked up afresh for each message, so
 * no connection pointer is kept.
 */
#include "CallRelay.h"

#include <QDateTime>

namespace zb::standin {

using amf::Value;

namespace {

const QString kCallToUser = QStringLiteral("callToUser");
const QString kAcceptCall = QStringLiteral("acceptCall");
const QString kCancelCall = QStringLiteral("cancelCall");
const QString kCallNotAccepted = QStringLiteral("callNotAccepted");
const QString kFailedCall = QStringLiteral("failedCall");

// A missing argument and one of another type both read as empty, so the callers need no checks of
// their own.
QString text(const rtmp::Args& args, std::size_t i)
{
    return i < args.size() && args[i].isString() ? args[i].toString() : QString();
}

} // namespace

CallRelay::CallRelay(UserOf userOf, ClientsOf clientsOf, RoomOf roomOf, Refuse refuse)
    : m_userOf(std::move(userOf)), m_clientsOf(std::move(clientsOf)), m_roomOf(std::move(roomOf)),
      m_refuse(std::move(refuse))
{
}

bool CallRelay::handles(const QString& command)
{
    return command == kCallToUser || command == kAcceptCall || command == kCancelCall ||
           command == kCallNotAccepted;
}

// The name is cut at '_': owner first, then the kind, with the companions fourth. For caller 5 and
// callee 7, "7_0_k3_5,7" fits, "7_0_k3_5" does not because 7 is not listed, and a plain "7" fits
// because its second field is not "0".
bool CallRelay::roomFits(const QString& room, const QString& caller, const QString& callee)
{
    const QStringList fields = room.split(u'_');
    const QString owner = fields.value(0);
    if (owner.isEmpty() || (owner != caller && owner != callee))
        return false;
    if (fields.value(1) != u"0")
        return true;
    const QStringList companions = fields.value(3).split(u',', Qt::SkipEmptyParts);
    return companions.contains(caller) && companions.contains(callee);
}

// The time in base 36 has only digits and letters, so it cannot upset the split at '_' in
// roomFits. Caller 5 and callee 7 at 1296 ms give "7_0_100_5,7".
QString CallRelay::privateRoom(const QString& caller, const QString& callee)
{
    return callee + QStringLiteral("_0_") +
           QString::number(QDateTime::currentMSecsSinceEpoch(), 36) + u'_' + caller + u',' + callee;
}

void CallRelay::command(rtmp::ServerClient& from, const QString& name, const rtmp::Args& args)
{
    const QString uid = m_userOf(from);
    if (uid.isEmpty()) {
        m_refuse(name, QStringLiteral("a call command from a session without a user"));
        return;
    }
    if (name == kCallToUser) {
        callToUser(from, uid, args);
    } else if (name == kAcceptCall) {
        accept(uid, args);
    } else if (name == kCancelCall) {
        // The sender is the caller here, so the ring is sought from him to the named user; for
        // callNotAccepted below it is the other way round.
        if (!answer(kCancelCall, uid, text(args, 0), true))
            m_refuse(name, QStringLiteral("no ring of this caller to that callee"));
    } else if (name == kCallNotAccepted) {
        if (!answer(kCallNotAccepted, uid, text(args, 0), false))
            m_refuse(name, QStringLiteral("no ring of that caller to this callee"));
    }
}

void CallRelay::callToUser(rtmp::ServerClient& from, const QString& caller, const rtmp::Args& args)
{
    const QString callee = text(args, 0);
    // Only the connection that asked hears this, not the caller's other clients.
    const auto fail = [&] { from.call(kFailedCall, {}, {Value(callee), Value(false)}); };
    // A user already ringing, or calling themselves, or nobody there, gets the busy answer.
    if (callee == caller || inCall(caller) || inCall(callee) || m_clientsOf(callee).empty()) {
        fail();
        return;
    }
    const Value& metadata = args.size() > 2 ? args[2] : Value();
    Ring ring{caller, callee, metadata[u"type"].toString() == u"0", {}};
    const QString here = m_roomOf(from);
    // A private call gets a new room even if the caller is in one. Otherwise the caller's present
    // room is offered if both may be there, and with no room to offer "roomId" is left out.
    if (ring.privateCall)
        ring.proposedRoom = privateRoom(caller, callee);
    else if (!here.isEmpty() && roomFits(here, caller, callee))
        ring.proposedRoom = here;
    Value offer = Value::object({{QStringLiteral("angle"), metadata[u"angle"]}});
    if (ring.privateCall)
        offer.asObject()->insert(QStringLiteral("type"), Value(QStringLiteral("0")));
    if (!ring.proposedRoom.isEmpty())
        offer.asObject()->insert(QStringLiteral("roomId"), Value(ring.proposedRoom));
    // Stored before the callee is told, so that an answer finds its ring.
    m_rings.push_back(ring);
    tell(callee, QStringLiteral("userCall"), {Value(caller), offer});
}

void CallRelay::accept(const QString& callee, const rtmp::Args& args)
{
    const QString caller = text(args, 0);
    const auto it = find(caller, callee);
    if (it == m_rings.end()) {
        m_refuse(kAcceptCall, QStringLiteral("no ring of that caller to this callee"));
        return;
    }
    QString room = text(args, 1);
    // The callee's client names the room, so it is checked again here. If callee 7 answers caller
    // 5 with room "9", owner 9 is neither of them and the caller is sent to "7".
    if (!roomFits(room, caller, callee))
        room = callee;
    const bool privateCall = args.size() > 2 && args[2].isBool() && args[2].toBool();
    // Frees both users for new calls; the iterator must not be used after this.
    m_rings.erase(it);
    tell(caller, kAcceptCall, {Value(callee), Value(room), Value(privateCall)});
}

bool CallRelay::answer(const QString& name, const QString& party, const QString& peer,
                       bool partyCalls)
{
    // Both directions lead to the same ring: 5 cancelling his call to 7 and 7 turning down 5 each
    // look for caller 5 with callee 7.
    const auto it = partyCalls ? find(party, peer) : find(peer, party);
    if (it == m_rings.end())
        return false;
    m_rings.erase(it);
    tell(peer, name, {Value(party)});
    return true;
}

// Sends no message. Were the rings left in place, inCall would keep the other party busy.
void CallRelay::userGone(const QString& uid)
{
    std::erase_if(m_rings, [&](const Ring& r) { return r.caller == uid || r.callee == uid; });
}

void CallRelay::tell(const QString& uid, const QString& name, const rtmp::Args& args)
{
    for (rtmp::ServerClient* client : m_clientsOf(uid))
        client->call(name, {}, args);
}

// The order of the pair matters: a ring from 5 to 7 is not found when asked for 7 to 5.
std::vector<CallRelay::Ring>::iterator CallRelay::find(const QString& caller, const QString& callee)
{
    return std::find_if(m_rings.begin(), m_rings.end(),
                        [&](const Ring& r) { return r.caller == caller && r.callee == callee; });
}

bool CallRelay::inCall(const QString& uid) const
{
    return std::any_of(m_rings.begin(), m_rings.end(),
                       [&](const Ring& r) { return r.caller == uid || r.callee == uid; });
}

} // namespace zb::standin
