#pragma once

#include "launcher/accounts/Trade.h"

#include <deque>

#include <QUrlQuery>

namespace zb::test {

// Holds every sign-in request until the test answers it. A new trade abandons the one in
// flight, as the real channel does.
class FakeAccountsHttp final : public launcher::accounts::AccountsHttp {
public:
    struct Call {
        QUrl url;
        QByteArray form;
        launcher::accounts::HttpDone done;
    };

    void trade(const QUrl& url, launcher::accounts::HttpDone done) override
    {
        if (pendingTrade)
            ++abandoned;
        trades.push_back(url);
        pendingTrade = Call{url, {}, std::move(done)};
    }
    void postForm(const QUrl& url, const QByteArray& form,
                  launcher::accounts::HttpDone done) override
    {
        posts.push_back({url, form, std::move(done)});
    }

    bool answerTrade(bool ok, const QByteArray& body)
    {
        if (!pendingTrade)
            return false;
        Call c = std::move(*pendingTrade);
        pendingTrade.reset();
        c.done({ok, body});
        return true;
    }
    bool failTrade() { return answerTrade(false, {}); }
    bool answerPost(bool ok)
    {
        if (posts.empty())
            return false;
        Call c = std::move(posts.front());
        posts.pop_front();
        c.done({ok, QByteArrayLiteral("{\"result\":\"ok\"}")});
        return true;
    }

    // The network code and one query value of the n-th trade sent.
    QString network(int n) const { return launcher::accounts::tradeNetwork(trades.at(n)); }
    QString param(int n, const QString& name) const
    {
        return QUrlQuery(trades.at(n)).queryItemValue(name, QUrl::FullyDecoded);
    }

    QList<QUrl> trades;
    std::optional<Call> pendingTrade;
    std::deque<Call> posts;
    int abandoned = 0;
};

} // namespace zb::test
