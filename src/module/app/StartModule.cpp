#include "module/app/Lumo.h"

#include "module/app/APIProxy.h"
#include "module/app/ScreenHistory.h"
#include "module/app/UniversalActions.h"
#include "module/app/interim/SwipeMenuDialogsList.h"
#include "module/session/FMSResponse.h"
#include "module/users/My.h"
#include "module/ui/banner/UpMessager.h"
#include "module/ui/menu/PopUper.h"
#include "module/channels/ChatSO.h"
#include "platform/store/Store.h"

#include "events/Event.h"
#include "module/core/Settings.h"
#include "module/session/FMSRequest.h"
#include "module/screens/popups/RejectionAlert.h"
#include "module/users/AMSUserLoader.h"
#include "module/users/PoolUsers.h"
#include "module/users/RtmpProfileConnection.h"
#include "module/users/UserLoader.h"
#include "module/lang/LumoPreloader.h"
#include "module/ui/SkinnableComponent.h"

#include <QQmlEngine>
#include <QQuickWindow>

#include <memory>

namespace lumo {

namespace {
// The module's root: fills the launcher's container; the launcher's events arrive here.
class ModuleRoot final : public QQuickItem {
public:
    explicit ModuleRoot(QQuickItem* container) : QQuickItem(container)
    {
        setSize(container->size());
        connect(container, &QQuickItem::widthChanged, this, [this, container] { setSize(container->size()); });
        connect(container, &QQuickItem::heightChanged, this, [this, container] { setSize(container->size()); });
    }
};

// The session's class-wide state (connections, timers, pool, profile loader) lives as long as
// the module's root: it is torn down with it, before the application object goes, so no
// connection of the session outlives the objects it talks to.
class SessionWiring final : public QObject {
public:
    explicit SessionWiring(QObject* owner) : QObject(owner)
    {
        FMSRequest::reset();
        UserLoader::reset();
        PoolUsers::reset();
        FMSRequest::installServices({
            .instId = &Lumo::instId,
            .authMode = [] { return Lumo::app() ? Lumo::app()->authMode() : QStringLiteral("kx"); },
            .showRejectionAlert = [] { showRejectionAlert(Lumo::app()); },
            .destroyOwnStream = {},
            .liveReconnected = {},
            .dispatch = [](const QString& type) {
                if (Lumo* app = Lumo::app()) {
                    zb::events::Event event(type, true);
                    zb::events::dispatch(app, event);
                }
            },
        });
        ResponseServices response;
        response.setChildLock = &Lumo::setChildLock;
        response.setFineOpened = &Lumo::setFineOpened;
        response.userStores = [](const QString& ownId) {
            // A store that cannot be opened is skipped; the log-in goes on.
            My::setLso(zb::store::Store::open(ownId));
        };
        response.hideProgress = [] { UniversalActions::progressDialog(false); };
        response.loadUnread = &SwipeMenuDialogsList::loadUnreadMessages;
        response.social = &Lumo::social;
        response.signedOut = [] { Lumo::setLogined(false); };
        FMSResponse::installServices(std::move(response));
        FMSRequest::installGiftServices({
            .giftCost = {},
            .closeAll = &PopUper::closeAll,
            .closeTop = &PopUper::close,
            .showCoinsShop = {},
            .trackEvent = {},
            .addSystemMessage = {},
            .showBanner = [](const QString& text, const QString& picture) {
                UpMessager::show(text, std::nullopt, {}, picture, {}, std::nullopt, nullptr, false, true);
            },
        });
        MyServices my;
        my.sessionId = [] { return FMSRequest::session(); };
        my.connectNewcomer = &NewcomerPromoSO::connect;
        My::installServices(std::move(my));
        BridgeServices bridge;
        bridge.cleanBannerQueue = &UpMessager::cleanQueue;
        bridge.clearHistory = &ScreenHistory::clearHistory;
        bridge.setChildLock = &Lumo::setChildLock;
        bridge.closeBanner = &UpMessager::close;
        bridge.setFineOpened = &Lumo::setFineOpened;
        APIProxy::installServices(std::move(bridge));

        LumoServices services;
        services.connectFMS = &FMSRequest::connectFMS;
        services.connectToLiveFMS = &FMSRequest::connectToLiveFMS;
        services.connectProfiles = [this] { profiles().connectToAMS(); };
        services.closeBanner = &UpMessager::close;
        services.allowReconnect = [] { FMSRequest::setAllowRec(true); };
        Lumo::installServices(std::move(services));
        PoolUsers::start();
        UserLoader::setMainLink({&FMSRequest::checkConnection, [](const QString& command, const QVariantList& args) {
                                     zb::rtmp::Args values;
                                     for (const QVariant& a : args)
                                         values.push_back(zb::amf::Value::fromVariant(a));
                                     FMSRequest::call(command, {}, values);
                                 }});
    }

    ~SessionWiring() override
    {
        UserLoader::reset();
        m_loader.reset();
        m_profileConnection.reset();
        PoolUsers::reset();
        FMSRequest::reset();
        FMSResponse::installServices({});
        APIProxy::reset();
        My::installServices({});
        UpMessager::reset();
        Lumo::installServices({});
    }

private:
    // Made at the first connect: the main endpoints are chosen during the start-up.
    AMSUserLoader& profiles()
    {
        if (!m_loader) {
            QString base = Settings::FMS_URL;
            if (base.endsWith(QLatin1String("/lumo/")))
                base.chop(int(QStringLiteral("lumo/").size()));
            m_profileConnection = std::make_unique<RtmpProfileConnection>();
            m_loader = std::make_unique<AMSUserLoader>(m_profileConnection.get(),
                                                       base + QStringLiteral("lumo_userloader"));
            m_loader->setAllowReconnect(&FMSRequest::allowRec);
            m_profileConnection->attach(m_loader.get());
            UserLoader::start(m_loader.get());
        }
        return *m_loader;
    }

    std::unique_ptr<RtmpProfileConnection> m_profileConnection;
    std::unique_ptr<AMSUserLoader> m_loader;
};
} // namespace

QQuickItem* startModule(const QVariantMap& launchParameters, QQuickItem* container)
{
    if (!container)
        return nullptr;
    auto* root = new ModuleRoot(container);
    // The module's own engine: the launcher's objects are never shared with the module.
    auto* engine = new QQmlEngine(root);

    // A fresh load: the settings' hosts come from the deployment configuration.
    Settings::reset();
    Lumo::initClass();
    new SessionWiring(root);
    auto* preloader = new LumoPreloader(root);
    auto* app = new Lumo(engine, root);
    app->setLaunchParameters(launchParameters);
    app->preinitialize(Lumo::screenDensity(container->window() ? container->window()->screen() : nullptr));
    // The application goes on stage only once the strings are in; the start-up follows.
    QObject::connect(preloader, &LumoPreloader::complete, app, [app, root] { app->setParentItem(root); });
    preloader->initialize(launchParameters);
    app->creationComplete();
    preloader->applicationInitialized();
    return root;
}

} // namespace lumo
