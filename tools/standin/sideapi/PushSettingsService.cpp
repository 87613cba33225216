/*
 * Keeps each session's push choices in memory and serves them for reading and writing. handle()
 * claims a request by its path, starts a log entry and passes it to answer(), which adds to the
 * entry as it learns more. Both verbs take their fields through the same strict parser and then
 * test the session; a write also goes through checkSettings(), and m_choices changes only when
 * that finds nothing wrong. The session enters the log only as a fingerprint.
 */
#include "sideapi/PushSettingsService.h"

#include <optional>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QUrlQuery>

namespace zb::standin {

namespace {

const QStringList& members()
{
    static const QStringList m{QStringLiteral("goLive"), QStringLiteral("privateMsg"),
                               QStringLiteral("privateMsgFriend"), QStringLiteral("friendBan")};
    return m;
}

// Keeps the first 16 hex digits, 8 bytes of the hash. The same value gives the same text each
// time, so log lines of one session can be matched without showing it.
QString fingerprint(const QString& value)
{
    return QStringLiteral("sha256:") +
           QString::fromLatin1(QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256)
                                   .toHex()
                                   .left(16));
}

// The message goes to the client and into the log entry, so a refusal made here needs no second
// step to be logged.
HttpResponse refuse(int status, const char* code, const QString& message, QJsonObject& entry)
{
    entry.insert(QStringLiteral("error"), message);
    const QJsonObject body{
        {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), QLatin1String(code)},
                                              {QStringLiteral("message"), message}}}};
    return {status, "application/json", QJsonDocument(body).toJson(QJsonDocument::Compact)};
}

// Each wanted field exactly once and no other; values percent-decoded ('+' is a space).
std::optional<QHash<QString, QString>> fields(const QString& encoded, const QStringList& wanted,
                                              QString* why)
{
    QHash<QString, QString> out;
    QString plus = encoded;
    // QUrlQuery leaves '+' as it is, so it is turned into an escape before parsing. Doing it after
    // decoding would also change a real plus sent as %2B: "a%2Bb+c" has to become "a+b c".
    plus.replace(u'+', QStringLiteral("%20"));
    const QUrlQuery query(plus);
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!wanted.contains(name) || out.contains(name)) {
            *why = QStringLiteral("unexpected or repeated field ") + name;
            return std::nullopt;
        }
        out.insert(name, value);
    }
    for (const QString& name : wanted) {
        if (!out.contains(name)) {
            *why = QStringLiteral("missing field ") + name;
            return std::nullopt;
        }
    }
    return out;
}

} // namespace

// The callback is called without a test for an empty std::function, so it has to hold a callable.
PushSettingsService::PushSettingsService(std::function<bool(const QString&)> knowsSession,
                                         QObject* parent)
    : QObject(parent), m_knowsSession(std::move(knowsSession))
{
}

QString PushSettingsService::checkSettings(const QByteArray& settings, QJsonObject* choices)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(settings, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return QStringLiteral("settings is not a JSON object");
    // QJsonObject sorts its keys: the order is read from the text itself.
    qsizetype at = 0;
    // Each search starts where the last name was found, so a name that stands earlier in the text
    // is not seen. With "privateMsg" ahead of "goLive", goLive is found and the search for
    // privateMsg then fails. The closing quote and colon are part of the pattern, which keeps
    // "privateMsg" from matching "privateMsgFriend" and allows no space before the colon.
    for (const QString& name : members()) {
        const QByteArray member = QByteArray("\"") + name.toLatin1() + "\":";
        const qsizetype found = settings.indexOf(member, at);
        if (found < 0)
            return QStringLiteral("settings members out of order at ") + name;
        at = found;
    }
    const QJsonObject object = doc.object();
    if (object.size() != members().size())
        return QStringLiteral("settings has other members");
    for (const QString& name : members()) {
        if (!object.value(name).isBool())
            return name + QStringLiteral(" is not a Boolean");
    }
    if (!object.value(QStringLiteral("privateMsgFriend")).toBool())
        return QStringLiteral("privateMsgFriend must be true");
    // privateMsgFriend is left out because it can only be true here; a read therefore answers
    // three members, not four. A null `choices` asks for the check alone.
    if (choices) {
        *choices = {};
        for (const char* name : {"goLive", "privateMsg", "friendBan"})
            choices->insert(QLatin1String(name), object.value(QLatin1String(name)));
    }
    return {};
}

bool PushSettingsService::handle(const HttpRequest& request,
                                 const std::shared_ptr<HttpReply>& reply)
{
    if (request.url.path() != u"/push/settings")
        return false;
    QJsonObject entry{{QStringLiteral("event"), QStringLiteral("request")},
                      {QStringLiteral("service"), QStringLiteral("pushSettings")},
                      {QStringLiteral("method"), QString::fromLatin1(request.method)},
                      {QStringLiteral("path"), request.url.path()}};
    const HttpResponse response = answer(request, entry);
    entry.insert(QStringLiteral("status"), response.status);
    // The entry is emitted before the reply is sent, so a directly connected log has the line by
    // the time the client has its answer.
    emit requestSeen(entry);
    reply->send(response);
    return true;
}

HttpResponse PushSettingsService::answer(const HttpRequest& request, QJsonObject& entry)
{
    QString why;
    if (request.method == "GET") {
        const auto query =
            fields(request.url.query(QUrl::FullyEncoded), {QStringLiteral("sid")}, &why);
        if (!query)
            return refuse(400, "bad_query", why, entry);
        const QString sid = query->value(QStringLiteral("sid"));
        // Logged before the session test, so a refused session can be traced too.
        entry.insert(QStringLiteral("sid"), fingerprint(sid));
        if (!m_knowsSession(sid))
            return refuse(403, "unknown_session", QStringLiteral("unknown session"), entry);
        // The defaults are only returned, not stored: m_choices holds just the sessions that have
        // saved something.
        const QJsonObject choices =
            m_choices.value(sid, QJsonObject{{QStringLiteral("goLive"), true},
                                             {QStringLiteral("privateMsg"), true},
                                             {QStringLiteral("friendBan"), true}});
        return {200, "application/json", QJsonDocument(choices).toJson(QJsonDocument::Compact)};
    }
    if (request.method != "POST")
        return refuse(405, "bad_method", QStringLiteral("GET or POST only"), entry);
    if (!request.headers.value("content-type").startsWith("application/x-www-form-urlencoded"))
        return refuse(400, "bad_body", QStringLiteral("the body is not a form"), entry);
    const auto form = fields(QString::fromLatin1(request.body),
                             {QStringLiteral("sid"), QStringLiteral("settings")}, &why);
    if (!form)
        return refuse(400, "bad_form", why, entry);
    const QString sid = form->value(QStringLiteral("sid"));
    entry.insert(QStringLiteral("sid"), fingerprint(sid));
    if (!m_knowsSession(sid))
        return refuse(403, "unknown_session", QStringLiteral("unknown session"), entry);
    const QString settings = form->value(QStringLiteral("settings"));
    entry.insert(QStringLiteral("settings"), settings);
    QJsonObject choices;
    why = checkSettings(settings.toUtf8(), &choices);
    if (!why.isEmpty())
        return refuse(400, "bad_settings", why, entry);
    m_choices.insert(sid, choices);
    return {200, "application/json", R"({"result":"ok"})"};
}

} // namespace zb::standin
