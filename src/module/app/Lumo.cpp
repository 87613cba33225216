#include "module/app/Lumo.h"

#include "events/AuthEvent.h"
#include "events/Event.h"
#include "events/EventTypes.h"
#include "events/MyCustomEvent.h"
#include "module/app/ApiMobile.h"
#include "module/app/UniversalActions.h"
#include "module/channels/ChatSO.h"
#include "module/channels/MySO.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/lang/JSONSimpleResourceLoader.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/StringStore.h"
#include "module/screens/nav/ScreenHistory.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "module/session/FMSRequest.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/banner/UpMessager.h"
#include "module/ui/interim/Tipser.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/menu/SwipeMenu.h"
#include "module/ui/menu/SwipeMenuContainer.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/Hooks.h"
#include "module/utils/JSONAPI.h"
#include "platform/analytics/Analytics.h"
#include "platform/config/Deployment.h"
#include "platform/time/Timer.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLocale>
#include <QMediaDevices>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSoundEffect>
#include <QtQml/qqmlextensionplugin.h>

// The layers are made from the shell's QML module, linked in statically.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_BannerPlugin)

namespace lumo {

using zb::events::Event;

namespace {

struct ClassState {
    QPointer<Lumo> app;
    QString instId = Lumo::DEFAULT_INSTANCE;
    bool reviewMode = false;
    QString locationCode;
    bool logined = false;
    bool childLock = false;
    bool fineOpened = false;
    QString social;
    QString launchMode;
    int multiplier = 1;
    bool termsConfirmed = false;
    bool specialOffer = false;
    QHash<QString, QStringList> allRoomsVsUsersID;
    bool noClick = false;
    LumoServices services;
    // Owned by the application object of the process, so they go before the clock does.
    QPointer<zb::time::Timer> bandwidthTimer;
    QPointer<zb::time::Timer> cleanerTimer;
    QPointer<zb::time::Timer> noClickRelease;
};
ClassState& cs()
{
    static ClassState s;
    return s;
}

// What the overlays ask of the application object.
class AppOverlayHost final : public OverlayHost {
public:
    explicit AppOverlayHost(Lumo* app) : m_app(app) {}
    bool drawerSlided() const override { return m_app->slided(); }
    bool noClick() const override { return Lumo::noClick(); }
    bool fineOpened() const override { return Lumo::fineOpened(); }
    bool loggedIn() const override { return Lumo::logined(); }
    void showLogin() override
    {
        if (APIProxy* api = Lumo::api())
            api->showLogin();
    }
    void hideProgress() override { UniversalActions::progressDialog(false); }
    void focusApp() override { m_app->forceActiveFocus(); }
    void clearStageFocus() override
    {
        if (QQuickWindow* w = m_app->window(); w && w->activeFocusItem())
            w->activeFocusItem()->setFocus(false);
    }
    void dispatchAppEvent(const QString& type) override
    {
        Event e(type, true);
        zb::events::dispatch(m_app, e);
    }
    void dispatchAuthEvent(const QString& type, const QString& social) override
    {
        zb::events::AuthEvent e(type, social);
        zb::events::dispatch(m_app, e);
    }
    void closeBanner() override { runHook(cs().services.closeBanner); }
    void logOut() override
    {
        if (APIProxy* api = Lumo::api())
            api->logOut();
    }
    void reconnect() override
    {
        runHook(cs().services.allowReconnect);
        runHook(cs().services.connectFMS);
        runHook(cs().services.connectToLiveFMS);
    }

private:
    Lumo* m_app;
};

std::unique_ptr<AppOverlayHost>& overlayHost()
{
    static std::unique_ptr<AppOverlayHost> h;
    return h;
}

} // namespace

QLocale Lumo::numFormatter()
{
    return QLocale();
}

void Lumo::initClass()
{
    ClassState& s = cs();
    if (s.bandwidthTimer)
        return;
    // What the class's timers and hooks throw is reported from the start.
    FunctionUtils::setErrorHandler([](std::exception_ptr e) { reportUncaught(e); });
    s.bandwidthTimer = new zb::time::Timer(QCoreApplication::instance());
    s.bandwidthTimer->setInterval(BandwidthCheckIntervalMs);
    QObject::connect(s.bandwidthTimer, &zb::time::Timer::timeout,
                     [] { runHook(cs().services.bandwidthCheck); });
    s.bandwidthTimer->start();
    s.cleanerTimer = new zb::time::Timer(QCoreApplication::instance());
    s.cleanerTimer->setInterval(CleanerIntervalMs);
    QObject::connect(s.cleanerTimer, &zb::time::Timer::timeout, [] { runHook(&Lumo::cleaner); });
    s.cleanerTimer->start();
}

void Lumo::installServices(LumoServices services)
{
    cs().services = std::move(services);
}
const LumoServices& Lumo::services()
{
    return cs().services;
}

Lumo* Lumo::app()
{
    return cs().app;
}
APIProxy* Lumo::api()
{
    Lumo* a = app();
    return a ? a->m_api.get() : nullptr;
}
QString Lumo::instId()
{
    return cs().instId;
}
bool Lumo::reviewMode()
{
    return cs().reviewMode;
}
QString Lumo::locationCode()
{
    return cs().locationCode;
}
void Lumo::setLocationCode(const QString& code)
{
    cs().locationCode = code;
}
bool Lumo::logined()
{
    return cs().logined;
}
void Lumo::setLogined(bool v)
{
    cs().logined = v;
}
QString Lumo::social()
{
    return cs().social;
}
void Lumo::setSocial(const QString& v)
{
    cs().social = v;
}
const QVariantMap& Lumo::launchParameters() const
{
    if (const auto* bridge = qobject_cast<const ApiMobile*>(m_api.get()))
        return bridge->launchParameters();
    return m_launchParameters;
}

bool Lumo::childLock()
{
    return cs().childLock;
}
void Lumo::setChildLock(bool v)
{
    cs().childLock = v;
}
bool Lumo::fineOpened()
{
    return cs().fineOpened;
}
void Lumo::setFineOpened(bool v)
{
    cs().fineOpened = v;
}
QString Lumo::launchMode()
{
    return cs().launchMode;
}
bool Lumo::termsConfirmed()
{
    return cs().termsConfirmed;
}
void Lumo::setTermsConfirmed(bool v)
{
    cs().termsConfirmed = v;
}
bool Lumo::specialOffer()
{
    return cs().specialOffer;
}
void Lumo::setSpecialOffer(bool v)
{
    cs().specialOffer = v;
}
const QHash<QString, QStringList>& Lumo::allRoomsVsUsersID()
{
    return cs().allRoomsVsUsersID;
}
void Lumo::setAllRoomsVsUsersID(QHash<QString, QStringList> rooms)
{
    cs().allRoomsVsUsersID = std::move(rooms);
}
bool Lumo::noClick()
{
    return cs().noClick;
}

void Lumo::keyboardChanged(bool up)
{
    ClassState& s = cs();
    if (!s.noClickRelease) {
        s.noClickRelease = new zb::time::Timer(QCoreApplication::instance());
        s.noClickRelease->setSingleShot(true);
        s.noClickRelease->setInterval(NoClickReleaseMs);
        QObject::connect(s.noClickRelease, &zb::time::Timer::timeout, [] { cs().noClick = false; });
    }
    if (up) {
        s.noClickRelease->stop();
        s.noClick = true;
    } else {
        s.noClickRelease->start();
    }
}

int Lumo::multiplier()
{
    const auto& buff = cs().services.doubleCoinsBuff;
    if (buff && buff())
        return 2;
    return cs().multiplier;
}
void Lumo::setMultiplier(int v)
{
    cs().multiplier = v;
}

void Lumo::cleaner()
{
    runHook(cs().services.cleanFollowCache);
    runHook(cs().services.cleanGiftCache);
}

int Lumo::densityClass(double dpi)
{
    // The usual phone buckets, each class covering up to the middle of the next one.
    struct Bound {
        double below;
        int cls;
    };
    static constexpr Bound bounds[] = {{140, 120}, {200, 160}, {280, 240}, {400, 320}, {560, 480}};
    for (const Bound& b : bounds) {
        if (dpi < b.below)
            return b.cls;
    }
    return 640;
}

int Lumo::screenDensity(const QScreen* screen)
{
    const qint64 forced = zb::config::number(QStringLiteral("display.density"), 0);
    if (forced > 0)
        return int(std::min<qint64>(forced, 100000));
    return densityClass(screen ? screen->physicalDotsPerInch() : 96.0);
}

QString Lumo::chooseInstance(const std::optional<QString>& setting)
{
    return setting && !setting->isEmpty() ? *setting : DEFAULT_INSTANCE;
}

bool Lumo::isTooOld(const std::optional<QString>& minGeneration)
{
    if (!minGeneration)
        return false;
    // The leading whole number, as a number parser reads it; a huge one is still a number.
    const QString t = minGeneration->trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'-' || t[i] == u'+'))
        negative = t[i++] == u'-';
    double value = 0;
    bool digits = false;
    for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i) {
        value = value * 10 + (t[i].unicode() - u'0');
        digits = true;
    }
    if (!digits || negative)
        return false;
    return value > airShowerVersion;
}

