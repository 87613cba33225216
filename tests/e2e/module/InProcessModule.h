// The module started in the test's own process, signed in on whatever stand-in the deployment
// points at: the side of a two-sided run whose objects the test drives directly.
#pragma once

#include "events/Event.h"
#include "module/app/Lumo.h"
#include "module/session/FMSRequest.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "platform/media/Camera.h"

#include <memory>

#include <QQuickWindow>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace zb::e2e {

// One synthetic front camera, for the selfie and the own stream.
class OneCamera : public zb::media::CameraList {
public:
    std::vector<zb::media::CameraInfo> cameras() const override
    {
        return {{QStringLiteral("synthetic"), QStringLiteral("front"), 0}};
    }
    zb::media::Result<std::unique_ptr<zb::media::CameraSource>> open(int) const override
    {
        return std::unique_ptr<zb::media::CameraSource>(
            std::make_unique<zb::media::SyntheticCamera>());
    }
};

// Starts the module in `window` (760 x 650) and signs it in with `session` until the own
// user is `uid`. Without the launcher's bridge the test opens the connection itself.
inline void startInProcess(QQuickWindow& window, const QString& session, const QString& uid)
{
    window.resize(760, 650);
    // The listener outlives this call: it counts into a share of its own.
    auto shown = std::make_shared<int>(0);
    QQuickItem* container = window.contentItem();
    zb::events::addListener(container, QStringLiteral("showApp"), container,
                            [shown](zb::events::Event&) { ++*shown; });
    QQuickItem* root = lumo::startModule({{QStringLiteral("lang"), QStringLiteral("en")},
                                          {QStringLiteral("mode"), QStringLiteral("gp")}},
                                         container);
    ASSERT_NE(root, nullptr);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return *shown > 0; }, 15000)) << "no showApp";
    lumo::FMSRequest::connectFMS();
    ASSERT_TRUE(QTest::qWaitFor([] { return lumo::FMSRequest::checkConnection(); }, 15000));
    lumo::FMSRequest::setSession(session);
    lumo::Lumo::setLogined(true); // as the bridge marks a session it hands over
    lumo::FMSRequest::sessionArrived();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return lumo::My::info() && lumo::My::info()->iid() == uid; }, 15000));
}

} // namespace zb::e2e
