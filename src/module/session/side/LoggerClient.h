#pragma once

#include "platform/amf/Value.h"

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

namespace zb::rtmp {
class Connection;
}

namespace lumo {

// The log service "lumo_logger/nolt" on the main media host: pages of a user's action log or
// private-message log. The connection opens with the first request and is reused while it
// stays up with the same session.
class LoggerClient {
public:
    // The lines of a page, or none when the reply could not be read.
    using Callback = std::function<void(std::optional<QStringList> lines)>;

    // FMS_URL with its application "lumo/" replaced by "lumo_logger/nolt".
    static QString connectURL();

    static void getLogs(Callback callback, const QString& logName, int page = 0);
    // The lines newer than `since` (Unix seconds, with its fraction).
    static void getNewLogs(Callback callback, const QString& logName, double since);

    // A reply: zlib bytes of one page, an array of line texts, or null.
    static std::optional<QStringList> readReply(const zb::amf::Value& reply);

    static bool hasConnection();
    // Requests waiting for the connection.
    static int waiting();
    static zb::rtmp::Connection* connection();
    static void reset();
};

} // namespace lumo
