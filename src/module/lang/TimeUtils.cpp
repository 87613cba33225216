/*
 * Turns a length in milliseconds into a text of at most two neighbouring units, the largest
 * non-zero one and the next. Each case picks a Str key by its units and passes the numbers already
 * formatted.
 */
#include "module/lang/TimeUtils.h"

#include "module/lang/Str.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QLocale>

namespace lumo {

namespace {

std::function<QString(qint64)>& formatter()
{
    static std::function<QString(qint64)> f;
    return f;
}

QString num(qint64 n)
{
    return formatter() ? formatter()(n) : QLocale().toString(n);
}

} // namespace

void TimeUtils::setNumberFormatter(std::function<QString(qint64)> format)
{
    formatter() = std::move(format);
}

QString TimeUtils::getDurationStr(double ms)
{
    // Cuts go toward zero and remainders keep the sign, so negative spans give negative parts.
    constexpr double limit = 9.0e18;
    // NaN and infinities count as 0, and the clamp stays below the qint64 maximum of about
    // 9.22e18, beyond which the cast would be undefined.
    const qint64 total = std::isfinite(ms) ? qint64(std::trunc(std::clamp(ms, -limit, limit))) : 0;
    const qint64 s = total / 1000 % 60;
    const qint64 m = total / 60000 % 60;
    const qint64 h = total / 3600000 % 24;
    const qint64 d = total / 86400000;

    // A zero second unit is left out and smaller ones are dropped: 3605000 ms is 1 h 0 m 5 s and
    // gives "duration_h" with 1.
    if (d != 0)
        return h != 0 ? Str::getBase(QStringLiteral("duration_dh"), num(d), num(h))
                      : Str::getBase(QStringLiteral("duration_d"), num(d));
    if (h != 0)
        return m != 0 ? Str::getBase(QStringLiteral("duration_hm"), num(h), num(m))
                      : Str::getBase(QStringLiteral("duration_h"), num(h));
    if (m != 0)
        return s != 0 ? Str::getBase(QStringLiteral("duration_ms"), num(m), num(s))
                      : Str::getBase(QStringLiteral("duration_m"), num(m));
    return Str::getBase(QStringLiteral("duration_s"), num(s));
}

} // namespace lumo
