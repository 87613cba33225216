/*
 * Runs three small RTMP apps beside the main one: stored preview pictures, claim evidence and user
 * logs. The constructor loads the fixtures and registers the commands. Each command is noted
 * first, then checked against the user found from the session in the connection's own connect
 * arguments, then served or refused. Calls, refusals and claims are stored before their signals go
 * out, so a test can wait for them or look back at them. Log lines leave through one encoder,
 * which can also give a plain array or bytes that are not zlib.
 */
#include "SideApps.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zb::standin {

namespace {

using amf::Value;

// Looks only at the first three bytes and wants at least one more after them; the picture itself
// is not decoded. The quint8 casts matter where char is signed, since 0xFF would read as -1 and
// not match.
bool isJpeg(const QByteArray& bytes)
{
    return bytes.size() > 3 && quint8(bytes[0]) == 0xFF && quint8(bytes[1]) == 0xD8 &&
           quint8(bytes[2]) == 0xFF;
}

// A missing argument and one of another type both come back as an empty string, so callers need no
// size check of their own.
QString text(const rtmp::Args& args, size_t i)
{
    return i < args.size() && args[i].isString() ? args[i].toString() : QString();
}

} // namespace

SideApps::SideApps(rtmp::Server& server, std::function<QString(const QString&)> userOf,
                   const QString& fixtureDir, QObject* parent)
    : QObject(parent), m_server(server), m_userOf(std::move(userOf))
{
    readFixtures(fixtureDir.isEmpty() ? QStringLiteral(ZB_STANDIN_SIDE_FIXTURES) : fixtureDir);

    m_previewer = addApp(PREVIEW_APP);
    m_previewer->addMethod(QStringLiteral("sendPreview"),
                           [this](rtmp::ServerClient& client, const rtmp::Args& args) {
                               // Noted before the checks, so count() includes calls that are
                               // refused afterwards.
                               note(client, QStringLiteral("sendPreview"), args);
                               return upload(client, args);
                           });
    m_previewer->addMethod(QStringLiteral("loadPreviews"),
                           [this](rtmp::ServerClient& client, const rtmp::Args& args) {
                               note(client, QStringLiteral("loadPreviews"), args);
                               return loadPreviews(args);
                           });

    rtmp::ServerApp* claims = addApp(CLAIMS_APP);
    claims->addMethod(QStringLiteral("sendPreview"),
                      [this](rtmp::ServerClient& client, const rtmp::Args& args) {
                          note(client, QStringLiteral("sendPreview"), args);
                          // A bare userOf would name the constructor's parameter, which was moved
                          // from above; this-> picks the method.
                          ClaimCheck check = checkClaimEvidence(args, this->userOf(client));
                          if (!check.error.isEmpty()) {
                              refuse(CLAIMS_APP, QStringLiteral("sendPreview"), check.error);
                              return Value::null();
                          }
                          // The client gets null for accepted and refused evidence alike; only the
                          // stored claim or refusal and its signal tell them apart.
                          m_claims.push_back(check.evidence);
                          emit claimArrived(m_claims.back());
                          return Value::null();
                      });

    rtmp::ServerApp* logs = addApp(LOG_APP);
    // The lambda copies command, because the loop variable refers to a list that is gone once the
    // loop ends.
    for (const QString& command : {QStringLiteral("getLogs"), QStringLiteral("getNewLogs")})
        logs->addMethod(command,
                        [this, command](rtmp::ServerClient& client, const rtmp::Args& args) {
                            note(client, command, args);
                            return logReply(client, command, args);
                        });
}

rtmp::ServerApp* SideApps::addApp(const QString& name)
{
    rtmp::ServerApp* app = m_server.addApp(name);
    app->setConnectHandler([this, name](rtmp::ServerClient& client) {
        // Recorded before the decision, so rejected attempts are listed too.
        m_connects.emplace_back(name, client.connectArgs());
        // Counts down by one for each connect: at 2, the next two attempts fail and the third goes
        // on to the instance check.
        int& rejects = m_rejects[name];
        if (rejects > 0) {
            --rejects;
            return rtmp::ServerApp::Decision{false, QStringLiteral("Rejected by the test.")};
        }
        if (name == LOG_APP && client.instance() != u"nolt")
            return rtmp::ServerApp::Decision{false, QStringLiteral("no such log instance")};
        return rtmp::ServerApp::Decision{};
    });
    return app;
}

