/*
 * Answers the web pages, the invite call and the push poll over HTTP, steered by a script.
 * applyScript stores the invite mode, the pay delay and the push records, and handle reads them on
 * later requests. In "page" mode the invite answer leads to /fine/pay, whose link or timed refresh
 * leads to /payments/pay, which redirects to the success page. The authority has to be set before
 * an invite is answered, since it goes into the addresses on this host. A request that handle
 * turns down with false has been neither answered nor logged, so another handler can take it.
 */
#include "platform/WebHost.h"

#include <QJsonDocument>

namespace zb::standin {

namespace {
// Used both as the redirect target and as the prefix that handle matches, so the two stay in step.
const QString kSuccess = QStringLiteral("/payments/payment_confirm/success");

// The three texts go into the page unescaped, as markup. The head text lands before the title and
// stays empty unless a page needs an extra tag such as a refresh.
HttpResponse html(const QString& title, const QString& body, const QString& head = {})
{
    const QString page =
        QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width\">") +
        head + QStringLiteral("<title>") + title +
        QStringLiteral("</title><style>body{font-family:sans-serif;margin:24px;"
                       "background:#fff3e0}h1{color:#c62828}</style></head><body>") +
        body + QStringLiteral("</body></html>");
    return {200, "text/html; charset=utf-8", page.toUtf8()};
}
} // namespace

WebHost::WebHost(std::function<bool(const QString&)> knownSession, QObject* parent)
    : QObject(parent), m_knownSession(std::move(knownSession))
{
}

// All checks come before the first assignment, so an error leaves the members and the script as
// they were. A key missing from the script leaves its stored value alone.
QString WebHost::applyScript(QJsonObject& script)
{
    const QJsonValue invite = script.value(QStringLiteral("invite"));
    const QJsonValue delay = script.value(QStringLiteral("payDelayMs"));
    const QJsonValue pushes = script.value(QStringLiteral("pushes"));
    static const QStringList modes{QStringLiteral("page"),      QStringLiteral("tolvane"),
                                   QStringLiteral("otherHost"), QStringLiteral("empty"),
                                   QStringLiteral("malformed"), QStringLiteral("fail"),
                                   QStringLiteral("loop")};
    // A value that is not a string converts to an empty one, which is not among the modes, so it
    // is turned down too.
    if (!invite.isUndefined() && !modes.contains(invite.toString()))
        return QStringLiteral("invite: unknown mode");
    if (!delay.isUndefined() && (!delay.isDouble() || delay.toDouble() < 0))
        return QStringLiteral("payDelayMs: a number of ms");
    if (!pushes.isUndefined() && !pushes.isArray())
        return QStringLiteral("pushes: an array of records");
    if (!invite.isUndefined())
        m_invite = invite.toString();
    if (!delay.isUndefined())
        m_payDelayMs = delay.toInt();
    // Without the key this converts to an empty array and the loop does nothing. New records join
    // those still waiting from earlier scripts.
    for (const QJsonValue& record : pushes.toArray())
        m_pushes.append(record);
    script.remove(QStringLiteral("invite"));
    script.remove(QStringLiteral("payDelayMs"));
    script.remove(QStringLiteral("pushes"));
    return {};
}

