/*
 * Takes payout forms and decides once per idempotency key. answer() looks the key up first and
 * hands an unseen one to check(), which tests media type, session, wallet, balance and sum in that
 * order and only then records the payout. The outcome is kept under the key, refusals included, so
 * a client that was refused needs a new key to be judged again.
 */
#include "PayoutDesk.h"

#include <cmath>

#include <QRegularExpression>
#include <QUrlQuery>

namespace zb::standin {

namespace {
HttpResponse refusal(int status, const char* code)
{
    return {status, "application/json",
            QByteArray("{\"error\":{\"code\":\"") + code + QByteArray("\"}}")};
}

// The balance as either kind writes it: two decimals, or the shortest form.
bool sameSum(const QString& sum, double balance)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{1,12}(\\.[0-9]{1,2})?$"));
    if (!form.match(sum).hasMatch())
        return false;
    const qint64 minor = std::llround(sum.toDouble() * 100);
    // Both sides are compared in whole hundredths. The balance is cut, not rounded, so 123.456
    // wants 123.45; the 1e-6 keeps a product such as 28.999999999999996 (0.29 * 100) from falling
    // to 28.
    return minor == std::llround(std::floor(balance * 100 + 1e-6));
}
} // namespace

bool PayoutDesk::handles(const HttpRequest& request)
{
    return request.url.path() == u"/payouts/";
}

HttpResponse PayoutDesk::answer(const HttpRequest& request)
{
    if (request.method != "POST")
        return refusal(405, "method");
    const QUrlQuery form(QString::fromUtf8(request.body));
    const QString key = form.queryItemValue(QStringLiteral("idempotency_key"), QUrl::FullyDecoded);
    if (key.isEmpty())
        return refusal(400, "no_idempotency_key");
    if (const auto seen = m_byKey.constFind(key); seen != m_byKey.constEnd())
        return *seen;
    const HttpResponse outcome = check(request);
    m_byKey.insert(key, outcome);
    return outcome;
}

HttpResponse PayoutDesk::check(const HttpRequest& request)
{
    if (!request.headers.value("content-type").startsWith("application/x-www-form-urlencoded"))
        return refusal(415, "not_a_form");
    const QUrlQuery form(QString::fromUtf8(request.body));
    const auto field = [&form](const char* name) {
        return form.queryItemValue(QString::fromLatin1(name), QUrl::FullyDecoded);
    };
    const QString session = field("session_id"), wallet = field("wallet"), sum = field("sum");
    if (session.isEmpty() || !m_hooks.knowsSession || !m_hooks.knowsSession(session))
        return refusal(401, "session");
    static const QRegularExpression email(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s.]+$"));
    static const QRegularExpression digits(QStringLiteral("^[0-9]{11,20}$"));
    if (!email.match(wallet).hasMatch() && !digits.match(wallet).hasMatch())
        return refusal(422, "wallet");
    const std::optional<double> balance = m_hooks.balance ? m_hooks.balance() : std::nullopt;
    // One payout takes the whole balance, so once m_balanceGone is set a new key that gets this
    // far ends in 409, whatever the hook still reports.
    if (m_balanceGone || !balance || *balance < 100)
        return refusal(409, "balance");
    if (!sameSum(sum, *balance))
        return refusal(422, "sum");
    m_paid.append({session, wallet, sum});
    m_balanceGone = true;
    return {200, "text/plain", "ok"};
}

} // namespace zb::standin
