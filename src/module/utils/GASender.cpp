/*
 * Turns the module's usage reports into hits and hands them to the one tracker held in the shared
 * state; while no tracker is set, reports are dropped. Product impressions leave their list name
 * on the tracker itself, so the other reports fetch the tracker through plainHitTracker(), which
 * wipes that name first. The same state holds the bandwidth probe, and reset() forgets both.
 */
#include "module/utils/GASender.h"

#include "module/core/ModuleState.h"
#include "module/utils/Hooks.h"
#include "platform/config/Deployment.h"

namespace lumo {

namespace {

using zb::analytics::Hit;
using zb::analytics::Product;

struct State {
    // Borrowed: reset() and setTracker() just overwrite the pointer and never delete the tracker.
    zb::analytics::Tracker* tracker = nullptr;
    std::function<void()> probe;
};
State& st()
{
    static State s;
    return s;
}

struct CatalogueRow {
    const char* key;
    const char* name;
    const char* category;
    double price;
};
constexpr CatalogueRow kCoins[] = {
    {"coins_500", "500 coins", "inapp", 3},
    {"coins_5000", "5,000 coins", "inapp", 13},
    {"coins_15000", "15,000 coins", "inapp", 24},
    {"coins_70000", "70,000 coins", "inapp", 59},
    {"coins_150000", "150,000 coins", "inapp", 119},
    {"coins_400000", "400,000 coins", "inapp", 239},
    {"coins_1000000", "1,000,000 coins", "inapp", 399},
};
constexpr CatalogueRow kVip[] = {
    {"vip_month", "VIP status (month)", "subs", 8},
    {"vip_year", "VIP status (year)", "subs", 50},
};

// Taking the table by reference lets N be deduced, so a row added to either table needs no count
// changed elsewhere.
template <size_t N> QList<Product> products(const CatalogueRow (&rows)[N])
{
    QList<Product> list;
    for (const CatalogueRow& r : rows) {
        const QString key = QLatin1String(r.key);
        // The id comes from the deployment settings: the row "coins_500" looks up
        // "analyticsProducts.coins_500" and falls back to "coins_500". The rows' order is kept in
        // the list.
        list.append({zb::config::text(QStringLiteral("analyticsProducts.") + key, key),
                     QString::fromUtf8(r.name), QLatin1String(r.category), r.price, 1});
    }
    return list;
}

// Every hit but an impression clears the product action list an impression left on the tracker.
zb::analytics::Tracker* plainHitTracker()
{
    zb::analytics::Tracker* t = st().tracker;
    if (t)
        t->set(GASender::PRODUCT_ACTION_LIST, QString());
    return t;
}

} // namespace

void GASender::setTracker(zb::analytics::Tracker* tracker)
{
    st().tracker = tracker;
}
zb::analytics::Tracker* GASender::tracker()
{
    return st().tracker;
}

void GASender::trackEvent(const QString& category, const QString& action, const QString& label,
                          double value)
{
    if (!st().tracker)
        return;
    // The guard covers building the hit and clearing the list as well as sending, since the
    // tracker is called in both of the last two.
    try {
        Hit hit;
        hit.type = QStringLiteral("event");
        if (!category.isEmpty())
            hit.fields.insert(QStringLiteral("category"), category);
        if (!action.isEmpty())
            hit.fields.insert(QStringLiteral("action"), action);
        if (!label.isEmpty())
            hit.fields.insert(QStringLiteral("label"), label);
        // NO_VALUE is NaN, which compares unequal even to itself, hence isnan. A value of 0 is a
        // real figure and is sent.
        if (!std::isnan(value))
            hit.fields.insert(QStringLiteral("value"), value);
        plainHitTracker()->send(hit);
    } catch (...) {
        // Usage figures never stop the feature that reports them.
    }
}

void GASender::trackException(const QString& description, bool fatal)
{
    if (zb::analytics::Tracker* t = plainHitTracker())
        t->trackException(description, fatal);
}

void GASender::trackScreenView(const QString& screenName)
{
    zb::analytics::Tracker* t = plainHitTracker();
    if (!t)
        return;
    // The name is set on the tracker, not in the hit, so it has to come before send(). An empty
    // name is set too and replaces the previous one.
    t->set(SCREEN_NAME, screenName);
    Hit hit;
    hit.type = QStringLiteral("screenview");
    t->send(hit);
}

void GASender::trackSocial(const QString& network, const QString& action, const QString& target)
{
    zb::analytics::Tracker* t = plainHitTracker();
    if (!t)
        return;
    Hit hit;
    hit.type = QStringLiteral("social");
    hit.fields = {{QStringLiteral("network"), network}, {QStringLiteral("action"), action}};
    if (!target.isEmpty())
        hit.fields.insert(QStringLiteral("target"), target);
    t->send(hit);
}

void GASender::impressions(const QList<Product>& list, const QString& listName)
{
    Hit hit;
    hit.type = QStringLiteral("event");
    hit.fields = {{QStringLiteral("category"), QStringLiteral("ecommerce")},
                  {QStringLiteral("action"), DETAIL},
                  {QStringLiteral("label"), listName}};
    hit.impressionList = listName;
    // The same products go in twice, as the impressions and as the products of the detail action,
    // both under the same list name.
    hit.impressions = list;
    hit.products = list;
    hit.productAction = DETAIL;
    hit.productActionList = listName;
    // Takes the tracker directly: plainHitTracker() would be the wrong way in, as it blanks the
    // list this hit needs. After an impression of list "shop" the tracker keeps "shop" until the
    // next plain hit clears it.
    if (zb::analytics::Tracker* t = st().tracker) {
        t->set(PRODUCT_ACTION_LIST, listName);
        t->send(hit);
    }
}

void GASender::trackEnhancedEcommerceCoinsImpressions(const QString& listName)
{
    impressions(coinProducts(), listName);
}

void GASender::trackEnhancedEcommerceVipImpressions(const QString& listName)
{
    impressions(vipProducts(), listName);
}

QList<Product> GASender::coinProducts()
{
    return products(kCoins);
}
QList<Product> GASender::vipProducts()
{
    return products(kVip);
}

void GASender::bandwidthCheck()
{
    // An empty probe does nothing, and what the probe throws goes to FunctionUtils::reportError
    // instead of the caller.
    runHook(st().probe);
}

void GASender::setBandwidthProbe(std::function<void()> probe)
{
    st().probe = std::move(probe);
}

void GASender::reset()
{
    // Assigning a fresh State covers fields added later, provided their defaults mean "not
    // installed".
    st() = State{};
}

namespace {
const ModuleReset registered{ResetOrder::GASender, &GASender::reset};
} // namespace

} // namespace lumo
