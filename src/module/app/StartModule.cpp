#include "events/Event.h"
#include "module/app/APIProxy.h"
#include "module/app/Lumo.h"
#include "module/app/QmlNetwork.h"
#include "module/app/ResponseWiring.h"
#include "module/app/UniversalActions.h"
#include "module/channels/ChatSO.h"
#include "module/channels/MySO.h"
#include "module/chat/dialogs/SwipeMenuDialogsList.h"
#include "module/chat/translit/Transliter.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/game/Buffs.h"
#include "module/game/Cards.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/StringStore.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/screens/nav/ScreenHistory.h"
#include "module/screens/popups/RejectionAlert.h"
#include "module/screens/room/RoomScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/session/GeoLookup.h"
#include "module/session/side/AMSPreviewer.h"
#include "module/ui/SkinnableComponent.h"
#include "module/ui/banner/UpMessager.h"
#include "module/ui/menu/Overlays.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/AMSUserLoader.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/PoolUsers.h"
#include "module/users/RtmpProfileConnection.h"
#include "module/users/UserLoader.h"
#include "module/users/UserServices.h"
#include "module/utils/GASender.h"
#include "module/utils/Hooks.h"
#include "platform/config/Deployment.h"
#include "platform/store/Store.h"

#include <memory>

#include <QJsonArray>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QQuickWindow>

