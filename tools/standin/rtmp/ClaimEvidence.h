#pragma once

#include "platform/amf/Value.h"
#include "platform/rtmp/Peer.h"

#include <QSize>
#include <QString>
#include <QStringList>

namespace zb::standin {

// One "sendPreview" of the claims service as the moderators get it: its kind (video, avatar,
// text, nick, profile for the profile save's notice, room for a broadcast picture), the user
// it is about, the reporter taken from the connection's session (a reporter field in the
// record is never trusted) and the decoded picture's size.
struct ClaimEvidence {
    QString kind;
    QString about;
    QString reporter;
    QString fineType;
    QString streamUrl;
    QSize picture;
    amf::Value meta;
    // The chat lines or the nickname of a text or nick claim.
    int lines = 0;
};

// Reads one call's arguments against the record each kind must have; an error names what
// is wrong. `sessionUser` is the user of the connection's session, empty for none.
struct ClaimCheck {
    ClaimEvidence evidence;
    QString error;
};
ClaimCheck checkClaimEvidence(const rtmp::Args& args, const QString& sessionUser);

} // namespace zb::standin
