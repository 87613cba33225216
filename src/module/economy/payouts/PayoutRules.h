#pragma once

#include <optional>

#include <QString>

namespace lumo {

enum class PayoutKind { PayPal, Yandex };

// What a payout request may carry: the balance in minor units, the account of each kind and
// the sum as each kind writes it.
struct PayoutRules {
    static constexpr qint64 MIN_MINOR = 10000; // 100 in the payout currency
    static constexpr int PAYPAL_MAX = 129;
    static constexpr int YANDEX_MAX = 20;

    // The balance in whole minor units, never more than held; none for no balance.
    static std::optional<qint64> balanceMinor(double money);
    static bool enough(double money);
    // The first e-mail address in the trimmed text of more than 3 characters.
    static std::optional<QString> paypalAddress(const QString& text);
    // A wallet number of 11 to 20 digits, trimmed.
    static std::optional<QString> yandexWallet(const QString& text);
    // PayPal: two decimals; Yandex: the shortest decimal form.
    static QString sumText(qint64 minor, PayoutKind kind);
    // What the input keeps of typed text: no blanks for PayPal, digits only for Yandex, cut
    // to the kind's length.
    static QString accepted(const QString& text, PayoutKind kind);
};

} // namespace lumo
