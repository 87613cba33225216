#pragma once

#include "platform/analytics/Analytics.h"

#include <cmath>
#include <functional>
#include <limits>

#include <QList>
#include <QString>

namespace lumo {

// The module's one gateway to the analytics tracker: usage events, error reports, screen views,
// social actions and the shops' impressions. Nothing is sent, or kept for later, until the
// launcher bridge hands over a tracker. Also hosts the periodic bandwidth probe.
class GASender {
public:
    static constexpr double NO_VALUE = std::numeric_limits<double>::quiet_NaN();
    static inline const QString PRODUCT_ACTION_LIST = QStringLiteral("&pal");
    static inline const QString SCREEN_NAME = QStringLiteral("&cd");
    static inline const QString DETAIL = QStringLiteral("detail");

    // The bridge's tracker (not owned; it lives as long as the module).
    static void setTracker(zb::analytics::Tracker* tracker);
    static zb::analytics::Tracker* tracker();

    // Label and category/action are sent only when not empty, the value only when a number.
    // Whatever the tracker throws is swallowed.
    static void trackEvent(const QString& category, const QString& action,
                           const QString& label = {}, double value = NO_VALUE);
    static void trackException(const QString& description, bool fatal);
    static void trackScreenView(const QString& screenName = {});
    static void trackSocial(const QString& network, const QString& action,
                            const QString& target = {});
    static void trackEnhancedEcommerceCoinsImpressions(const QString& listName = {});
    static void trackEnhancedEcommerceVipImpressions(const QString& listName = {});

    // The coin packs and the VIP offers as the impressions show them, each id a deployment
    // setting ("analyticsProducts.<key>", the key when unset).
    static QList<zb::analytics::Product> coinProducts();
    static QList<zb::analytics::Product> vipProducts();

    // Asks the stream connection to measure the bandwidth, through the probe the start-up
    // installed (nothing without one, as without a stream connection).
    static void bandwidthCheck();
    static void setBandwidthProbe(std::function<void()> probe);

    // No tracker and no probe (a new run of the module, tests).
    static void reset();

private:
    static void impressions(const QList<zb::analytics::Product>& products, const QString& listName);
};

} // namespace lumo
