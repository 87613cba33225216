#pragma once

#include "PayoutRules.h"

#include <functional>

#include <QString>

namespace lumo {

// The payout request: one form POST of the whole balance to the side API host's "/payouts/",
// with the session id in the body and a key that makes a repeat of it harmless. One at a
// time; the balance is forgotten once the server has answered.
class PayoutRequest {
public:
    static inline const QString PATH = QStringLiteral("/payouts/");

    static QString url();
    static bool pending();
    // False, with nothing sent, when a request is under way, no session is held or the
    // balance is short; `done` hears whether the server took it.
    static bool send(PayoutKind kind, const QString& wallet, std::function<void(bool)> done = {});
    static void reset();
};

} // namespace lumo
