/*
 * Gives the publish tests a fixture that wires module-wide state to local substitutes: sized
 * synthetic cameras, a tone source and a server whose received calls can be read back. The
 * constructor resets the state, points the settings at the server, sets the own user, installs the
 * devices and starts the request layer; the destructor resets again. Connecting is left to the
 * tests, through helpers that wait until the link is up.
 */
#pragma once
// The own camera and the publisher on the test clock, with synthetic cameras, a tone for the
// microphone and the in-process stand-in for the main and stream connections.
#include "ManualClock.h"
#include "RtmpStandin.h"
#include "TempDir.h"
#include "Wait.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/session/FMSRequest.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/video/publish/MyCam.h"
#include "module/video/publish/MyCameras.h"
#include "module/video/publish/MyMicrophone.h"
#include "module/video/publish/StreamPublishControl.h"
#include "platform/media/Camera.h"
#include "platform/media/Microphone.h"
#include "platform/rtmp/Connection.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace lumo::test {

inline const QString kOwnId = QStringLiteral("a00000000000000000000000000000a1");

// Synthetic cameras that open at the size given per camera.
class SizedCameras : public zb::media::CameraList {
public:
    struct Entry {
        zb::media::CameraInfo info;
        QSize size{640, 480};
    };
    explicit SizedCameras(std::vector<Entry> entries) : m_entries(std::move(entries)) {}
    std::vector<zb::media::CameraInfo> cameras() const override
    {
        std::vector<zb::media::CameraInfo> out;
        for (const Entry& e : m_entries)
            out.push_back(e.info);
        return out;
    }
    zb::media::Result<std::unique_ptr<zb::media::CameraSource>> open(int index) const override
    {
        if (index < 0 || index >= int(m_entries.size()))
            return zb::media::fail(zb::media::ErrorCode::Device, QStringLiteral("no camera"));
        auto camera =
            std::make_unique<zb::media::SyntheticCamera>(m_entries[size_t(index)].info.id, index);
        // The mode is set before the camera is handed out, so the caller finds it at the entry's
        // size and 24 frames per second.
        EXPECT_TRUE(camera->setMode(m_entries[size_t(index)].size, 24).ok());
        ++opened;
        return std::unique_ptr<zb::media::CameraSource>(std::move(camera));
    }
    // Mutable because open is const in the interface but still has to count.
    mutable int opened = 0;

private:
    std::vector<Entry> m_entries;
};

inline std::shared_ptr<SizedCameras> cameras(std::vector<SizedCameras::Entry> entries)
{
    return std::make_shared<SizedCameras>(std::move(entries));
}

inline SizedCameras::Entry front(QSize size = {640, 480}, int orientation = 0)
{
    return {{QStringLiteral("front"), QStringLiteral("front"), orientation}, size};
}
inline SizedCameras::Entry back(QSize size = {640, 480}, int orientation = 0)
{
    return {{QStringLiteral("back"), QStringLiteral("back"), orientation}, size};
}

// Members are built before the constructor body and destroyed after the destructor body, so both
// resets run while the clock, the data directory and the server exist.
class PublishFixture : public ::testing::Test {
protected:
    PublishFixture()
    {
        resetModuleState();
        EXPECT_TRUE(standin.listen());
        Settings::FMS_URL = standin.mainUrl();
        Settings::FMS_URL_LIVE = standin.liveUrl();
        My::setLangGroup(QStringLiteral("en"));
        UserPtr me = User::make(kOwnId);
        My::setInfo(me);
        MyCameras::setList(cameras({front()}));
        // The source captures the fixture, so it must not be called once the fixture is gone.
        MyMicrophone::setSource([this](int rate) {
            ++microphonesMade;
            return std::shared_ptr<zb::media::Microphone>(
                std::make_shared<zb::media::ToneMicrophone>(440, 0.3, rate));
        });
        FMSRequest::start();
    }
    ~PublishFixture() override { resetModuleState(); }

    bool connectMain()
    {
        FMSRequest::connectFMS();
        return zb::test::waitUntil([] { return FMSRequest::checkConnection(); });
    }
    bool connectLive()
    {
        FMSRequest::connectToLiveFMS();
        return zb::test::waitUntil([] { return FMSRequest::liveNc().isConnected(); });
    }
    // What the main server got of one command, after a marker call that follows them.
    std::vector<zb::rtmp::Args> sent(const QString& name)
    {
        // Commands on one connection arrive in order, so once the marker is counted, those sent
        // before it have been recorded too. The wait compares with the count taken beforehand,
        // which lets a test call this more than once. The main connection has to be up.
        const int before = standin.callCount(QStringLiteral("uncacheUser"));
        FMSRequest::call(QStringLiteral("uncacheUser"));
        EXPECT_TRUE(zb::test::waitUntil(
            [&] { return standin.callCount(QStringLiteral("uncacheUser")) > before; }));
        std::vector<zb::rtmp::Args> out;
        for (const auto& c : standin.calls())
            if (c.name == name)
                out.push_back(c.args);
        return out;
    }
    QStringList publishedStreams()
    {
        return standin.server().app(zb::standin::RtmpStandin::LIVE_APP)->publishedStreams();
    }

    zb::test::ManualClock clock{1000};
    zb::test::TempDataDir dataDir;
    zb::standin::RtmpStandin standin;
    int microphonesMade = 0;
};

} // namespace lumo::test
