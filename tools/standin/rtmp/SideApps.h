#pragma once

#include "ClaimEvidence.h"
#include "platform/amf/Value.h"
#include "platform/rtmp/Server.h"

#include <functional>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace zb::standin {

// The side services: "lumo_previewer" (broadcast previews), "claimer" (claims evidence) and
// "lumo_logger/nolt" (action and private-message logs). A client connects with its session as
// the connect argument; the services check what it asks against the user of that session.
class SideApps : public QObject {
    Q_OBJECT
public:
    static inline const QString PREVIEW_APP = QStringLiteral("lumo_previewer");
    static inline const QString CLAIMS_APP = QStringLiteral("claimer");
    static inline const QString LOG_APP = QStringLiteral("lumo_logger");
    static constexpr int PAGE_LINES = 20;

    // `userOf` gives the user signed in with a session, empty for none. `fixtureDir` holds
    // previews/<uid>.jpg and logs.json; the built-in folder when empty.
    SideApps(rtmp::Server& server, std::function<QString(const QString& session)> userOf,
             const QString& fixtureDir = {}, QObject* parent = nullptr);

    // How a log page travels: zlib bytes of one text (the service's own form), an array of
    // line texts, or bytes that are not zlib (for bad-input tests).
    enum class PageForm { Compressed, Plain, NotZlib };
    void setPageForm(PageForm form) { m_pageForm = form; }
    // Who may read any user's action log besides its user; without it nobody may.
    void setModeratorCheck(std::function<bool(const QString& uid)> check)
    {
        m_isModerator = std::move(check);
    }
    // Lines with their Unix times, any order.
    struct LogLine {
        double time = 0;
        QString text;
    };
    void setLog(const QString& name, std::vector<LogLine> lines)
    {
        m_logs[name] = std::move(lines);
    }
    void addLogLine(const QString& name, LogLine line) { m_logs[name].push_back(std::move(line)); }
    // The page as the service sends it: newest first, PAGE_LINES a page.
    QStringList page(const QString& name, int page) const;
    QStringList newLines(const QString& name, double since) const;

    QByteArray preview(const QString& uid) const { return m_previews.value(uid); }
    void setPreview(const QString& uid, const QByteArray& jpeg) { m_previews.insert(uid, jpeg); }
    // "addedPreview" to every client of the preview service.
    void pushPreview(const QString& uid, const QByteArray& jpeg);
    // The next `count` connects to `app` are rejected.
    void rejectNext(const QString& app, int count) { m_rejects[app] = count; }
    void dropAll(const QString& app);

    struct Seen {
        quint64 client = 0;
        QString app;
        QString user; // of the connection's session
        QString command;
        rtmp::Args args;
    };
    const std::vector<Seen>& calls() const { return m_calls; }
    int count(const QString& app, const QString& command) const;
    struct Refusal {
        QString app;
        QString command;
        QString reason;
    };
    const std::vector<Refusal>& refusals() const { return m_refusals; }
    // The claims service's accepted evidence, in arrival order (ClaimEvidence.cpp checks it).
    const std::vector<ClaimEvidence>& claims() const { return m_claims; }
    // Connect arguments by app, in arrival order.
    const std::vector<std::pair<QString, rtmp::Args>>& connects() const { return m_connects; }

signals:
    void callSeen(const QString& app, const QString& command);
    void claimArrived(const zb::standin::ClaimEvidence& evidence);
    void refused(const QString& app, const QString& command, const QString& reason);

private:
    rtmp::ServerApp* addApp(const QString& name);
    QString userOf(const rtmp::ServerClient& client) const;
    void note(rtmp::ServerClient& client, const QString& command, const rtmp::Args& args);
    void refuse(const QString& app, const QString& command, const QString& reason);
    amf::Value upload(rtmp::ServerClient& client, const rtmp::Args& args);
    amf::Value loadPreviews(const rtmp::Args& args) const;
    amf::Value logReply(rtmp::ServerClient& client, const QString& command, const rtmp::Args& args);
    amf::Value pageValue(const QStringList& lines) const;
    void readFixtures(const QString& dir);

    rtmp::Server& m_server;
    std::function<QString(const QString&)> m_userOf;
    std::function<bool(const QString&)> m_isModerator;
    rtmp::ServerApp* m_previewer = nullptr;
    PageForm m_pageForm = PageForm::Compressed;
    QHash<QString, std::vector<LogLine>> m_logs;
    QHash<QString, QByteArray> m_previews;
    QHash<QString, int> m_rejects;
    std::vector<Seen> m_calls;
    std::vector<Refusal> m_refusals;
    std::vector<ClaimEvidence> m_claims;
    std::vector<std::pair<QString, rtmp::Args>> m_connects;
};

} // namespace zb::standin
