#pragma once

#include "ManualClock.h"
#include "TempDir.h"
#include "events/Event.h"
#include "module/app/Lumo.h"
#include "module/app/UniversalActions.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/lang/JSONSimpleResourceLoader.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/StringStore.h"
#include "module/screens/nav/ScreenHistory.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/GASender.h"
#include "platform/analytics/Analytics.h"
#include "platform/config/Deployment.h"

#include <memory>

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace lumo;

// Records every exception the app reports.
struct RecordingTracker : zb::analytics::Tracker {
    QStringList reported;
    int throwTimes = 0;
    void trackException(const QString& description, bool fatal) override
    {
        EXPECT_FALSE(fatal);
        reported << description;
        if (throwTimes > 0) {
            --throwTimes;
            throw std::runtime_error("tracker down");
        }
    }
};

// An application object on an offscreen stage, with English bundles in the string store and
// services that write what they were asked into one log, beside the events reaching the stage.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Anything the app sends over the network goes to a local port that never answers.
        ASSERT_TRUE(sink.listen(QHostAddress::LocalHost, 0));
        const QString local = QStringLiteral("127.0.0.1:%1").arg(sink.serverPort());
        zb::config::setDeployment(QJsonObject{
            {QStringLiteral("hosts"), QJsonObject{{QStringLiteral("locale"), local},
                                                  {QStringLiteral("sideApi"), local},
                                                  {QStringLiteral("sideApiTest"), local}}}});
        lumo::resetModuleState();
        zb::analytics::setTracker(&tracker);
        lumo::GASender::setTracker(&tracker); // as the launcher bridge hands it over
        // The bundle requests' timeouts run on the manual clock: their client goes first.
        network = std::make_unique<QNetworkAccessManager>();
        lumo::JSONSimpleResourceLoader::setNetworkAccessManager(network.get());
        lumo::Lumo::initClass();
        lumo::Lumo::installServices(recordingServices());
    }

    void TearDown() override
    {
        // The overlays and the busy indicator are let go while the application still shows
        // them; what its going leaves behind goes with the second reset.
        lumo::resetModuleState();
        delete app;
        window.reset();
        lumo::JSONSimpleResourceLoader::setNetworkAccessManager(nullptr);
        network.reset();
        lumo::resetModuleState();
        zb::analytics::setTracker(nullptr);
        zb::config::setDeployment({});
    }

    // The application object exists and has not started: a fixture connects to it here.
    virtual void appMade(lumo::Lumo*) {}

    lumo::LumoServices recordingServices()
    {
        lumo::LumoServices s;
        s.connectFMS = [this] { log << QStringLiteral("connectFMS"); };
        s.connectToLiveFMS = [this] { log << QStringLiteral("connectToLiveFMS"); };
        s.connectProfiles = [this] { log << QStringLiteral("connectProfiles"); };
        s.connectPreviews = [this] { log << QStringLiteral("connectPreviews"); };
        s.bandwidthCheck = [this] { log << QStringLiteral("bandwidthCheck"); };
        s.cleanFollowCache = [this] { log << QStringLiteral("cleanFollowCache"); };
        s.cleanGiftCache = [this] { log << QStringLiteral("cleanGiftCache"); };
        s.fitChatInput = [this] { log << QStringLiteral("fitChatInput"); };
        s.chatGoDown = [this] { log << QStringLiteral("chatGoDown"); };
        return s;
    }

    void english(const QJsonObject& values, const QStringList& chain = {QStringLiteral("en")})
    {
        lumo::StringStore::instance().addBundle(QStringLiteral("en"), lumo::StringStore::BASE,
                                                values);
        lumo::StringStore::instance().setLocaleChain(chain);
    }

    // Builds the application object (density class `density`) and puts it on a stage of
    // `w` x `h` pixels, which runs the start-up.
    void startApp(int density = 120, int w = 1280, int h = 720)
    {
        window = std::make_unique<QQuickWindow>();
        window->resize(w, h);
        stage = new QQuickItem(window->contentItem());
        stage->setSize(QSizeF(w, h));
        for (const char* type : {"showApp", "updateApp"})
            zb::events::addListener(stage, QString::fromLatin1(type), stage,
                                    [this](zb::events::Event& e) { log << e.type(); });
        app = new lumo::Lumo(&engine);
        appMade(app);
        app->preinitialize(density);
        app->creationComplete();
        app->setParentItem(stage);
    }

    QTcpServer sink;
    zb::test::ManualClock clock;
    std::unique_ptr<QNetworkAccessManager> network;
    zb::test::TempDataDir dataDir;
    RecordingTracker tracker;
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* stage = nullptr;
    lumo::Lumo* app = nullptr;
    QStringList log;
};
