/*
 * Holds the ban tariffs in an array indexed by tier letter and works out what a ban costs. Setters
 * ignore an unchanged value; otherwise they store first and then signal, the specific notice
 * before the general fieldChanged.
 */
#include "module/channels/UsersBun.h"

#include "module/users/Fields.h"

#include <cmath>

namespace lumo {

namespace {

// The array position of a tier: "c" gives 2, while "f", "A" and "ab" give -1, which callers must
// check before indexing.
int tierIndex(const QString& name)
{
    if (name.size() != 1)
        return -1;
    const char16_t c = name.at(0).unicode();
    return c >= u'a' && c <= u'e' ? int(c - u'a') : -1;
}

} // namespace

UsersBanElement::UsersBanElement(const QVariantMap& entry, QObject* parent)
    : QObject(parent), m_cost(lumo::fields::integer(entry, QStringLiteral("cost")).value_or(0)),
      m_time(lumo::fields::integer(entry, QStringLiteral("time")).value_or(0))
{
}

void UsersBanElement::setCost(int v)
{
    if (v == m_cost)
        return;
    // Stored before the signals, so a receiver that calls cost() reads the new value.
    const int old = std::exchange(m_cost, v);
    emit costChanged();
    emit fieldChanged(QStringLiteral("cost"), old, v);
}

void UsersBanElement::setTime(int v)
{
    if (v == m_time)
        return;
    const int old = std::exchange(m_time, v);
    emit timeChanged();
    emit fieldChanged(QStringLiteral("time"), old, v);
}

UsersBun::UsersBun(const QVariantMap& tiers, QObject* parent) : QObject(parent)
{
    for (auto it = tiers.cbegin(); it != tiers.cend(); ++it) {
        // Unknown keys are skipped, and a tier without a key keeps its null pointer.
        const int index = tierIndex(it.key());
        if (index < 0)
            continue;
        // A tier whose entry is not a map is built without data, as the server's "none".
        m_tiers[index] = std::make_shared<UsersBanElement>(
            lumo::fields::map(it.value()).value_or(QVariantMap()));
    }
}

UsersBanElement* UsersBun::tier(const QString& name) const
{
    const int index = tierIndex(name);
    return index < 0 ? nullptr : m_tiers[index].get();
}

void UsersBun::setTier(const QString& name, std::shared_ptr<UsersBanElement> element)
{
    const int index = tierIndex(name);
    // A null element is accepted and empties the tier; an unknown name changes nothing and sends
    // no signal.
    if (index < 0 || element == m_tiers[index])
        return;
    UsersBanElement* old = m_tiers[index].get();
    m_tiers[index] = std::move(element);
    // The order must match tierIndex, since the same index picks both the tier and its notice.
    static constexpr void (UsersBun::*notices[TIERS])() = {&UsersBun::aChanged, &UsersBun::bChanged,
                                                           &UsersBun::cChanged, &UsersBun::dChanged,
                                                           &UsersBun::eChanged};
    (this->*notices[index])();
    emit fieldChanged(name, QVariant::fromValue(old), QVariant::fromValue(m_tiers[index].get()));
}

// The moderator check comes first, so the discount does not matter there. Otherwise a cost of 15
// with factor 0.5 gives 7.5, charged as 7; without the discount it stays 15.
int UsersBun::banCost(const UsersBanElement& tier, bool moderator, bool discount,
                      double discountFactor)
{
    if (moderator)
        return 0;
    if (!discount)
        return tier.cost();
    const double cost = tier.cost() * discountFactor;
    // A factor the server never sent (NaN) leaves no sensible price: charge the full one.
    if (!std::isfinite(cost))
        return tier.cost();
    return int(cost);
}

} // namespace lumo
