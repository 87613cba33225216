#pragma once

#include "ManualClock.h"
#include "Wait.h"
#include "module/core/ModuleState.h"
#include "module/video/stream/NetStreamsManager.h"
#include "platform/media/Camera.h"
#include "platform/media/Encode.h"
#include "platform/rtmp/Connection.h"
#include "platform/rtmp/Server.h"
#include "platform/rtmp/Stream.h"

#include <memory>

#include <QStringList>

#include <gtest/gtest.h>

namespace lumo::test {

// The stream connection to an in-process server's "lumo_live" on a loopback port, installed as
// the pool's connection; the server notes every play it is asked for. Timers run on the test
// clock, the network on the event loop.
class StreamFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetModuleState();
        ASSERT_TRUE(server.listen());
        app = server.addApp(QStringLiteral("lumo_live"));
        QObject::connect(app, &zb::rtmp::ServerApp::played,
                         [this](zb::rtmp::ServerClient*, const QString& name) { plays << name; });
        live.connectTo(url());
        ASSERT_TRUE(zb::test::waitUntil([&] { return live.isConnected(); }));
        NetStreamsManager::installConnection([this] { return &live; });
    }
    void TearDown() override
    {
        resetModuleState();
        zb::test::waitUntil([] { return false; }, 10); // deferred deletes of the pool
    }

    QString url() const
    {
        return QStringLiteral("rtmp://127.0.0.1:%1/lumo_live/_definst_").arg(server.port());
    }
    bool waitPlayers(const QString& name, int n)
    {
        return zb::test::waitUntil([&] { return app->playerCount(name) == n; });
    }
    // Publishes `seconds` of a synthetic camera under the name from a second connection.
    void publish(const QString& name, QSize size = {320, 240}, int frames = 12)
    {
        publisher = std::make_unique<zb::rtmp::Connection>();
        publisher->connectTo(url());
        ASSERT_TRUE(zb::test::waitUntil([&] { return publisher->isConnected(); }));
        out = publisher->createStream();
        out->publish(name);
        ASSERT_TRUE(zb::test::waitUntil([&] { return app->publishedStreams().contains(name); }));
        zb::media::VideoSettings settings;
        settings.size = size;
        settings.keyframeInterval = 6;
        auto encoder = zb::media::VideoEncoder::open(settings);
        ASSERT_TRUE(encoder) << qPrintable(encoder.error().message);
        zb::media::SyntheticCamera camera;
        ASSERT_TRUE(camera.setMode(size, 24));
        for (int i = 0; i < frames; ++i) {
            auto picture = camera.grab();
            ASSERT_TRUE(picture);
            auto tags = (*encoder)->encode(*picture, quint32(i * 40));
            ASSERT_TRUE(tags);
            for (const zb::media::MediaTag& t : *tags)
                out->sendVideo(t.timestamp, t.body);
        }
    }

    zb::test::ManualClock clock;
    zb::rtmp::Server server;
    zb::rtmp::ServerApp* app = nullptr;
    zb::rtmp::Connection live;
    std::unique_ptr<zb::rtmp::Connection> publisher;
    QPointer<zb::rtmp::Stream> out;
    QStringList plays;
};

} // namespace lumo::test
