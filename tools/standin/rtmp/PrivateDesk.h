#pragma once

#include "platform/amf/Value.h"
#include "platform/rtmp/Server.h"

#include <functional>
#include <optional>
#include <vector>

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

namespace zb::standin {

// Private lines as the media server carries them: a "msgToLivingroom" or "sendMsgToLR" with an
// addressee goes to every session of the addressee as responseFMS "privateMsg" "getPrivateMsg"
// (the sender is the session's user, whatever the line says), into both users' "<uid>_privs"
// logs, and the sender hears "scss" with the balance, or "buned" when banned. "getFriends"
// answers whom a user follows, null for a user who follows nobody.
class PrivateDesk {
public:
    static constexpr int MAX_CHARS = 200;

    struct Hooks {
        std::function<QString(const rtmp::ServerClient&)> userOf;
        std::function<std::vector<rtmp::ServerClient*>(const QString& uid)> sessionsOf;
        std::function<void(const QString& log, double time, const QString& line)> addLog;
        std::function<bool(const QString& uid)> banned;
        std::function<std::pair<qint64, qint64>(const QString& uid)> balance; // coins, exp
        std::function<void(const QString& command, const QString& reason)> refuse;
        std::function<double()> now; // server ms
    };

    explicit PrivateDesk(Hooks hooks) : m_hooks(std::move(hooks)) {}

    // A line command with an addressee, or "getFriends".
    static bool handles(const QString& command, const rtmp::Args& args);
    amf::Value command(rtmp::ServerClient& from, const QString& name, const rtmp::Args& args);

    void setFollows(const QString& uid, bool follows, const QString& target);
    QStringList follows(const QString& uid) const { return m_follows.value(uid).values(); }
    // Who follows `uid`, sorted.
    QStringList fansOf(const QString& uid) const;
    int relayed() const { return m_relayed; }

private:
    void privateLine(rtmp::ServerClient& from, const QString& command, const rtmp::Args& args);

    Hooks m_hooks;
    QHash<QString, QSet<QString>> m_follows;
    int m_relayed = 0;
};

} // namespace zb::standin