// Works the user out afresh on each call from the first connect argument. Empty when there is no
// session string, no look-up function, or the look-up knows no user for it.
QString SideApps::userOf(const rtmp::ServerClient& client) const
{
    const rtmp::Args& args = client.connectArgs();
    const QString session = args.empty() ? QString() : text(args, 0);
    return session.isEmpty() || !m_userOf ? QString() : m_userOf(session);
}

void SideApps::note(rtmp::ServerClient& client, const QString& command, const rtmp::Args& args)
{
    const QString app = client.app() ? client.app()->name() : QString();
    m_calls.push_back({client.id(), app, userOf(client), command, args});
    emit callSeen(app, command);
}

void SideApps::refuse(const QString& app, const QString& command, const QString& reason)
{
    m_refusals.push_back({app, command, reason});
    qInfo("stand-in: %s \"%s\" refused: %s", qPrintable(app), qPrintable(command),
          qPrintable(reason));
    emit refused(app, command, reason);
}

int SideApps::count(const QString& app, const QString& command) const
{
    return int(std::count_if(m_calls.begin(), m_calls.end(),
                             [&](const Seen& s) { return s.app == app && s.command == command; }));
}

Value SideApps::upload(rtmp::ServerClient& client, const rtmp::Args& args)
{
    const QString uid = text(args, 0);
    const QString user = userOf(client);
    // The picture named by the last argument: the full size of the three-argument form.
    const QByteArray full = args.size() >= 2 ? args.back().toByteArray() : QByteArray();
    // The first fault found is the one reported: session, then owner, then pictures. The arguments
    // are the user id and one JPEG, or the user id and two, and both of the two are checked.
    QString fault;
    if (user.isEmpty())
        fault = QStringLiteral("the connection has no signed-in session");
    else if (uid != user)
        fault = QStringLiteral("a preview for %1 from the session of %2").arg(uid, user);
    else if (args.size() < 2 || args.size() > 3 || !isJpeg(full) ||
             (args.size() == 3 && !isJpeg(args[1].toByteArray())))
        fault = QStringLiteral("the pictures are not JPEG");
    if (!fault.isEmpty()) {
        refuse(PREVIEW_APP, QStringLiteral("sendPreview"), fault);
        // A refused upload gets no answer: the connection goes.
        client.close();
        return Value::null();
    }
    // A new upload replaces the user's stored picture. The other preview clients get it pushed,
    // while the uploader gets only the true answer.
    m_previews.insert(uid, full);
    for (rtmp::ServerClient* other : m_previewer->clients())
        if (other != &client)
            other->call(QStringLiteral("addedPreview"), {}, {uid, full});
    return Value(true);
}

// Anything but an array as the first argument gives an empty object. Ids without a picture are
// left out, and an id asked for twice appears once, so [a, a, b] with only a stored answers with a
// alone.
Value SideApps::loadPreviews(const rtmp::Args& args) const
{
    auto found = std::make_shared<amf::Object>();
    if (!args.empty() && args[0].isArray())
        for (const Value& id : args[0].asArray()->dense) {
            const QString uid = id.toString();
            if (m_previews.contains(uid) && !found->contains(uid))
                found->append(uid, m_previews.value(uid));
        }
    return Value(std::shared_ptr<amf::Node>(found));
}

// Pushes the bytes as they are, without a JPEG check and without storing them, so a later
// loadPreviews does not return them.
void SideApps::pushPreview(const QString& uid, const QByteArray& jpeg)
{
    for (rtmp::ServerClient* client : m_previewer->clients())
        client->call(QStringLiteral("addedPreview"), {}, {uid, jpeg});
}

void SideApps::dropAll(const QString& app)
{
    if (rtmp::ServerApp* a = m_server.app(app))
        for (rtmp::ServerClient* client : a->clients())
            client->close();
}

// The name decides the rule: "<user>_privs" is open to that user alone, moderators included in the
// ban, and other names to the user or a moderator. The empty-user test keeps the bare name
// "_privs" from matching a connection with no user.
Value SideApps::logReply(rtmp::ServerClient& client, const QString& command, const rtmp::Args& args)
{
    const QString name = text(args, 0);
    const QString user = userOf(client);
    // A private-message log belongs to its user alone.
    if (name.endsWith(QLatin1String("_privs")) &&
        (user.isEmpty() || name != user + QStringLiteral("_privs"))) {
        refuse(LOG_APP, command,
               QStringLiteral("%1 asked by the session of %2")
                   .arg(name, user.isEmpty() ? QStringLiteral("nobody") : user));
        return Value::null();
    }
    // An action log goes to its user and to moderators.
    if (!name.endsWith(QLatin1String("_privs")) && name != user &&
        !(m_isModerator && !user.isEmpty() && m_isModerator(user))) {
        refuse(LOG_APP, command,
               QStringLiteral("the action log of %1 asked by the session of %2")
                   .arg(name, user.isEmpty() ? QStringLiteral("nobody") : user));
        return Value::null();
    }
    // The second argument is a time for getNewLogs and a page number for getLogs. Without a number
    // the answer is null, as for a refusal, but nothing is recorded as refused.
    if (args.size() < 2 || !args[1].isNumber())
        return Value::null();
    if (command == u"getNewLogs")
        return pageValue(newLines(name, args[1].toDouble()));
    return pageValue(page(name, int(args[1].toInteger())));
}

