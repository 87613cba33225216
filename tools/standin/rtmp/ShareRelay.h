#pragma once

#include "platform/rtmp/Server.h"

#include <vector>

#include <QHash>
#include <QString>

namespace zb::standin {

// A share of a broadcast: "addShare"(broadcaster id) from a signed-in user becomes the
// broadcaster's own "addShare"() on each of his sessions, which counts one more share.
struct ShareRelay {
    static bool handles(const QString& name) { return name == u"addShare"; }
    // Empty when relayed, else why the share was refused.
    static QString relay(const QString& from, const QString& broadcaster,
                         const std::vector<rtmp::ServerClient*>& sessions,
                         const QHash<quint64, QString>& uids);
    // 32 lower-case hexadecimal characters.
    static bool isUserId(const QString& id);
};

} // namespace zb::standin
