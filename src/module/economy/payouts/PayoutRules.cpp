/*
 * Holds the payout arithmetic and the account checks as functions without state. Amounts are
 * compared and written as whole minor units, so floating point ends at balanceMinor. accepted
 * filters while the user types; paypalAddress and yandexWallet decide at sending.
 */
#include "PayoutRules.h"

#include <cmath>

#include <QRegularExpression>

namespace lumo {

std::optional<qint64> PayoutRules::balanceMinor(double money)
{
    // The upper bound keeps the product below within 64 bits; NaN, which PayoutRequest stores for
    // an unknown balance, ends here as no balance.
    if (!std::isfinite(money) || money < 0 || money > 1e13)
        return std::nullopt;
    // Thousandths first, so 150.1 is 15010 and not 15009; then down to whole minor units.
    const qint64 thousandths = std::llround(money * 1000);
    // The division drops the last digit: 99.999 becomes 99999 and then 9999, which is still under
    // the minimum.
    return thousandths / 10;
}

bool PayoutRules::enough(double money)
{
    const auto minor = balanceMinor(money);
    return minor && *minor >= MIN_MINOR;
}

std::optional<QString> PayoutRules::paypalAddress(const QString& text)
{
    static const QRegularExpression address(QStringLiteral("[^@\\s]+@[^@\\s]+\\.[^@\\s.]+"));
    const QString e = text.trimmed();
    if (e.size() <= 3)
        return std::nullopt;
    const QRegularExpressionMatch m = address.match(e);
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(0);
}

std::optional<QString> PayoutRules::yandexWallet(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{11,20}$"));
    const QString a = text.trimmed();
    if (!digits.match(a).hasMatch())
        return std::nullopt;
    return a;
}

QString PayoutRules::sumText(qint64 minor, PayoutKind kind)
{
    const qint64 whole = minor / 100;
    const int cents = int(minor % 100);
    if (kind == PayoutKind::PayPal)
        return QString::number(whole) + u'.' +
               QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'));
    if (cents == 0)
        return QString::number(whole);
    // Padding keeps 5 cents as "05"; then 15010 is written "150.1" here but "150.10" for PayPal.
    QString part = QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'));
    if (part.endsWith(u'0'))
        part.chop(1);
    return QString::number(whole) + u'.' + part;
}

QString PayoutRules::accepted(const QString& text, PayoutKind kind)
{
    QString out;
    for (QChar c : text) {
        if (kind == PayoutKind::PayPal ? c.isSpace() : !(c >= u'0' && c <= u'9'))
            continue;
        out += c;
    }
    out.truncate(kind == PayoutKind::PayPal ? PAYPAL_MAX : YANDEX_MAX);
    return out;
}

} // namespace lumo