QString Lumo::getString(const QString& key, bool emptyIfMissing, const QStringList& params)
{
    const auto text = StringStore::instance().getString(StringStore::BASE, key, params);
    if (!text || text->isEmpty())
        return emptyIfMissing ? QString() : key;
    return *text;
}

std::optional<QString> Lumo::getSettingsString(const QString& key)
{
    auto text = StringStore::instance().getString(StringStore::BASE, key, {}, QStringLiteral("en"));
    if (text && *text == QLatin1String("undefined"))
        return std::nullopt;
    return text;
}

void Lumo::reportUncaught(std::exception_ptr error)
{
    // An error thrown while reporting is reported the same way, once.
    for (int attempt = 0; attempt < 2 && error; ++attempt) {
        QString text;
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            text = QString::fromLocal8Bit(e.what());
        } catch (...) {
            return; // neither an error nor an error event: dropped unreported
        }
        error = nullptr;
        try {
            zb::analytics::tracker().trackException(text, false);
        } catch (...) {
            error = std::current_exception();
        }
    }
}

void Lumo::reportUncaught(const QString& text)
{
    try {
        zb::analytics::tracker().trackException(text, false);
    } catch (...) {
        reportUncaught(std::current_exception());
    }
}

Lumo::Lumo(QQmlEngine* engine, QObject* owner) : QQuickItem(nullptr), m_engine(engine)
{
    setParent(owner);
    setFlag(ItemIsFocusScope, true);
    m_rightToLeft = LumoPreloader::direction() == QLatin1String("rtl");
    connect(&LumoPreloader::fields(), &PreloaderFields::directionChanged, this,
            [this](const QString&, const QString& now) {
                const bool rtl = now == QLatin1String("rtl");
                if (rtl == m_rightToLeft)
                    return;
                m_rightToLeft = rtl;
                if (m_look)
                    m_look->setProperty("rightToLeft", rtl);
                emit rightToLeftChanged();
            });
    overlayHost() = std::make_unique<AppOverlayHost>(this);
    OverlayHost::install(overlayHost().get());
    UniversalActions::setOverlayParent(this);
    buildLayers();
}

