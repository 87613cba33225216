#pragma once

#include "http/HttpsServer.h"

#include <functional>
#include <optional>

#include <QHash>
#include <QString>

namespace zb::standin {

// POST /payouts/ as the side API takes it: a form with a session the media server knows, a
// PayPal address or a wallet of 11 to 20 digits, the whole balance as the service has it and
// an idempotency key. A repeat of a key gets the first answer again and pays nothing more;
// a paid balance is gone.
class PayoutDesk {
public:
    struct Hooks {
        std::function<bool(const QString& session)> knowsSession;
        std::function<std::optional<double>()> balance; // the partner balance
    };
    struct Payout {
        QString session;
        QString wallet;
        QString sum;
    };

    explicit PayoutDesk(Hooks hooks) : m_hooks(std::move(hooks)) {}

    static bool handles(const HttpRequest& request);
    HttpResponse answer(const HttpRequest& request);
    const QList<Payout>& paid() const { return m_paid; }

private:
    HttpResponse check(const HttpRequest& request);

    Hooks m_hooks;
    QHash<QString, HttpResponse> m_byKey;
    QList<Payout> m_paid;
    bool m_balanceGone = false;
};

} // namespace zb::standin
