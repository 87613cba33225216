#pragma once

#include "platform/amf/Value.h"
#include "platform/rtmp/Server.h"

#include <functional>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>

namespace zb::standin {

// The one-to-one calls as the media server relays them: "callToUser" rings the callee
// ("userCall"), "cancelCall" and "callNotAccepted" end the ring on the other side, and
// "acceptCall" tells the caller where to meet. Every command is checked against the ring it
// answers: only its own parties can end or accept a ring, a user rings in one call at a time,
// and the meeting room is one the two may share (owned by either and, when private, with
// both among its companions), else the callee's own room.
class CallRelay {
public:
    struct Ring {
        QString caller;
        QString callee;
        bool privateCall = false;
        QString proposedRoom; // what the callee was offered; empty for its own room
    };
    // The signed-in user of a client, empty when none; the clients signed in as a user.
    using UserOf = std::function<QString(const rtmp::ServerClient&)>;
    using ClientsOf = std::function<std::vector<rtmp::ServerClient*>(const QString& uid)>;
    // The room a client went into last.
    using RoomOf = std::function<QString(const rtmp::ServerClient&)>;
    // A command refused without an answer, and why.
    using Refuse = std::function<void(const QString& command, const QString& reason)>;

    CallRelay(UserOf userOf, ClientsOf clientsOf, RoomOf roomOf, Refuse refuse);

    static bool handles(const QString& command);
    // The command after its catalogue check.
    void command(rtmp::ServerClient& from, const QString& name, const rtmp::Args& args);
    // The rings a user's last connection takes with it end.
    void userGone(const QString& uid);

    // Whether the two may meet in the room.
    static bool roomFits(const QString& room, const QString& caller, const QString& callee);
    // A new private room of the callee's with both as companions.
    static QString privateRoom(const QString& caller, const QString& callee);

    const std::vector<Ring>& rings() const { return m_rings; }

private:
    void callToUser(rtmp::ServerClient& from, const QString& caller, const rtmp::Args& args);
    void accept(const QString& callee, const rtmp::Args& args);
    // Ends the ring of `party` with `peer` and tells the peer; false when there is none.
    bool answer(const QString& name, const QString& party, const QString& peer, bool partyCalls);
    void tell(const QString& uid, const QString& name, const rtmp::Args& args);
    std::vector<Ring>::iterator find(const QString& caller, const QString& callee);
    bool inCall(const QString& uid) const;

    UserOf m_userOf;
    ClientsOf m_clientsOf;
    RoomOf m_roomOf;
    Refuse m_refuse;
    std::vector<Ring> m_rings;
};

} // namespace zb::standin
