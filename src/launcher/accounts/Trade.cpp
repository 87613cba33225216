#include "launcher/accounts/Trade.h"

#include "launcher/ParamsReply.h"
#include "platform/net/Http.h"

#include <memory>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QPointer>

namespace zb::launcher::accounts {

namespace {
void add(QByteArray& query, const char* name, const QByteArray& value)
{
    if (!query.isEmpty())
        query += '&';
    query += name;
    query += '=';
    query += value;
}

void addEncoded(QByteArray& query, const char* name, const QString& value)
{
    if (!value.isEmpty())
        add(query, name, QUrl::toPercentEncoding(value));
}
} // namespace

QUrl tradeUrl(const QUrl& platform, const QString& network, const TradeQuery& q)
{
    QByteArray query;
    add(query, "client_id", "lumo");
    add(query, "v", q.versionLabel.toUtf8());
    add(query, "mode", "gp");
    add(query, "response_type", "session");
    add(query, "redirect_uri", "urn:x-qlr:json");
    add(query, "locale", q.locale.toUtf8());
    addEncoded(query, "access_token", q.accessToken);
    addEncoded(query, "email", q.email);
    addEncoded(query, "apid", q.apid);
    addEncoded(query, "device_id", q.deviceId);
    addEncoded(query, "referrer", q.referrer);
    QByteArray address = platform.toEncoded(QUrl::StripTrailingSlash) + "/oauth/" +
                         QUrl::toPercentEncoding(network) + '?' + query;
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

QString tradeNetwork(const QUrl& url)
{
    const QString path = url.path();
    const qsizetype at = path.indexOf(QStringLiteral("/oauth/"));
    return at < 0 ? QString() : path.mid(at + 7, 2);
}

TradeReply parseTradeReply(const QByteArray& body)
{
    TradeReply r;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return r;
    r.kind = TradeReply::Kind::Neither;
    const QJsonObject result = doc.object().value(QStringLiteral("result")).toObject();
    const QJsonValue session = result.value(QStringLiteral("session_id"));
    const QJsonValue redirect = result.value(QStringLiteral("redirect_uri"));
    if (session.isString() && !session.toString().isEmpty()) {
        r.kind = TradeReply::Kind::Session;
        r.sessionId = session.toString();
        const QJsonValue user = result.value(QStringLiteral("userid"));
        r.userId = user.isDouble() ? revisionText(user) : user.toString();
    } else if (redirect.isString() && !redirect.toString().isEmpty()) {
        r.kind = TradeReply::Kind::Redirect;
        r.redirectUri = redirect.toString();
    }
    return r;
}

QByteArray apidForm(const QString& apid, const QString& sessionId)
{
    return "apid=" + QUrl::toPercentEncoding(apid) +
           "&app=lumo&session_id=" + QUrl::toPercentEncoding(sessionId);
}

struct NetAccountsHttp::Private {
    QPointer<QNetworkReply> trade;
};

NetAccountsHttp::NetAccountsHttp() : d(std::make_unique<Private>()) {}

namespace {
// Drops a reply whose answer nobody wants any more.
void abandon(QNetworkReply* reply)
{
    reply->disconnect();
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    reply->abort();
}
} // namespace

NetAccountsHttp::~NetAccountsHttp()
{
    if (d->trade)
        abandon(d->trade);
}

namespace {
void whenFinished(QNetworkReply* reply, HttpDone done)
{
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done)] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        HttpAnswer a;
        a.ok = reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299;
        if (a.ok)
            a.body = reply->readAll();
        done(a);
    });
}
} // namespace

void NetAccountsHttp::trade(const QUrl& url, HttpDone done)
{
    if (d->trade)
        abandon(d->trade);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = net::send(request, "GET");
    d->trade = reply;
    whenFinished(reply, std::move(done));
}

void NetAccountsHttp::postForm(const QUrl& url, const QByteArray& form, HttpDone done)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    whenFinished(net::send(request, "POST", form), std::move(done));
}

} // namespace zb::launcher::accounts