Lumo::~Lumo()
{
    if (qApp)
        qApp->removeEventFilter(this);
    if (&OverlayHost::current() == overlayHost().get()) {
        OverlayHost::install(nullptr);
        overlayHost().reset();
    }
    FunctionUtils::setErrorHandler({});
    // The bridge may have touched the session's connections; none may outlive the application.
    m_api.reset();
    FMSRequest::reset();
    if (m_engine)
        disconnect(m_engine.data(), nullptr, this, nullptr);
}

void Lumo::buildLayers()
{
    if (!m_engine)
        return;
    QQmlComponent component(m_engine.data(), QUrl(QStringLiteral("qrc:/Lumo/App/LumoLook.qml")));
    QObject* made = component.create();
    m_look = qobject_cast<QQuickItem*>(made);
    if (!m_look) {
        delete made;
        reportUncaught(component.errorString());
        return;
    }
    QQmlEngine::setObjectOwnership(m_look, QQmlEngine::CppOwnership);
    m_look->setParent(this);
    m_look->setParentItem(this);
    m_look->setProperty("rightToLeft", m_rightToLeft);
    m_popupManager = m_look->findChild<PopUper*>(QStringLiteral("popupManager"));
    m_menu = m_look->findChild<SwipeMenuContainer*>(QStringLiteral("menu"));
    // Banners take the chat column's width; the chat screen spans the stage until it has its own.
    UpMessager::setHost({m_look->findChild<QQuickItem*>(QStringLiteral("bannerLayer")),
                         [this] { return width() / std::max(1e-9, double(Settings::SCALE_N)); }});
}