QStringList SideApps::page(const QString& name, int page) const
{
    std::vector<LogLine> lines = m_logs.value(name);
    // Newest first, on a copy of the stored lines; the stable sort keeps lines of equal time in
    // their fixture order.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const LogLine& a, const LogLine& b) { return a.time > b.time; });
    QStringList out;
    if (page < 0)
        return out;
    // Pages count from 0, so page 1 starts at index PAGE_LINES. A page past the end comes back
    // empty, as a negative one does.
    for (size_t i = size_t(page) * PAGE_LINES; i < lines.size() && out.size() < PAGE_LINES; ++i)
        out.append(lines[i].text);
    return out;
}

QStringList SideApps::newLines(const QString& name, double since) const
{
    std::vector<LogLine> lines = m_logs.value(name);
    std::stable_sort(lines.begin(), lines.end(),
                     [](const LogLine& a, const LogLine& b) { return a.time > b.time; });
    QStringList out;
    // Strictly later than since, so a line the client already has at that time is not repeated:
    // times 30, 20 and 10 with since 20 give only 30. There is no page limit here.
    for (const LogLine& l : lines)
        if (l.time > since)
            out.append(l.text);
    return out;
}

Value SideApps::pageValue(const QStringList& lines) const
{
    if (m_pageForm == PageForm::Plain) {
        std::vector<Value> items;
        for (const QString& l : lines)
            items.emplace_back(l);
        return Value::array(std::move(items));
    }
    // The same length-and-text layout as below, but not compressed. The size 7 is passed because
    // the first byte is zero and would otherwise end the string.
    if (m_pageForm == PageForm::NotZlib)
        return Value(QByteArray("\x00\x05hello", 7));
    // One text: a 16-bit length, then its UTF-8; lines that do not fit stay out.
    QStringList kept = lines;
    QByteArray utf8 = kept.join(u'\n').toUtf8();
    // The limit is in UTF-8 bytes, not characters. Lines go from the end, which is the oldest
    // since both callers sort newest first; a single line over 65535 bytes leaves an empty text.
    while (utf8.size() > 0xFFFF && !kept.isEmpty()) {
        kept.removeLast();
        utf8 = kept.join(u'\n').toUtf8();
    }
    QByteArray text;
    // High byte first: 300 bytes of text are written as 1 and 44.
    text.append(char(utf8.size() >> 8)).append(char(utf8.size() & 0xFF)).append(utf8);
    // qCompress puts the size in front of a zlib stream; the page is the stream alone.
    return Value(qCompress(text).mid(4));
}

void SideApps::readFixtures(const QString& dir)
{
    const QDir root(dir);
    const QDir previews(root.filePath(QStringLiteral("previews")));
    // The file name without its last suffix is the user id the picture is stored under. Files that
    // cannot be opened are skipped.
    for (const QFileInfo& fi : previews.entryInfoList(QDir::Files)) {
        QFile f(fi.filePath());
        if (f.open(QIODevice::ReadOnly))
            m_previews.insert(fi.completeBaseName(), f.readAll());
    }
    QFile logs(root.filePath(QStringLiteral("logs.json")));
    // Without logs.json there are simply no logs; the previews are read first so that this return
    // does not lose them.
    if (!logs.open(QIODevice::ReadOnly))
        return;
    const QJsonObject all = QJsonDocument::fromJson(logs.readAll()).object();
    for (auto it = all.begin(); it != all.end(); ++it) {
        std::vector<LogLine> lines;
        for (const QJsonValue& v : it.value().toArray()) {
            const QJsonObject o = v.toObject();
            // A missing time reads as 0, which sorts the line behind those with later times.
            lines.push_back({o.value(QStringLiteral("time")).toDouble(),
                             o.value(QStringLiteral("line")).toString()});
        }
        m_logs.insert(it.key(), std::move(lines));
    }
}

} // namespace zb::standin
