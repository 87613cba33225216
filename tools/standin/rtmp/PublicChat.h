#pragma once

#include "platform/amf/Value.h"
#include "platform/rtmp/Server.h"

#include <functional>
#include <vector>

#include <QSet>
#include <QString>
#include <QStringList>

namespace zb::standin {

// The public chat: lines sent to a language group ("msgToLivingroom") or a room
// ("sendMsgToLR") go out on that chat object's `message` to every member and join its
// history; a moderator's "universalSendAdmin" "deletePostId" marks the post and tells every
// client. The sender and the rights come from the session, never from the message.
class PublicChat {
public:
    static constexpr int HISTORY_LINES = 25;

    struct Hooks {
        std::function<QString(const rtmp::ServerClient&)> userOf; // empty before the log-in
        std::function<std::vector<rtmp::ServerClient*>()> everyone;
        std::function<bool(const QString& uid)> moderator;
        std::function<bool(const QString& uid)> silenced;
        std::function<amf::Value(const QString& chat)> history;
        std::function<void(const QString& chat, const amf::Value& history)> setHistory;
        std::function<void(const QString& chat, const QString& handler, const rtmp::Args&)> send;
        std::function<void(const QString& command, const QString& reason)> refuse;
        std::function<double()> now;
        std::function<QStringList()> fixtureChats; // the chats with a history at the start
    };

    explicit PublicChat(Hooks hooks) : m_hooks(std::move(hooks)) {}

    // True when the command was taken here; the others go on to the fixture answers.
    bool command(rtmp::ServerClient& from, const QString& name, const rtmp::Args& args);

private:
    void relay(rtmp::ServerClient& from, const QString& name, const rtmp::Args& args);
    void deletePost(rtmp::ServerClient& from, const rtmp::Args& args);
    void markDeleted(const QString& postId);

    Hooks m_hooks;
    quint64 m_nextPost = 1;
    QSet<QString> m_chats; // the chats a line went to
};

} // namespace zb::standin
