/*
 * Plays the sign-in side of the platform: it trades an OAuth-style query for a session and accepts
 * push ids for sessions it has issued. handle() claims the matching requests, puts their fields
 * into the caller's log entry through loggedValue(), and passes them on to be answered. A sign-in
 * query must first pass checkQuery(), then the scripted mode may replace the normal answer, and
 * only then is the token examined. Issued sessions go into m_sessions, which is what a later
 * push-id post is checked against, so a client must sign in before it posts.
 */
#include "platform/SignInService.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>

namespace zb::standin {

namespace {
HttpResponse json(const QJsonObject& o, int status = 200)
{
    return {status, "application/json", QJsonDocument(o).toJson(QJsonDocument::Compact)};
}

QJsonObject error(const QString& code, const QString& message)
{
    return {{QStringLiteral("error"),
             QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}}};
}

// Keeps the value both as sent and decoded: checkQuery() judges the encoding from raw, while
// logging and token lookup use value.
struct Item {
    QString name;
    QByteArray raw;
    QString value;
};

// Splits before decoding, so an encoded & or = stays inside its value. "a=1&b&&c=x%3Dy" gives a
// with "1", b with an empty value and c with "x=y"; the empty part is skipped. Order and repeats
// are kept, and a plus sign is not turned into a space.
QList<Item> split(const QByteArray& encoded)
{
    QList<Item> items;
    for (const QByteArray& part : encoded.split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        const QByteArray name = eq < 0 ? part : part.left(eq);
        const QByteArray raw = eq < 0 ? QByteArray() : part.mid(eq + 1);
        items.push_back({QString::fromUtf8(QByteArray::fromPercentEncoding(name)), raw,
                         QString::fromUtf8(QByteArray::fromPercentEncoding(raw))});
    }
    return items;
}

QString newSession()
{
    // The buffer can start uninitialized because four 32-bit words fill all 16 bytes. The result
    // is 32 hex digits.
    QByteArray bytes(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    return QString::fromLatin1(bytes.toHex());
}
} // namespace

// Tokens, ids, e-mail addresses and sessions reach the request log only as a fingerprint
// (the first 16 hex digits of their SHA-256), so tests can still tell what crossed the wire.
QString loggedValue(const QString& name, const QString& value)
{
    // Names are matched exactly, and values under other names are returned unchanged. The platform
    // service uses the same list for its JSON params, so a name added here affects both logs.
    static const QSet<QString> secret{QStringLiteral("access_token"), QStringLiteral("email"),
                                      QStringLiteral("apid"), QStringLiteral("device_id"),
                                      QStringLiteral("session_id")};
    if (!secret.contains(name))
        return value;
    return QStringLiteral("sha256:") +
           QString::fromLatin1(QCryptographicHash::hash(value.toUtf8(), QCryptographicHash::Sha256)
                                   .toHex()
                                   .left(16));
}

SignInService::SignInService(const QJsonObject& script, ModeTaker takeMode, QObject* parent)
    : QObject(parent), m_script(script), m_takeMode(std::move(takeMode))
{
}

// Returns an empty string when the query is accepted, otherwise the reason for refusal. The fixed
// parameters must come first, in exactly the table's order; after them any subset of the optional
// ones may follow, in their own order.
QString SignInService::checkQuery(const QByteArray& encodedQuery)
{
    struct Fixed {
        const char* name;
        const char* value; // nullptr: any non-empty value
    };
    static const Fixed fixed[] = {{"client_id", "lumo"},
                                  {"v", nullptr},
                                  {"mode", "gp"},
                                  {"response_type", "session"},
                                  {"redirect_uri", "urn:x-qlr:json"},
                                  {"locale", nullptr}};
    static const char* const optional[] = {"access_token", "email", "apid", "device_id",
                                           "referrer"};
    static const QRegularExpression encoded(QStringLiteral("^([A-Za-z0-9._~-]|%[0-9A-Fa-f]{2})+$"));
    const QList<Item> items = split(encodedQuery);
    int i = 0;
    for (const Fixed& f : fixed) {
        // Also catches a query that ends too early. Positions are reported from 1, so a query
        // starting with v gives "expected client_id at position 1".
        if (i >= items.size() || items.at(i).name != QLatin1StringView(f.name))
            return QStringLiteral("expected %1 at position %2")
                .arg(QLatin1StringView(f.name))
                .arg(i + 1);
        // Compares the undecoded bytes, so "urn%3Ax-qlr%3Ajson" is not accepted for redirect_uri.
        if (f.value ? items.at(i).raw != f.value : items.at(i).raw.isEmpty())
            return QStringLiteral("unexpected value of %1").arg(QLatin1StringView(f.name));
        ++i;
    }
    // next is the first optional name still allowed. After email (index 1) it is 2, so a second
    // email or a late access_token is searched for from index 2, runs off the end and is refused,
    // while device_id (index 3) is still found.
    int next = 0;
    for (; i < items.size(); ++i) {
        int at = next;
        while (at < int(std::size(optional)) && items.at(i).name != QLatin1StringView(optional[at]))
            ++at;
        if (at == int(std::size(optional)))
            return QStringLiteral("%1 is unknown, repeated or out of order").arg(items.at(i).name);
        // The pattern needs at least one character and admits only unreserved ones or full
        // escapes, so a bare @ or + must arrive as %40 or %2B.
        if (!encoded.match(QString::fromLatin1(items.at(i).raw)).hasMatch())
            return QStringLiteral("%1 is empty or not percent-encoded").arg(items.at(i).name);
        next = at + 1;
    }
    return {};
}

// Returns true once it has taken charge of the reply. On false, neither reply nor logEntry has
// been touched, and the caller can route the request elsewhere.
bool SignInService::handle(const HttpRequest& request, const std::shared_ptr<HttpReply>& reply,
                           QJsonObject& logEntry)
{
    static const QRegularExpression oauthPath(QStringLiteral("^/oauth/([a-z]{2})$"));
    const QString path = request.url.path();
    if (request.method == "GET") {
        const auto m = oauthPath.match(path);
        if (!m.hasMatch())
            return false;
        // Pairs in an array keep the order and any repeats, which a JSON object would lose; the
        // form below is an object, so there the last of a repeated name wins.
        QJsonArray query;
        for (const Item& item : split(request.url.query(QUrl::FullyEncoded).toUtf8()))
            query.append(QJsonArray{item.name, loggedValue(item.name, item.value)});
        logEntry.insert(QStringLiteral("query"), query);
        answerOauth(m.captured(1), request, reply);
        return true;
    }
    if (request.method == "POST" && path == u"/push/save_apid_by_sid") {
        QJsonObject form;
        for (const Item& item : split(request.body))
            form.insert(item.name, loggedValue(item.name, item.value));
        logEntry.insert(QStringLiteral("form"), form);
        answerPushSave(request, reply);
        return true;
    }
    return false;
}

void SignInService::answerOauth(const QString& network, const HttpRequest& request,
                                const std::shared_ptr<HttpReply>& reply)
{
    const QByteArray encodedQuery = request.url.query(QUrl::FullyEncoded).toUtf8();
    // Checked before the mode is taken, so a refused query does not use up "oauthTimes".
    const QString why = checkQuery(encodedQuery);
    if (!why.isEmpty()) {
        reply->send(json(error(QStringLiteral("bad_query"), why), 400));
        return;
    }
    const QString mode = m_takeMode("oauth", "oauthTimes");
    if (mode == u"fail")
        return reply->send({503, "text/plain", "unavailable\n"});
    if (mode == u"drop")
        return reply->abort();
    if (mode == u"malformed")
        return reply->send({200, "application/json", "{\"result\": {\"session_id\": "});
    // Scripted and token errors go out with status 200 and an error member; only a malformed query
    // gets 400.
    if (mode == u"error")
        return reply->send(
            json(error(QStringLiteral("scripted"), QStringLiteral("scripted error"))));
    if (mode == u"neither")
        return reply->send(json({{QStringLiteral("result"), QJsonObject{}}}));
    if (mode == u"redirect") {
        const QString page =
            QStringLiteral("https://") + m_authority + QStringLiteral("/oauth/confirm");
        return reply->send(json(
            {{QStringLiteral("result"), QJsonObject{{QStringLiteral("redirect_uri"), page}}}}));
    }

    QString token, deviceId;
    for (const Item& item : split(encodedQuery)) {
        if (item.name == u"access_token")
            token = item.value;
        else if (item.name == u"device_id")
            deviceId = item.value;
    }
    QString session;
    QJsonValue userId;
    // A guest has no scripted token: the device id serves as the token, and the two must be equal
    // and not empty.
    if (network == u"gu") {
        if (token.isEmpty() || token != deviceId)
            return reply->send(json(error(QStringLiteral("invalid_token"),
                                          QStringLiteral("a guest signs in by its device id"))));
        // A returning device gets its earlier session back, whereas other networks get a new
        // session on every trade.
        session = m_guestSessions.value(deviceId);
        if (session.isEmpty())
            m_guestSessions.insert(deviceId, session = QStringLiteral("gu-") + newSession());
        // The first three digest bytes become a number from 0 to 16777215, so a device keeps the
        // same user id. A digest starting 01 02 03 gives 66051.
        userId = qint64(QCryptographicHash::hash(deviceId.toUtf8(), QCryptographicHash::Sha256)
                            .left(3)
                            .toHex()
                            .toLongLong(nullptr, 16));
    } else {
        // "tokens" maps network to token to user id, as in {"ab": {"t1": 42}}. A network that
        // isn't listed yields an empty object, so its tokens count as unknown.
        const QJsonObject known =
            m_script.value(QStringLiteral("tokens")).toObject().value(network).toObject();
        if (token.isEmpty() || !known.contains(token))
            return reply->send(
                json(error(QStringLiteral("invalid_token"), QStringLiteral("unknown token"))));
        session = network + u'-' + newSession();
        userId = known.value(token);
    }
    // Recorded before the reply leaves, so the client can post its push id with this session at
    // once.
    m_sessions.insert(session);
    // Listeners get the user id as text, while the reply keeps its JSON type: a scripted 42 is
    // emitted as "42" and sent as the number 42.
    emit sessionIssued(session, network,
                       userId.isString() ? userId.toString() : QString::number(userId.toInteger()));
    reply->send(
        json({{QStringLiteral("result"), QJsonObject{{QStringLiteral("session_id"), session},
                                                     {QStringLiteral("userid"), userId}}}}));
}

void SignInService::answerPushSave(const HttpRequest& request,
                                   const std::shared_ptr<HttpReply>& reply)
{
    // Read straight from the script rather than through m_takeMode, so this failure has no
    // countdown and lasts until the script changes.
    if (m_script.value(QStringLiteral("pushSave")).toString() == u"fail")
        return reply->send({503, "text/plain", "unavailable\n"});
    const QUrlQuery form(QString::fromUtf8(request.body));
    const QString apid = form.queryItemValue(QStringLiteral("apid"), QUrl::FullyDecoded);
    const QString app = form.queryItemValue(QStringLiteral("app"), QUrl::FullyDecoded);
    const QString session = form.queryItemValue(QStringLiteral("session_id"), QUrl::FullyDecoded);
    // The fields are checked before the session, so a post wrong in both respects gets 400, not
    // 403.
    if (apid.isEmpty() || app != u"lumo")
        return reply->send(json(
            error(QStringLiteral("bad_request"), QStringLiteral("apid and app=lumo wanted")), 400));
    if (!m_sessions.contains(session))
        return reply->send(
            json(error(QStringLiteral("bad_session"), QStringLiteral("unknown session")), 403));
    reply->send(json({{QStringLiteral("result"), QStringLiteral("ok")}}));
}

} // namespace zb::standin