PopUper* Lumo::popupManager() const
{
    return qobject_cast<PopUper*>(m_popupManager);
}
SwipeMenuContainer* Lumo::menu() const
{
    return qobject_cast<SwipeMenuContainer*>(m_menu);
}

void Lumo::preinitialize(int densityClass)
{
    cs().app = this;
    Settings::applyDensity(densityClass);
    // The daily-bonus reminder is cancelled by the economy part once it exists.
}

void Lumo::creationComplete()
{
    if (m_created)
        return;
    m_created = true;
    // Hover notices are stopped before any component sees them.
    if (qApp)
        qApp->installEventFilter(this);
    FunctionUtils::setErrorHandler([](std::exception_ptr e) { reportUncaught(e); });
    if (m_engine)
        connect(m_engine.data(), &QQmlEngine::warnings, this, [](const QList<QQmlError>& errors) {
            for (const QQmlError& e : errors)
                reportUncaught(e.toString());
        });
    if (window())
        start();
}

bool Lumo::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
        if (auto* item = qobject_cast<QQuickItem*>(watched);
            item && (item == this || isAncestorOf(item)))
            return true;
        break;
    default:
        break;
    }
    return QQuickItem::eventFilter(watched, event);
}

void Lumo::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change != ItemSceneChange || !data.window || !m_created)
        return;
    if (m_started)
        FrameTicker::instance().attach(data.window);
    else
        start();
}

QSize Lumo::stageSize() const
{
    if (QQuickItem* p = parentItem())
        return p->size().toSize();
    if (QQuickWindow* w = window())
        return w->size();
    return {};
}

void Lumo::start()
{
    if (m_started)
        return;
    m_started = true;
    ClassState& s = cs();

    QLocale::setDefault(QLocale::system());
    FrameTicker::instance().attach(window());
    PoolUsers::addUser(User::make(QStringLiteral("n")));
    resizeDisplay(false);
    if (QQuickItem* stage = parentItem()) {
        m_resizeW =
            connect(stage, &QQuickItem::widthChanged, this, [this] { resizeDisplay(true); });
        m_resizeH =
            connect(stage, &QQuickItem::heightChanged, this, [this] { resizeDisplay(true); });
    }
    if (QInputMethod* keyboard = QGuiApplication::inputMethod())
        connect(keyboard, &QInputMethod::visibleChanged, this,
                [keyboard] { keyboardChanged(keyboard->isVisible()); });
    Tipser::setGooglePlayID(QStringLiteral("air.") + QCoreApplication::applicationName());

    s.instId =
        chooseInstance(getSettingsString(INSTANCE_SETTING + QString::number(airShowerVersion)));
    s.reviewMode = s.instId.contains(QLatin1String("review"));
    Settings::selectMainEndpoints();

    const QString stored =
        MySO::getLSO(QStringLiteral("ipNew"), QStringLiteral("locationCode")).toString();
    s.locationCode = stored.isEmpty() ? LumoPreloader::DFLT_LANG() : stored;
    My::setLangGroup(UniversalActions::checkLanguageGroup(LumoPreloader::DFLT_LANG()));

    s.logined = false;
    m_authMode = QStringLiteral("kx");
    m_api = std::make_unique<ApiMobile>();
    emit bridgeReady(m_api.get());
    s.launchMode = QStringLiteral("and");

    Event showApp(QString(zb::events::SHOW_APP), true);
    if (isTooOld(getSettingsString(MIN_GEN_SETTING))) {
        zb::events::dispatch(this, showApp);
        UniversalActions::progressDialog(false);
        showOldClientAlert();
    } else {
        m_apiListener = zb::events::addListener(
            m_api.get(), zb::events::MyCustomEvent::DONE, this, [this](Event& e) {
                auto* done = qobject_cast<zb::events::MyCustomEvent*>(&e);
                if (done &&
                    done->data().value(QStringLiteral("type")).toString() == QLatin1String("init"))
                    apiInit();
            });
        m_api->init(m_launchParameters);
        zb::events::dispatch(this, showApp);
    }
    ScreenHistory::addToScreenHistory(POSTERS);
    emit started();
}

