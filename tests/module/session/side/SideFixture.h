#pragma once

#include "FixedRandom.h"
#include "ManualClock.h"
#include "RtmpStandin.h"
#include "TempDir.h"
#include "Wait.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/session/FMSRequest.h"
#include "platform/config/Deployment.h"

#include <QJsonObject>

#include <gtest/gtest.h>

// The side services against the in-process stand-in on a loopback port, on the test clock.
class SideFixture : public ::testing::Test {
protected:
    static inline const QString kSession = QStringLiteral("sess-user-1");
    static inline const QString kUser = QStringLiteral("a00000000000000000000000000000a1");
    static inline const QString kOther = QStringLiteral("b00000000000000000000000000000b1");

    SideFixture()
    {
        lumo::resetModuleState();
        EXPECT_TRUE(standin.listen());
        const int port = standin.port();
        zb::config::setDeployment(
            {{QStringLiteral("hosts"),
              QJsonObject{{QStringLiteral("previewer"), QStringLiteral("127.0.0.1")},
                          {QStringLiteral("claimer"), QStringLiteral("127.0.0.1")}}},
             {QStringLiteral("ports"), QJsonObject{{QStringLiteral("previewer"), port},
                                                   {QStringLiteral("claimer"), port}}}});
        lumo::Settings::FMS_URL = standin.mainUrl();
        lumo::Settings::FMS_URL_LIVE = standin.liveUrl();
    }
    ~SideFixture() override
    {
        lumo::resetModuleState();
        zb::config::setDeployment({});
    }

    zb::standin::SideApps& side() { return standin.side(); }
    static bool until(const std::function<bool()>& done) { return zb::test::waitUntil(done); }
    // Lets the loop run a while for something that must not happen.
    static void settle()
    {
        zb::test::waitUntil([] { return false; }, 150);
    }

    zb::test::ManualClock clock{1000};
    zb::test::FixedRandom random{{0.5}};
    zb::test::TempDataDir dataDir;
    zb::standin::RtmpStandin standin;
};
