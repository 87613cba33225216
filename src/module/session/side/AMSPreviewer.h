#pragma once

#include "platform/rtmp/Peer.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace zb::rtmp {
class Connection;
}

namespace lumo {

// What the preview connection reports to the preview loader above it.
class PreviewNotifier : public QObject {
    Q_OBJECT
signals:
    // The connection came up: the own selfie goes up again.
    void connected();
    // The service pushed a new preview of a user's broadcast (JPEG bytes, not yet checked).
    void previewAdded(const QString& uid, const QByteArray& jpeg);
};

// The preview service "lumo_previewer": one connection, opened at start-up and on leaving the
// background, reconnected after each loss while reconnecting is allowed. It connects with the
// session, so the service takes uploads only for the session's own user.
class AMSPreviewer {
public:
    static constexpr int RECONNECT_CYCLE = 5;
    static constexpr qint64 RECONNECT_STEP_MS = 4000;
    // Calls held while the connection is renewed for a new session.
    static constexpr int MAX_HELD = 8;

    // "rtmp://" + the preview host + its port + "/lumo_previewer".
    static QString connectURL();

    static void connectToAMS();
    // Going idle (reconnecting is forbidden first, so the close is not retried).
    static void close();
    static bool isConnected();
    // Sends a command. When the connection carries an older session it is renewed first and
    // the call goes out once it is up. -1 when nothing can go out (the connection is down).
    static double call(const QString& command, zb::rtmp::Responder responder,
                       const zb::rtmp::Args& args);

    static int reconnectedCount();
    static bool reconnectPending();
    static PreviewNotifier* notifier();
    static zb::rtmp::Connection& connection();
    static void reset();

    // Status codes of the connection.
    static void onStatus(const QString& code);
};

} // namespace lumo