void Lumo::showOldClientAlert()
{
    auto* alert = new PopupNewAlert;
    alert->setParent(this);
    alert->setState(QStringLiteral("oldClient"), {{QStringLiteral("showerVersionFromAms"), 10000}});
    alert->setNeedAuth(false);
    alert->setCantBeClosed(true);
    PopUper::show(alert);
}

void Lumo::apiInit()
{
    zb::events::removeListener(m_apiListener);
    m_apiListener = 0;
    const LumoServices& sv = cs().services;
    runHook(sv.connectFMS);
    runHook(sv.connectToLiveFMS);
    runHook(sv.connectProfiles);
    runHook(sv.connectPreviews);
}

void Lumo::deferred(const char* name, const std::function<void()>& fn)
{
    if (fn)
        FunctionUtils::callLater(FunctionUtils::Key::named(QLatin1String(name)), fn, LayoutDelayMs);
}

void Lumo::resizeDisplay(bool stageResize)
{
    // Components multiply their point sizes by SCALE_N, so this item stays unscaled and takes
    // the layout size in pixels.
    const QSize stage = stageSize();
    Settings::applyStageSize(stage.width(), stage.height());
    const double scale = Settings::SCALE_N;
    setSize(QSizeF(Settings::W * scale, Settings::H * scale));
    m_slided = false;
    if (stageResize)
        deferred("Lumo.chatGoDown", cs().services.chatGoDown);
    if (m_rightToLeft)
        deferred("Lumo.fitChatInput", cs().services.fitChatInput);
}

void Lumo::setDirection(const QString& direction)
{
    const bool changed = direction != LumoPreloader::direction();
    LumoPreloader::setDirection(direction);
    if (changed)
        deferred("Lumo.fitChatInput", cs().services.fitChatInput);
}

void Lumo::setLangModule(const QString& languageId)
{
    const QString lang = languageId.left(2);
    LumoPreloader::setDFLT_LANG(lang);
    setDirection(lang.startsWith(QLatin1String("ar")) ? QStringLiteral("rtl")
                                                      : QStringLiteral("ltr"));
    LumoPreloader::jsonResourceLoader().load(
        lang == QLatin1String("en") ? QStringList{lang} : QStringList{lang, QStringLiteral("en")});
    Settings::backButtonLabel = QString(QChar(0xE848));
    const QString group = UniversalActions::checkLanguageGroup(lang);
    const QString old = My::langGroup();
    if (group != old) {
        if (My::admin()) {
            // A moderator keeps the old group's chat; the new one is joined afresh so its
            // history is drawn.
            My::setLangGroup(group);
            ChatSO::disconnect(group);
            ChatSO::connect(group, true);
        } else {
            ChatSO::disconnect(old);
            My::setLangGroup(group);
            ChatSO::connect(group, true);
        }
    }
    JSONAPI::POST(QStringLiteral("set_lang"), {},
                  QVariantMap{{QStringLiteral("uid"), My::info() ? My::info()->iid() : QString()},
                              {QStringLiteral("lang"), lang},
                              {QStringLiteral("country"), cs().locationCode}});
    FMSRequest::updateLocale();
    NewcomerPromoSO::connect();
}

void Lumo::playEff(bool privateMessage)
{
    if (QMediaDevices::audioOutputs().isEmpty())
        return;
    QSoundEffect*& effect = privateMessage ? m_privateSound : m_publicSound;
    if (!effect) {
        effect = new QSoundEffect(this);
        effect->setSource(QUrl(privateMessage
                                   ? QStringLiteral("qrc:/Lumo/App/sounds/private.wav")
                                   : QStringLiteral("qrc:/Lumo/App/sounds/mention.wav")));
        effect->setVolume(float(EffectVolume));
    }
    effect->play();
}

void Lumo::reset()
{
    ClassState& s = cs();
    delete s.bandwidthTimer.data();
    delete s.cleanerTimer.data();
    delete s.noClickRelease.data();
    s = ClassState{};
}

namespace {
const ModuleReset registered{ResetOrder::Lumo, &Lumo::reset};
} // namespace

} // namespace lumo
