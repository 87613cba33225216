/*
 * Routes analytics events from the server's responses and from the session into GASender, and
 * hands it the bandwidth probe and the bridge's tracker. The two event sources differ only in the
 * type of their value, int or double.
 */
#include "module/app/APIProxy.h"
#include "module/app/ResponseWiring.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/session/LiveResp.h"
#include "module/utils/GASender.h"
#include "module/utils/Hooks.h"

#include <QObject>

namespace lumo {

void wireAnalytics(FMSResponse& response, QObject* owner)
{
    QObject::connect(
        &response, &FMSResponse::analyticsEvent, owner,
        guarded([](const QString& category, const QString& action, const QString& label,
                   double value) { GASender::trackEvent(category, action, label, value); }));
    QObject::connect(
        FMSRequest::notifier(), &SessionNotifier::analyticsEvent, owner,
        guarded([](const QString& category, const QString& action, const QString& label,
                   int value) { GASender::trackEvent(category, action, label, value); }));
    // The probe goes on the stream connection, once the session has built it.
    GASender::setBandwidthProbe([] {
        // The check runs at each probe, not at wiring time, so the probe may be set before the
        // session starts and does nothing until then.
        if (FMSRequest::started())
            FMSRequest::liveClient().checkBandwidth();
    });
}

// Connect this before the bridge's init, which emits trackerReady during the call; a later
// connection would miss that tracker.
void wireAnalyticsBridge(APIProxy* bridge, QObject* owner)
{
    QObject::connect(bridge, &APIProxy::trackerReady, owner,
                     [](zb::analytics::Tracker* tracker) { GASender::setTracker(tracker); });
}

} // namespace lumo