bool WebHost::handle(const HttpRequest& request, const std::shared_ptr<HttpReply>& reply)
{
    // The path excludes the query, so "/fine/pay?t=1" and the "?order=1" of the success redirect
    // still match below.
    const QString path = request.url.path();
    QJsonObject entry{{QStringLiteral("event"), QStringLiteral("request")},
                      {QStringLiteral("service"), QStringLiteral("web")},
                      {QStringLiteral("method"), QString::fromLatin1(request.method)},
                      {QStringLiteral("path"), path}};
    if (path == u"/api" && request.method == "POST") {
        // A body that is not a JSON object gives an empty one here, so its method matches nothing
        // and the request is left to others.
        const QJsonObject call = QJsonDocument::fromJson(request.body).object();
        if (m_invite.isEmpty() ||
            call.value(QStringLiteral("method")).toString() != u"getInviteUri")
            return false;
        answerInvite(call, reply, entry);
        return true;
    }
    if (request.method != "GET")
        return false;
    if (path == u"/push/pending") {
        // Each record is handed out once; the empty polls every second stay out of the log.
        entry.insert(QStringLiteral("count"), m_pushes.size());
        if (!m_pushes.isEmpty())
            emit requestSeen(entry);
        // The exchange empties the queue while the old records are being serialized; with nothing
        // waiting the poll gets an empty array.
        reply->send({200, "application/json",
                     QJsonDocument(std::exchange(m_pushes, {})).toJson(QJsonDocument::Compact)});
        return true;
    }
    // The first form matches under any leading path. With a delay of 1500 ms the refresh tag reads
    // "1.5;url=/payments/pay", as the tag counts in seconds.
    if (path.endsWith(u"/finepage/lumo") || path == u"/fine/pay") {
        emit requestSeen(entry);
        // Goes on to the payment by itself, as a user paying would.
        const QString head =
            m_payDelayMs > 0
                ? QStringLiteral("<meta http-equiv=\"refresh\" content=\"%1;url=/payments/pay\">")
                      .arg(double(m_payDelayMs) / 1000.0)
                : QString();
        reply->send(html(QStringLiteral("Penalty"),
                         QStringLiteral("<h1>Account restricted</h1><p>A moderator fined this "
                                        "account. Pay the fine to go on.</p><p><a "
                                        "href=\"/payments/pay\">Pay the fine</a></p>"),
                         head));
        return true;
    }
    if (path == u"/payments/pay") {
        emit requestSeen(entry);
        reply->sendRedirect((kSuccess + QStringLiteral("?order=1")).toUtf8());
        return true;
    }
    if (path == u"/payments/loop") {
        // Each round of the loop is logged, so the log shows how often a client followed it.
        emit requestSeen(entry);
        reply->sendRedirect("/payments/loop");
        return true;
    }
    if (path.startsWith(kSuccess)) {
        emit requestSeen(entry);
        reply->send(html(QStringLiteral("Paid"), QStringLiteral("<h1>Thank you</h1>")));
        return true;
    }
    return false;
}

void WebHost::answerInvite(const QJsonObject& call, const std::shared_ptr<HttpReply>& reply,
                           QJsonObject& entry)
{
    const QJsonObject params = call.value(QStringLiteral("params")).toObject();
    const QString token = params.value(QStringLiteral("access_token")).toString();
    // Without a callback every session counts as unknown; calling an empty std::function would
    // throw.
    const bool known = m_knownSession && m_knownSession(token);
    entry.insert(QStringLiteral("rpc"), QStringLiteral("getInviteUri"));
    entry.insert(QStringLiteral("app"), params.value(QStringLiteral("app")));
    entry.insert(QStringLiteral("knownSession"), known);
    // Emitted before the mode is looked at, so the calls answered with a failure are logged as
    // well.
    emit requestSeen(entry);
    if (m_invite == u"fail") {
        reply->send({503, "text/plain", "unavailable\n"});
        return;
    }
    if (m_invite == u"malformed") {
        // The JSON breaks off after the key, so the client's parser fails although the status is
        // 200.
        reply->send({200, "application/json", "{\"result\": "});
        return;
    }
    // JSON-RPC pairs an answer with its call by the id, so the caller's own value goes back
    // unchanged.
    QJsonObject body{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                     {QStringLiteral("id"), call.value(QStringLiteral("id"))}};
    // An unknown session gets the empty result in every mode that reaches this point; "fail" and
    // "malformed" were answered above whatever the session.
    if (!known || m_invite == u"empty") {
        body.insert(QStringLiteral("result"), QString());
    } else if (m_invite == u"tolvane") {
        body.insert(QStringLiteral("result"), QString(QStringLiteral("https://") + m_authority +
                                                      QStringLiteral("/?linkToTolvane=1")));
    } else if (m_invite == u"loop") {
        body.insert(QStringLiteral("result"), QString(QStringLiteral("https://") + m_authority +
                                                      QStringLiteral("/payments/loop")));
    } else if (m_invite == u"otherHost") {
        // The .invalid domain is reserved and never resolves, so this address points away from
        // this host without reaching a real one.
        body.insert(QStringLiteral("result"), QStringLiteral("https://pay.invalid/fine/pay"));
    } else {
        body.insert(QStringLiteral("result"), QString(QStringLiteral("https://") + m_authority +
                                                      QStringLiteral("/fine/pay?t=1")));
    }
    reply->send({200, "application/json", QJsonDocument(body).toJson(QJsonDocument::Compact)});
}

} // namespace zb::standin