namespace lumo {

// What the module would show on screens that are not built yet (the chat's system lines, the
// server's coin multiplier); off unless asked for ("lumo.state.info=true").
Q_LOGGING_CATEGORY(lcState, "lumo.state", QtWarningMsg)

namespace {

// The platform's and Google's "no picture" pictures: the deployment's "placeholderAvatars",
// else the web platform's two default pictures in its skin folder and Google's.
QStringList placeholderAvatars()
{
    QStringList urls;
    for (const QJsonValue& v : zb::config::value(QStringLiteral("placeholderAvatars")).toArray())
        if (v.isString() && !v.toString().isEmpty())
            urls << v.toString();
    if (!urls.isEmpty())
        return urls;
    const QString web = zb::config::text(QStringLiteral("hosts.web"));
    if (!web.isEmpty()) {
        for (const char* sex : {"female", "male"})
            urls << QStringLiteral("https://") + web + QStringLiteral("/skin/images/avatar_") +
                        QLatin1String(sex) + QStringLiteral("_100x100.png");
    }
    urls << QStringLiteral("https://lh3.googleusercontent.com/-XdUIqdMkCWA/AAAAAAAAAAI/AAAAAAAAAAA/"
                           "4252rscbv5M/photo.jpg");
    return urls;
}

// A system line as plain text: names, card names and links in place of their markers.
QString plainLine(const SystemLine& line)
{
    QString text = line.text;
    for (auto it = line.values.cbegin(); it != line.values.cend(); ++it) {
        const QVariantMap v = it.value().toMap();
        QString shown;
        if (v.contains(QStringLiteral("user")))
            shown =
                PoolUsers::getUserOrEmptyModel(v.value(QStringLiteral("user")).toString())->name();
        else if (v.contains(QStringLiteral("cardPicture")))
            shown = QStringLiteral("[card %1]").arg(v.value(QStringLiteral("cardPicture")).toInt());
        else if (v.contains(QStringLiteral("cardLink")))
            shown = Lumo::getString(QStringLiteral("card_") +
                                    QString::number(v.value(QStringLiteral("cardLink")).toInt()));
        else if (v.contains(QStringLiteral("link")))
            shown = v.value(QStringLiteral("link")).toString();
        else
            shown = it.value().toString();
        text.replace(u'%' + it.key() + u'%', shown);
    }
    return text.replace(QStringLiteral("\r\n"), QStringLiteral(" / "));
}

// Connects a neighbour to what the session tells; what the neighbour throws is reported and
// the sender's remaining steps run.
template <typename Sender, typename Signal, typename Receiver>
void wire(const Sender* sender, Signal signal, const QObject* owner, Receiver receiver)
{
    QObject::connect(sender, signal, owner, guarded(std::move(receiver)));
}

// The user records', the signed-in user's, the settings object's, the chats' and the geo
// lookup's neighbours, as far as they are built.
void installNeighbours(QObject* owner)
{
    UserServices users;
    users.getString = [](const QString& key) { return Lumo::getString(key); };
    users.toEN = [](const QString& name) {
        return Transliter::toEN(name, LumoPreloader::DFLT_LANG());
    };
    users.placeholderAvatars = placeholderAvatars();
    Buffs::fillUserServices(users);
    installUserServices(std::move(users));

    MyServices my;
    // The partner balance is asked for Russian speakers: the interface language counts.
    my.firstLocaleIsRu = [] {
        const QStringList chain = StringStore::instance().localeChain();
        return !chain.isEmpty() && chain.first() == QLatin1String("ru");
    };
    My::installServices(std::move(my));
    wire(My::notifier(), &MyNotifier::signedInUserChanged, owner, &NewcomerPromoSO::connect);
    wire(My::notifier(), &MyNotifier::termsConfirmedChanged, owner, &Lumo::setTermsConfirmed);

    const BasicDataNotifier* basic = MySO::notifier();
    wire(basic, &BasicDataNotifier::specialOfferChanged, owner, &Lumo::setSpecialOffer);
    wire(basic, &BasicDataNotifier::multiplierArrived, owner, [](int multiplier) {
        Lumo::setMultiplier(multiplier);
        qCInfo(lcState, "coin multiplier %d", Lumo::multiplier());
    });

    ChatServices chat;
    // Peer drawings play only for the room one is in.
    chat.roomId = &RoomScreen::roomId;
    chat.getString = [](const QString& key, const QStringList& params) {
        return Lumo::getString(key, false, params);
    };
    chat.cardLevel = [](int card) -> std::optional<int> {
        const CardModel* model = Cards::find(card);
        return model ? std::optional<int>(model->level) : std::nullopt;
    };
    ChatSO::installServices(std::move(chat));
    const ChatNotifier* chats = ChatSO::notifier();
    wire(chats, &ChatNotifier::systemLine, owner, [](const SystemLine& line) {
        qCInfo(
            lcState, "chat line in %s: %s",
            qPrintable(line.roomId.isEmpty() ? QStringLiteral("the chat on screen") : line.roomId),
            qPrintable(plainLine(line)));
    });
    wire(chats, &ChatNotifier::systemMessage, owner, [](const QString& key) {
        qCInfo(lcState, "chat line: %s", qPrintable(Lumo::getString(key)));
    });

    wire(
        Online::notifier(), &OnlineNotifier::presenceUpdated, owner,
        [](const PresenceUpdate& update) { Lumo::setAllRoomsVsUsersID(update.allRoomsVsUsersID); });
    wire(GeoLookup::notifier(), &GeoLookup::locationCodeChanged, owner, &Lumo::setLocationCode);
    GeoLookup::setSignedIn(&Lumo::logined);

    // What the overlays and the balance show, for the runs that read the state log.
    wire(My::notifier(), &MyNotifier::coinsChanged, owner,
         [] { qCInfo(lcState, "coins %d", My::coins()); });
    wire(Overlays::instance(), &Overlays::popupsChanged, owner, [] {
        QStringList names;
        for (IPopUp* overlay : PopUper::popups()) {
            const QString name = overlay->screenNameP();
            names << (name.isEmpty()
                          ? QString::fromLatin1(overlay->popupItem()->metaObject()->className())
                          : name);
        }
        qCInfo(lcState, "overlays: %s", qPrintable(names.join(QStringLiteral(", "))));
    });
}
// The module's root: fills the launcher's container; the launcher's events arrive here.
class ModuleRoot final : public QQuickItem {
public:
    explicit ModuleRoot(QQuickItem* container) : QQuickItem(container)
    {
        setSize(container->size());
        connect(container, &QQuickItem::widthChanged, this,
                [this, container] { setSize(container->size()); });
        connect(container, &QQuickItem::heightChanged, this,
                [this, container] { setSize(container->size()); });
    }
};

// The session's neighbours, wired once: the answers its objects ask for and the signals that
// reach the parts that react. The session's class-wide state (connections, timers, pool,
// profile loader) is built here and lives as long as the module's root; the module's last
// object resets it with the rest.
class SessionWiring final : public QObject {
public:
    explicit SessionWiring(QObject* owner) : QObject(owner)
    {
        FMSRequest::installServices({
            .instId = &Lumo::instId,
            .authMode = [] { return Lumo::app() ? Lumo::app()->authMode() : QStringLiteral("kx"); },
            .giftCost = {},
        });
        FMSRequest::start();
        const SessionNotifier* session = FMSRequest::notifier();
        wire(session, &SessionNotifier::connectionRejected, this,
             [] { showRejectionAlert(Lumo::app()); });
        wire(session, &SessionNotifier::giftUnknown, this, [] { PopUper::closeAll(); });
        wire(session, &SessionNotifier::giftSending, this, [] { PopUper::close(); });
        wire(session, &SessionNotifier::bannerDue, this,
             [](const QString& text, const QString& picture) {
                 UpMessager::show(text, std::nullopt, {}, picture, {}, std::nullopt, nullptr, false,
                                  true);
             });

        FMSResponse::installServices({
            .roomId = &RoomScreen::roomId,
            .social = &Lumo::social,
            .getString =
                [](const QString& key, const QStringList& params) {
                    return Lumo::getString(key, false, params);
                },
            .numFormat = [](double value) { return Lumo::numFormatter().toString(value, 'f', 0); },
            .loadPicture = &UpMessager::loadPicture,
        });
        FMSResponse* response = &FMSRequest::nsClient();
        wire(response, &FMSResponse::launcherEvent, this, [](const QString& type) {
            if (Lumo* app = Lumo::app()) {
                zb::events::Event event(type, true);
                zb::events::dispatch(app, event);
            }
        });
        wire(response, &FMSResponse::childLockChanged, this, &Lumo::setChildLock);
        wire(response, &FMSResponse::fineOpenedChanged, this, &Lumo::setFineOpened);
        wire(response, &FMSResponse::progressDone, this,
             [] { UniversalActions::progressDialog(false); });
        wire(response, &FMSResponse::unreadDue, this, &SwipeMenuDialogsList::loadUnreadMessages);
        wire(response, &FMSResponse::signedOut, this, [] { Lumo::setLogined(false); });
        // Without the server's offer its dialog goes (the sticker page has no screen yet).
        wire(response, &FMSResponse::stickersApplied, this, [] {
            if (PopUper* layer = PopUper::popupLayer(); layer && !Lumo::specialOffer())
                layer->dellIf(QStringLiteral("specialOffer"));
        });
        wire(response, &FMSResponse::systemLine, this, [](const SystemLine& line) {
            qCInfo(lcState, "chat line: %s", qPrintable(plainLine(line)));
        });
        wire(response, &FMSResponse::banner, this, [](const BannerRequest& r) {
            qCInfo(lcState, "banner: %s", qPrintable(r.text));
            UpMessageImage image;
            if (!r.picture.isNull())
                image = r.picture;
            else if (!r.pictureUrl.isEmpty())
                image = r.pictureUrl;
            UpMessager::show(r.text, r.title, r.action, image, r.pictureAction);
        });
        wireAnalytics(*response, this);
        wirePermissions();
        wireAccountCalls(*response, this);
        wireCardCalls(*response, this);
        wireCardScreens(*response, this);
        wireFeatureCalls(*response, this);
        wireGifts(*response, this);
        wireCatalogue(*response, this);
        wireServerMessages(*response, this);
        wireChat(*response, this);
        wireInformer(*response, this);
        wireNavigation();
        wireBan(this);
        wireUserMenu();
        wireDrawerHead(*response, this);
        wireVideo(*response, this);
        wireRooms(*response, this);
        wireEffects(this);
        wireProfile(*response);
        wirePhotos(*response, this);
        wireChatList();
        wirePeople();
        installNeighbours(this);

        LumoServices services;
        services.connectFMS = &FMSRequest::connectFMS;
        services.connectToLiveFMS = &FMSRequest::connectToLiveFMS;
        services.connectProfiles = [this] { profiles().connectToAMS(); };
        services.connectPreviews = &AMSPreviewer::connectToAMS;
        services.closeBanner = &UpMessager::close;
        services.allowReconnect = [] { FMSRequest::setAllowRec(true); };
        services.bandwidthCheck = &GASender::bandwidthCheck;
        Lumo::installServices(std::move(services));
        PoolUsers::start();
        UserLoader::setMainLink(
            {&FMSRequest::checkConnection, [](const QString& command, const QVariantList& args) {
                 zb::rtmp::Args values;
                 for (const QVariant& a : args)
                     values.push_back(zb::amf::Value::fromVariant(a));
                 FMSRequest::call(command, {}, values);
             }});
        wireDrawer(this);
        wireSettings(this);
        wireDialogs(*response, this);
        wireIdle(
            this, [this] { profiles().connectToAMS(); },
            [this] {
                if (m_profileConnection)
                    m_profileConnection->close();
            });
        wireCalls(*response, this);
        wireReceivedGifts(*response, this);
        wireFollows(*response, this);
        wireShop(this);
        wireStickers(*response, this);
        wireTips(*response, this);
        wireModeration(*response, this);
        wireChatInput();
        wireMessageActions();
    }

