#pragma once

#include <functional>

#include <QByteArray>
#include <QString>
#include <QUrl>

// The sign-in endpoint's request and reply, apart from any transport.
namespace zb::launcher::accounts {

struct TradeQuery {
    QString versionLabel;
    QString locale;
    QString accessToken;
    QString email;
    QString apid;
    QString deviceId;
    QString referrer;
};

// GET <platform>/oauth/<network> with the parameters in the endpoint's order; outside
// values are percent-encoded, the fixed ones go as they are.
QUrl tradeUrl(const QUrl& platform, const QString& network, const TradeQuery& query);

// The network code of a trade address: the two characters after "/oauth/".
QString tradeNetwork(const QUrl& url);

struct TradeReply {
    enum class Kind { Unparsable, Session, Redirect, Neither };
    Kind kind = Kind::Unparsable;
    QString sessionId;
    QString userId;
    QString redirectUri;
};
TradeReply parseTradeReply(const QByteArray& body);

// The form of the push-id post.
QByteArray apidForm(const QString& apid, const QString& sessionId);

struct HttpAnswer {
    bool ok = false; // a complete 2xx reply
    QByteArray body;
};
using HttpDone = std::function<void(const HttpAnswer&)>;

// The sign-in's two request channels.
class AccountsHttp {
public:
    virtual ~AccountsHttp() = default;
    // A new trade abandons the one in flight: its callback never runs.
    virtual void trade(const QUrl& url, HttpDone done) = 0;
    virtual void postForm(const QUrl& url, const QByteArray& form, HttpDone done) = 0;
};

// Through the thread's shared HTTP client, with the deployment's TLS trust.
class NetAccountsHttp final : public AccountsHttp {
public:
    NetAccountsHttp();
    ~NetAccountsHttp() override;
    void trade(const QUrl& url, HttpDone done) override;
    void postForm(const QUrl& url, const QByteArray& form, HttpDone done) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zb::launcher::accounts