    // The launcher bridge, as the application object makes it during its start-up.
    void wireBridge(APIProxy* bridge)
    {
        wire(bridge, &APIProxy::bannerQueueDropped, this, &UpMessager::cleanQueue);
        wire(bridge, &APIProxy::screenHistoryCleared, this, &ScreenHistory::clearHistory);
        wire(bridge, &APIProxy::childLockChanged, this, &Lumo::setChildLock);
        wire(bridge, &APIProxy::bannerCloseDue, this, &UpMessager::close);
        wire(bridge, &APIProxy::fineOpenedChanged, this, &Lumo::setFineOpened);
        wire(bridge, &APIProxy::catalogueDue, this, &NavigationLogic::openPosersScreen);
        wire(bridge, &APIProxy::userBroadcastWanted, this, &RoomsManager::goToUserTranslation);
        wireDrawerBridge(bridge, this);
        wireVideoBridge(bridge, this);
        wireRoomsBridge(bridge, this);
        wireAnalyticsBridge(bridge, this);
        wireCatalogueBridge(bridge, this);
        wireStickersBridge(bridge, this);
        wireDialogsBridge(bridge, this);
        wireChatBridge(bridge, this);
    }

    ~SessionWiring() override
    {
        // The profile transport goes with this object: the loader forgets it first.
        UserLoader::reset();
        m_loader.reset();
        m_profileConnection.reset();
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

// The module root's last child, so it goes after everything else the module made.
class ModuleTeardown final : public QObject {
public:
    using QObject::QObject;
    ~ModuleTeardown() override { resetModuleState(); }
};

} // namespace

QQuickItem* startModule(const QVariantMap& launchParameters, QQuickItem* container)
{
    if (!container)
        return nullptr;
    auto* root = new ModuleRoot(container);
    // The module's own engine: the launcher's objects are never shared with the module.
    auto* engine = new QQmlEngine(root);
    installQmlNetwork(engine);

    // A fresh load: every class starts over, the settings' hosts from the deployment
    // configuration.
    resetModuleState();
    Lumo::initClass();
    auto* wiring = new SessionWiring(root);
    auto* preloader = new LumoPreloader(root);
    auto* app = new Lumo(engine, root);
    QObject::connect(app, &Lumo::bridgeReady, wiring, &SessionWiring::wireBridge);
    new ModuleTeardown(root);
    app->setLaunchParameters(launchParameters);
    app->preinitialize(
        Lumo::screenDensity(container->window() ? container->window()->screen() : nullptr));
    // The application goes on stage only once the strings are in; the start-up follows.
    QObject::connect(preloader, &LumoPreloader::complete, app,
                     [app, root] { app->setParentItem(root); });
    preloader->initialize(launchParameters);
    app->creationComplete();
    preloader->applicationInitialized();
    return root;
}

} // namespace lumo
