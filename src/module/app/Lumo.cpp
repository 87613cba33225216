/*
 * Runs the application's root item: it builds the QML look, sizes it to the stage, reads window
 * input, drives the drawer and layout states, and starts the session. Start-up goes through
 * preinitialize, creationComplete and start, which waits for a window; the bridge's "init" event
 * then opens the connections. Settings, navigation and full-screen changes meet in
 * updateLayoutStates and syncLook, which push values into the look. State that static methods
 * serve sits in one process-wide struct, outlives the item and is cleared by reset. Other modules
 * are reached through installed hooks, which may be empty.
 */
#include "module/app/Lumo.h"

#include "events/AuthEvent.h"
#include "events/Event.h"
#include "events/EventTypes.h"
#include "events/MyCustomEvent.h"
#include "module/app/ApiMobile.h"
#include "module/app/MainGP.h"
#include "module/app/UniversalActions.h"
#include "module/channels/ChatSO.h"
#include "module/channels/MySO.h"
#include "module/chat/input/ChatInput.h"
#include "module/chat/panel/ChatScreen.h"
#include "module/chat/tips/Tipser.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/core/SettingsNotifier.h"
#include "module/lang/JSONSimpleResourceLoader.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/StringStore.h"
#include "module/profiles/menu/SwipeMenuUser.h"
#include "module/profiles/moderation/Terms.h"
#include "module/profiles/selfie/PopUpSelfie.h"
#include "module/screens/drawer/DrawerHeadBlock.h"
#include "module/screens/interim/Placeholders.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/screens/nav/ScreenHistory.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "module/screens/room/RoomScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/session/FMSRequest.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/banner/UpMessager.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/menu/SlideAnimation.h"
#include "module/ui/menu/SwipeMenu.h"
#include "module/ui/menu/SwipeMenuContainer.h"
#include "module/ui/tips/ToolTip.h"
#include "module/ui/tips/ToolTipManager.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/GASender.h"
#include "module/utils/Hooks.h"
#include "module/utils/JSONAPI.h"
#include "platform/config/Deployment.h"
#include "platform/device/SoftKeyboard.h"
#include "platform/time/Clock.h"
#include "platform/time/Timer.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMediaDevices>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSoundEffect>
#include <QTouchEvent>
#include <QtQml/qqmlextensionplugin.h>

// The layers are made from the shell's QML module, linked in statically.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_VideoPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_BannerPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_EconomyPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ProfilesPlugin)

namespace lumo {

using zb::events::Event;

namespace {

// Holds what the static methods read and write. It belongs to the process and not to an item, so a
// new Lumo sees the old values until reset puts the defaults back.
struct ClassState {
    // A guarded pointer, so app() answers null once the item is destroyed.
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
    // Empty until a camera is chosen; orientation changes are ignored until then.
    std::optional<int> ownCamera;
    int myCamAngle = 0;
    LumoServices services;
    // Owned by the application object of the process, so they go before the clock does.
    QPointer<zb::time::Timer> bandwidthTimer;
    QPointer<zb::time::Timer> cleanerTimer;
    QPointer<zb::time::Timer> noClickRelease;
};
// A local static is built on first use, so callers do not depend on the order in which static
// objects are initialised.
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
    void slideDrawer() override { m_app->slider(); }
    double chatListWidth() const override { return m_app->chatColumnWidth(); }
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
        // Takes the focus from whichever item holds it; without a window or a focused item there
        // is nothing to do.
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
    // Reconnecting is allowed first, then the main and live connections are asked for in that
    // order.
    void reconnect() override
    {
        runHook(cs().services.allowReconnect);
        runHook(cs().services.connectFMS);
        runHook(cs().services.connectToLiveFMS);
    }

private:
    Lumo* m_app;
};

// Owns the host that OverlayHost holds by plain pointer, so the host must be uninstalled before
// this is emptied.
std::unique_ptr<AppOverlayHost>& overlayHost()
{
    static std::unique_ptr<AppOverlayHost> h;
    return h;
}

} // namespace

// Everything the window receives, before any item sees it: every key press goes to the screen
// history's key handler, the mouse's back button and Alt+Left stand for the back key, drags of
// the first pointer are read as swipes, and presses are swallowed while taps are blocked.
class Lumo::WindowInput final : public QObject {
public:
    // The filter is not installed here, as the item may have no window yet; watch does that when
    // one arrives.
    explicit WindowInput(Lumo* app) : m_app(app) {}
    ~WindowInput() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }
    // Moves the filter from the old window to the new one; null just takes it off. The press state
    // is cleared because a press begun in one window gets no matching release in the next.
    void watch(QQuickWindow* window)
    {
        if (m_window == window)
            return;
        if (m_window)
            m_window->removeEventFilter(this);
        m_window = window;
        m_tracking = m_swallowing = m_backHeld = false;
        if (window)
            window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning true from here on withholds an event from the window, and false lets it
        // through.
        if (watched != m_window)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            return key(static_cast<QKeyEvent*>(event));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            return mouse(static_cast<QMouseEvent*>(event));
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            return touch(static_cast<QTouchEvent*>(event));
        default:
            return false;
        }
    }

private:
    static bool backKey() { return ScreenHistory::backPressed(); }

    // Alt+Left, the desktop's back, is the key handler's own.
    static bool key(QKeyEvent* event) { return ScreenHistory::specialKeyAction(event); }

    bool mouse(QMouseEvent* event)
    {
        const QEvent::Type type = event->type();
        if (event->button() == Qt::BackButton) {
            if (type == QEvent::MouseButtonPress) {
                // The answer is kept so that the release shares the press's fate: if the back key
                // used the press, the window does not get a lone release.
                m_backHeld = backKey();
                return m_backHeld;
            }
            const bool held = m_backHeld;
            if (type == QEvent::MouseButtonRelease)
                m_backHeld = false;
            return held;
        }
        // A touch the window left unhandled comes again as a mouse event: the touch decided.
        if (event->pointingDevice() &&
            event->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen)
            return m_swallowing;
        if (type == QEvent::MouseButtonPress) {
            // A swipe starts with the left button alone. If another button is already down, the
            // press does not start tracking and just follows the current swallow state.
            if (event->button() != Qt::LeftButton || (event->buttons() & ~Qt::LeftButton))
                return m_swallowing;
            return begin(event->scenePosition());
        }
        if (type == QEvent::MouseButtonRelease) {
            if (event->button() != Qt::LeftButton)
                return m_swallowing;
            return end(event->scenePosition());
        }
        return m_swallowing;
    }

    bool touch(QTouchEvent* event)
    {
        // The first point alone is followed. An event without points counts as being at 0,0.
        const auto& points = event->points();
        const QPointF at = points.isEmpty() ? QPointF() : points.first().scenePosition();
        bool swallow = m_swallowing;
        switch (event->type()) {
        case QEvent::TouchBegin:
            swallow = begin(at);
            break;
        case QEvent::TouchEnd:
            swallow = end(at);
            break;
        case QEvent::TouchCancel:
            // The local swallow flag was copied before this clears the member, so the cancel that
            // ends a swallowed touch is withheld as well.
            m_tracking = m_swallowing = false;
            break;
        default:
            break;
        }
        // Filtering keeps the event from the window, and accepting it marks the touch as handled.
        if (swallow)
            event->accept();
        return swallow;
    }

    // Stays in force until end clears it, so the moves and the release of a blocked press are
    // withheld too. Without that, items would get a release with no press before it.
    bool swallowPress()
    {
        m_tracking = false;
        m_swallowing = true;
        ++m_app->m_swallowed;
        return true;
    }

    // Decides the fate of a press. Blocked taps are tested first, which leaves an armed click
    // guard untouched. The guard works for one press: if it runs until 1300, a press at 1200 is
    // swallowed and another at 1250 goes through, while a first press at 1400 just disarms it.
    bool begin(QPointF at)
    {
        m_swallowing = false;
        if (Lumo::noClick())
            return swallowPress();
        const qint64 now = zb::time::now();
        if (m_app->m_clickGuardArmed) {
            m_app->m_clickGuardArmed = false;
            if (now < m_app->m_clickGuardUntil)
                return swallowPress();
        }
        m_tracking = true;
        m_start = at;
        m_startAt = now;
        return false;
    }

    // A swallowed press ends before any swipe is considered, so a gesture begun while taps were
    // blocked moves nothing.
    bool end(QPointF at)
    {
        if (m_swallowing) {
            m_swallowing = false;
            return true;
        }
        if (!m_tracking)
            return false;
        m_tracking = false;
        // A slow drag is taken for scrolling or holding, not for a swipe.
        if (zb::time::now() - m_startAt > SwipeMaxMs)
            return false;
        // The threshold is given in layout units and scaled to pixels. The tiny floor keeps it
        // above zero: at a scale of 0 a tap that did not move would pass the distance test as a
        // swipe.
        const double minDistance = SwipeMinUnits * std::max(1e-9, double(Settings::SCALE_N));
        // The release itself still goes to whoever holds the press (a list's flick ends on it).
        if (const auto direction = swipeDirection(at - m_start, minDistance))
            m_app->swipe(*direction);
        return false;
    }

    Lumo* m_app;
    QPointer<QQuickWindow> m_window;
    bool m_tracking = false;
    bool m_swallowing = false;
    bool m_backHeld = false;
    QPointF m_start;
    qint64 m_startAt = 0;
};

// The ratio must be above 1.3, not equal to it: 1024 by 768 is about 1.33 and counts, 1300 by 1000
// does not. Dividing as doubles keeps a zero height from being an integer division by zero.
bool Lumo::isLandscape(int w, int h)
{
    return double(w) / double(h) > 1.3;
}

// Full screen wins over the location. In a room the horizontal layout needs both a landscape shape
// and the minimum width, so a small phone held sideways keeps the mobile one.
QString Lumo::appStateFor(const QString& location, int w, int h, bool fullScreen)
{
    if (fullScreen)
        return ROOM_FULL_SCREEN;
    if (location == NavigationLogic::ROOM)
        return isLandscape(w, h) && w >= Settings::PAD_MIN_PX ? TAB_H_ROOM : MOBILE_ROOM;
    if (location == NavigationLogic::POSTERS)
        return MOBILE_POSTERS;
    return MOBILE_CHAT;
}

// Uses the same size test as appStateFor, so the split chat and the horizontal room layout switch
// at the same size. Change both together. Full screen plays no part here.
QString Lumo::chatStateFor(const QString& location, int w, int h)
{
    if (location == NavigationLogic::ROOM)
        return isLandscape(w, h) && w >= Settings::PAD_MIN_PX ? ROOM_SPLIT : ROOM_POP_UP;
    return CHAT_ONLY;
}

// Gives the group names for both kinds of state, layout and chat. An unknown state yields an empty
// list.
QStringList Lumo::stateGroups(const QString& state)
{
    static const QHash<QString, QStringList> groups{
        {MOBILE_POSTERS,
         {QStringLiteral("compact"), QStringLiteral("posters"), QStringLiteral("base")}},
        {TAB_H_ROOM,
         {QStringLiteral("horizontal"), QStringLiteral("compact"), QStringLiteral("room")}},
        {MOBILE_ROOM,
         {QStringLiteral("compact"), QStringLiteral("room"), QStringLiteral("base"),
          QStringLiteral("chatPopUp")}},
        {MOBILE_CHAT, {QStringLiteral("compact"), QStringLiteral("chat"), QStringLiteral("base")}},
        {ROOM_FULL_SCREEN, {QStringLiteral("room"), QStringLiteral("base")}},
        {CHAT_ONLY, {QStringLiteral("main")}},
        {ROOM_SPLIT, {QStringLiteral("room")}},
        {ROOM_POP_UP, {QStringLiteral("room")}},
    };
    return groups.value(state);
}

// Answers 1 for right, -1 for left and 0 for either vertical direction. With a minimum of 40, a
// move of -90 by 30 gives -1, since 90 is at least twice 30; 50 by 30 gives nothing, being too
// slanted for one axis and too short for the other.
std::optional<int> Lumo::swipeDirection(QPointF delta, double minDistance)
{
    const double dx = std::abs(delta.x());
    const double dy = std::abs(delta.y());
    if (!std::isfinite(dx) || !std::isfinite(dy))
        return std::nullopt;
    // Clearly along one axis: twice as far along it as across it.
    if (dx >= minDistance && dx >= 2 * dy)
        return delta.x() > 0 ? 1 : -1;
    if (dy >= minDistance && dy >= 2 * dx)
        return 0;
    return std::nullopt;
}

// The picture needs turning when the device's posture and the camera's mounting disagree. Upright
// with a mounting of 270 gives 270, and upright with 0 gives 0. Held sideways, a mounting of 0
// gives 90 and one of 180 gives 270.
int Lumo::cameraAngle(zb::device::Orientation device, int mounting)
{
    const bool upright = zb::device::isUpright(device);
    const bool rotated =
        upright ? (mounting == 90 || mounting == 270) : (mounting == 0 || mounting == 180);
    if (!rotated)
        return 0;
    return mounting == 90 || mounting == 0 ? 90 : 270;
}

void Lumo::setOwnCamera(std::optional<int> index)
{
    cs().ownCamera = index;
}
std::optional<int> Lumo::ownCamera()
{
    return cs().ownCamera;
}
int Lumo::myCamAngle()
{
    return cs().myCamAngle;
}

// A default-built QLocale follows the application default, which start sets to the system's
// locale.
QLocale Lumo::numFormatter()
{
    return QLocale();
}

// The bandwidth timer doubles as the mark that this has run, so a second call does nothing. After
// reset has deleted the timers it can run again. The timers are children of the application
// object, which therefore has to exist first.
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

// Replaces the whole set. Code that adds a single hook has to start from a copy of services(), or
// it wipes the others.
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
// Null before preinitialize has set the app, before start has made the bridge, and after the item
// is gone, so callers must test it.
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
// The drawer's head is told on every call, even when the value stays the same.
void Lumo::setLogined(bool v)
{
    cs().logined = v;
    DrawerHeadBlock::signInChanged();
}
QString Lumo::social()
{
    return cs().social;
}
void Lumo::setSocial(const QString& v)
{
    cs().social = v;
}
// Once the bridge exists its parameters are the ones in force; until then the item's own copy
// answers.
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

// Taps are blocked as soon as the keyboard comes up and released a little after it goes down. If
// it comes up again during that wait, the stopped timer keeps the block in place.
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

// An active buff answers 2 whatever value is stored; the stored one counts again when the buff
// ends.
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
    // The bounds must stay in rising order because the first one above the value wins. A dpi of
    // 139 gives 120, exactly 140 gives 160, and 560 or more falls through to 640.
    static constexpr Bound bounds[] = {{140, 120}, {200, 160}, {280, 240}, {400, 320}, {560, 480}};
    for (const Bound& b : bounds) {
        if (dpi < b.below)
            return b.cls;
    }
    return 640;
}

// A positive configured value overrides the screen and is capped before it is narrowed to int.
// With no screen 96 dpi is assumed, which lands in class 120.
int Lumo::screenDensity(const QScreen* screen)
{
    const qint64 forced = zb::config::number(QStringLiteral("display.density"), 0);
    if (forced > 0)
        return int(std::min<qint64>(forced, 100000));
    return densityClass(screen ? screen->physicalDotsPerInch() : 96.0);
}

// A missing setting and an empty one both give the default, because getSettingsString hands an
// empty text through as it is.
QString Lumo::chooseInstance(const std::optional<QString>& setting)
{
    return setting && !setting->isEmpty() ? *setting : DEFAULT_INSTANCE;
}

// Tells whether the required generation is above this build's, equal being new enough. Text after
// the digits is ignored, so " 12abc" reads as 12. Empty text, text without leading digits and
// negative numbers never lock a client out. The value is a double, so a long row of digits cannot
// overflow an integer.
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

// An empty translation counts as missing. The key itself is returned then, unless the caller asked
// for an empty string.
QString Lumo::getString(const QString& key, bool emptyIfMissing, const QStringList& params)
{
    const auto text = StringStore::instance().getString(StringStore::BASE, key, params);
    if (!text || text->isEmpty())
        return emptyIfMissing ? QString() : key;
    return *text;
}

// Asks the store with "en" as its last argument. The literal text "undefined" counts as no
// setting, which lets callers fall back to their defaults.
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
        // Cleared before the report, so the loop goes round again only if the reporting itself
        // throws. A failure on the second attempt is dropped, which rules out an endless chain.
        error = nullptr;
        try {
            GASender::trackException(text, false);
        } catch (...) {
            error = std::current_exception();
        }
    }
}

// For errors that arrive as text, such as QML warnings. If reporting throws, that new error goes
// to the overload above, which makes at most two attempts.
void Lumo::reportUncaught(const QString& text)
{
    try {
        GASender::trackException(text, false);
    } catch (...) {
        reportUncaught(std::current_exception());
    }
}

// Makes the parts that need no window. buildLayers comes last because it ends by placing the
// drawer and syncing the look, which read the edge and slide made before it.
Lumo::Lumo(QQmlEngine* engine, QObject* owner) : QQuickItem(nullptr), m_engine(engine)
{
    setParent(owner);
    setFlag(ItemIsFocusScope, true);
    // The menu layer of the look builds its reserve user sheet with this.
    SwipeMenuUser::install();
    m_rightToLeft = LumoPreloader::direction() == QLatin1String("rtl");
    connect(&LumoPreloader::fields(), &PreloaderFields::directionChanged, this,
            [this](const QString&, const QString& now) {
                const bool rtl = now == QLatin1String("rtl");
                if (rtl == m_rightToLeft)
                    return;
                m_rightToLeft = rtl;
                if (m_look)
                    m_look->setProperty("rightToLeft", rtl);
                placeDrawer();
                emit rightToLeftChanged();
            });
    // Holds the drawer's position in layout units: -drawerW is closed and 0 is open. It has an
    // owner but no parent item, so it is not drawn. The slide moves its x, and every change runs
    // placeDrawer, which carries the value to the visible drawer.
    m_drawerEdge = new QQuickItem;
    m_drawerEdge->setParent(this);
    m_drawerEdge->setX(-double(Settings::drawerW));
    connect(m_drawerEdge, &QQuickItem::xChanged, this, &Lumo::placeDrawer);
    m_slide = new SlideAnimation(m_drawerEdge);
    m_chatScroll = new zb::time::Timer(this);
    m_chatScroll->setSingleShot(true);
    m_chatScroll->setInterval(ChatScrollDelayMs);
    // The state is tested when the timer fires, as the layout may have changed since it was
    // started.
    connect(m_chatScroll, &zb::time::Timer::timeout, this, [this] {
        if (m_chatState == ROOM_POP_UP)
            ChatScreen::forceScrollBattleChat();
    });
    m_input = std::make_unique<WindowInput>(this);
    connect(this, &QQuickItem::widthChanged, this, &Lumo::placeDrawer);
    overlayHost() = std::make_unique<AppOverlayHost>(this);
    OverlayHost::install(overlayHost().get());
    UniversalActions::setOverlayParent(this);
    buildLayers();
}

// The input filter goes first, so no window event reaches an item that is half torn down.
Lumo::~Lumo()
{
    m_input.reset();
    if (qApp)
        qApp->removeEventFilter(this);
    // The host is uninstalled just when it is still the current one, and before it is freed, so
    // OverlayHost is not left with a dangling pointer.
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

// Creates the look and finds its layers by object name, so those names must match the QML. If
// creation fails, the QML error is reported and m_look stays null; the methods that can run
// without it test for that.
void Lumo::buildLayers()
{
    if (!m_engine)
        return;
    QQmlComponent component(m_engine.data(), QUrl(QStringLiteral("qrc:/Lumo/App/LumoLook.qml")));
    QObject* made = component.create();
    m_look = qobject_cast<QQuickItem*>(made);
    if (!m_look) {
        // Covers a root object that is not a visual item; deleting null after a failed creation
        // does no harm.
        delete made;
        reportUncaught(component.errorString());
        return;
    }
    // Keeps the QML garbage collector from taking the item. The two parents below do different
    // jobs: the QObject parent deletes it, and the parent item puts it on screen.
    QQmlEngine::setObjectOwnership(m_look, QQmlEngine::CppOwnership);
    m_look->setParent(this);
    m_look->setParentItem(this);
    m_look->setProperty("rightToLeft", m_rightToLeft);
    m_popupManager = m_look->findChild<PopUper*>(QStringLiteral("popupManager"));
    m_menu = m_look->findChild<SwipeMenuContainer*>(QStringLiteral("menu"));
    // Banners take the chat column's width; the chat screen spans the stage until it has its own.
    UpMessager::setHost({m_look->findChild<QQuickItem*>(QStringLiteral("bannerLayer")),
                         [this] { return width() / std::max(1e-9, double(Settings::SCALE_N)); }});
    buildFrame();
}

// Needs m_look, so buildLayers calls it after its check. The final three calls bring a new look up
// to date with settings that changed before these connections existed.
void Lumo::buildFrame()
{
    m_drawer = m_look->findChild<QQuickItem*>(QStringLiteral("navigationDrawer"));
    m_dim = m_look->findChild<QQuickItem*>(QStringLiteral("slideSwitcher"));
    m_mainGP = new MainGP(m_look->findChild<QQuickItem*>(QStringLiteral("mainGP")), this);
    connect(m_mainGP, &MainGP::chatWidthChanged, this, &Lumo::syncLook);
    // A signal declared in QML has no C++ member pointer, hence the string form of connect. A
    // misspelt name shows up as a warning at run time, not as a build error.
    connect(m_look, SIGNAL(dimPressed()), this, SLOT(slider()));
    connect(NavigationLogic::notifier(), &NavigationLogic::locationChanged, this,
            &Lumo::updateLayoutStates);
    connect(RoomScreen::notifier(), &RoomScreenNotifier::fullScreenChanged, this,
            &Lumo::updateLayoutStates);
    connect(SettingsNotifier::instance(), &SettingsNotifier::changed, this,
            [this](const QString& name, const QVariant&, const QVariant&) {
                if (name == QLatin1String("W") || name == QLatin1String("H"))
                    updateLayoutStates();
                else if (name == QLatin1String("chatHalfW") || name == QLatin1String("SCALE_N"))
                    syncLook();
                else if (name == QLatin1String("drawerW")) {
                    // The edge is measured against the drawer's width, so after a change of width
                    // the old position no longer means closed and the drawer is put back.
                    syncLook();
                    closeDrawerAtOnce();
                }
            });
    syncLook();
    updateLayoutStates();
    placeDrawer();
}

// Stores both states and hands them to the look before emitting either signal. A listener to one
// signal therefore never reads a stale value of the other.
void Lumo::updateLayoutStates()
{
    const QString location = NavigationLogic::location();
    const QString layout =
        appStateFor(location, Settings::W, Settings::H, RoomScreen::fullScreen());
    const QString chat = chatStateFor(location, Settings::W, Settings::H);
    const bool layoutChanged = layout != m_layoutState;
    const bool chatChanged = chat != m_chatState;
    m_layoutState = layout;
    m_chatState = chat;
    if (m_look) {
        m_look->setProperty("chatState", chat);
        m_look->setProperty("layoutState", layout);
    }
    if (layoutChanged)
        emit layoutStateChanged();
    if (chatChanged)
        emit chatStateChanged();
}

void Lumo::syncLook()
{
    if (!m_look)
        return;
    m_look->setProperty("unit", double(Settings::SCALE_N));
    m_look->setProperty("chatHalfW", int(Settings::chatHalfW));
    m_look->setProperty("drawerW", int(Settings::drawerW));
    // The scale may have changed, and the drawer's pixel position depends on it.
    placeDrawer();
}

// Turns pixels back into layout units: 720 pixels at a scale of 2 give 360. With a hidden chat, or
// none, the full layout width is the answer.
double Lumo::chatColumnWidth() const
{
    const QQuickItem* chat =
        m_look ? m_look->findChild<QQuickItem*>(QStringLiteral("chatScreen")) : nullptr;
    if (!chat || !chat->isVisible())
        return Settings::W;
    return chat->width() / std::max(1e-9, double(Settings::SCALE_N));
}

double Lumo::drawerX() const
{
    return m_drawerEdge ? m_drawerEdge->x() : -double(Settings::drawerW);
}

// Follows the drawer in a straight line. With a width of 200, an x of -200 gives 0, -100 gives
// half of DimAlpha and 0 gives all of it. The width is at least 1, so there is no division by
// zero.
double Lumo::dimOpacity() const
{
    const double width = std::max(1.0, double(Settings::drawerW));
    return std::clamp(DimAlpha * (1 + drawerX() / width), 0.0, DimAlpha);
}

bool Lumo::drawerSliding() const
{
    return m_slide && m_slide->isPlaying();
}

void Lumo::placeDrawer()
{
    // The move and the fade are one effect: the overlay's opacity follows the drawer's edge.
    const double scale = Settings::SCALE_N;
    const double edge = drawerX() * scale;
    if (m_drawer) {
        const double w = m_drawer->width();
        // From right to left the position is mirrored. On a 400-pixel stage a 200-pixel drawer
        // sits at 400 when closed, just past the right side, and at 200 when open.
        m_drawer->setX(m_rightToLeft ? width() - w - edge : edge);
    }
    if (m_dim)
        m_dim->setOpacity(dimOpacity());
    emit drawerXChanged();
}

void Lumo::setSlided(bool on)
{
    if (m_slided == on)
        return;
    m_slided = on;
    if (m_look)
        m_look->setProperty("slided", on);
    emit slidedChanged();
}

// Skips the animation. The slide is stopped first, since a running one would move the edge again.
// The input is shown only if the drawer was out, because opening is what hid it. placeDrawer is
// called outright because setting x to the value it already has emits no change.
void Lumo::closeDrawerAtOnce()
{
    m_slide->stop();
    m_chatScroll->stop();
    if (m_slided)
        ChatInput::setInputVisible(true);
    setSlided(false);
    m_drawerEdge->setX(-double(Settings::drawerW));
    placeDrawer();
}

// Toggles the drawer. A popup that must stay open prevents opening but not closing.
void Lumo::slider()
{
    if (!m_slided) {
        IPopUp* shown = PopUper::currentScreen();
        if (shown && shown->cantBeClosed())
            return;
    }
    m_slide->stop();
    // The edge's position decides, not m_slided. Any x below 0 counts as not yet open, so a call
    // in the middle of a slide sends the drawer to the open position.
    if (drawerX() >= 0) {
        setSlided(false);
        ChatInput::setInputVisible(true);
        m_slide->play(QPointF(-double(Settings::drawerW), 0));
    } else {
        setSlided(true);
        ChatInput::setInputVisible(false);
        m_chatScroll->start();
        m_slide->play(QPointF(0, 0));
    }
}

// Hands a swipe to one taker, in order: an open sheet or the drawing box uses it up, then the
// terms pages turn, and last the drawer moves. The click guard is set before all of that, so it is
// armed even by a swipe that changes nothing.
void Lumo::swipe(int direction)
{
    // A swipe often ends in a click.
    m_clickGuardUntil = zb::time::now() + SwipeClickGuardMs;
    m_clickGuardArmed = true;
    if (SwipeMenuContainer* sheets = menu(); sheets && sheets->showed())
        return;
    if (direction == 0)
        return;
    // Back is a swipe to the right in left-to-right layouts and to the left in mirrored ones.
    const bool back = (direction > 0) != m_rightToLeft;
    if (RoomScreen::drawBox())
        return;
    IPopUp* shown = PopUper::currentScreen();
    if (auto* terms = qobject_cast<Terms*>(shown ? shown->popupItem() : nullptr)) {
        const QStringList& pages = Terms::states();
        const qsizetype at = pages.indexOf(terms->page());
        const qsizetype next = back ? at - 1 : at + 1;
        // An unknown page has index -1 and does not move, and the first and last pages do not
        // wrap. The swipe is used up either way, so the drawer stays put behind the terms.
        if (at >= 0 && next >= 0 && next < pages.size())
            terms->setPage(pages.at(next));
        return;
    }
    // Back opens a closed drawer and the opposite swipe closes an open one; the other two pairings
    // do nothing.
    if (back != m_slided)
        slider();
}

void Lumo::updateOrientationChange()
{
    updateOrientationChange(zb::device::screenOrientation().orientation());
}

// Acts for the current application item and only when a camera is chosen. The selfie popup is
// refreshed on every call, while the broadcast and the callee are told only of a new angle.
void Lumo::updateOrientationChange(zb::device::Orientation orientation)
{
    ClassState& s = cs();
    if (app() != this || !s.ownCamera)
        return;
    const int mounting = zb::device::screenOrientation().cameraMounting(*s.ownCamera);
    const int angle = cameraAngle(orientation, mounting);
    PopUpSelfie::isRotatedVideo =
        PopUpSelfie::rotatedFor(zb::device::isUpright(orientation), mounting);
    IPopUp* current = PopUper::currentScreen();
    if (auto* selfie = qobject_cast<PopUpSelfie*>(current ? current->popupItem() : nullptr))
        selfie->setCamera(selfie->camera());
    // An unchanged angle must stop here, or each orientation notice would restart the running
    // broadcast.
    if (angle == s.myCamAngle)
        return;
    // Stored before the restart, so that myCamAngle() already gives the new angle to code that
    // runs from it.
    s.myCamAngle = angle;
    const QString room = RoomsManager::broadcastingInRoomNow();
    if (!room.isEmpty())
        RoomsManager::startMyBroadcast(room, false);
    const QString callee = s.services.outgoingCallee ? s.services.outgoingCallee() : QString();
    if (!callee.isEmpty() && FMSRequest::checkConnection())
        FMSRequest::call(QStringLiteral("updateIncomingCallAngle"), {},
                         {zb::amf::Value(callee), zb::amf::Value(angle)});
}

void Lumo::watchWindow(QQuickWindow* window)
{
    m_input->watch(window);
}

PopUper* Lumo::popupManager() const
{
    return qobject_cast<PopUper*>(m_popupManager);
}
SwipeMenuContainer* Lumo::menu() const
{
    return qobject_cast<SwipeMenuContainer*>(m_menu);
}

// Makes this item the one that app() and api() answer with; until it runs both give null.
void Lumo::preinitialize(int densityClass)
{
    cs().app = this;
    Settings::applyDensity(densityClass);
    // The daily-bonus reminder is cancelled by the economy part once it exists.
}

// Runs once. Start-up goes on at once if the item is already in a window; otherwise itemChange
// calls start when one arrives.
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

// Installed on the application, so it sees the events of all objects and passes on anything but
// hover notices for this item and its descendants.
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

// Input follows the item into a new window, and a null window takes the filter off. Before
// creationComplete nothing more happens. The first window after it starts the application, and
// later ones just move the frame ticker across.
void Lumo::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange)
        watchWindow(data.window);
    if (change != ItemSceneChange || !data.window || !m_created)
        return;
    if (m_started)
        FrameTicker::instance().attach(data.window);
    else
        start();
}

// The parent item is preferred to the window. With neither, the size is Qt's invalid one, -1 by
// -1.
QSize Lumo::stageSize() const
{
    if (QQuickItem* p = parentItem())
        return p->size().toSize();
    if (QQuickWindow* w = window())
        return w->size();
    return {};
}

// Does the one-time start-up, and its order matters: sizes come first, then the instance and
// language, then the bridge, and last the login event path.
void Lumo::start()
{
    if (m_started)
        return;
    m_started = true;
    ClassState& s = cs();

    QLocale::setDefault(QLocale::system());
    FrameTicker::instance().attach(window());
    ToolTipManager::install(this);
    ToolTipManager::setShowDelay(500);
    ToolTipManager::setScrubDelay(0);
    ToolTipManager::setToolTipClass<ToolTip>();
    PoolUsers::addUser(User::make(QStringLiteral("n")));
    // The first sizing is no stage resize, so it does not ask the chat to scroll down. The two
    // connections below pass true for later changes.
    resizeDisplay(false);
    if (QQuickItem* stage = parentItem()) {
        m_resizeW =
            connect(stage, &QQuickItem::widthChanged, this, [this] { resizeDisplay(true); });
        m_resizeH =
            connect(stage, &QQuickItem::heightChanged, this, [this] { resizeDisplay(true); });
    }
    if (m_mainGP)
        m_mainGP->resized();
    watchWindow(window());
    connect(&zb::device::softKeyboard(), &zb::device::SoftKeyboard::visibilityChanged, this,
            [](bool up) { keyboardChanged(up); });
    connect(&zb::device::screenOrientation(), &zb::device::ScreenOrientation::orientationChanged,
            this, [this](zb::device::Orientation o) { updateOrientationChange(o); });
    Tipser::setGooglePlayID(QStringLiteral("air.") + QCoreApplication::applicationName());

    s.instId =
        chooseInstance(getSettingsString(INSTANCE_SETTING + QString::number(airShowerVersion)));
    // Derived from the instance name, so it has to follow the choice above.
    s.reviewMode = s.instId.contains(QLatin1String("review"));
    Settings::selectMainEndpoints();

    // The location code saved locally wins; the default language stands in on a first run.
    const QString stored =
        MySO::getLSO(QStringLiteral("ipNew"), QStringLiteral("locationCode")).toString();
    s.locationCode = stored.isEmpty() ? LumoPreloader::DFLT_LANG() : stored;
    My::setLangGroup(UniversalActions::checkLanguageGroup(LumoPreloader::DFLT_LANG()));

    s.logined = false;
    m_authMode = QStringLiteral("kx");
    m_api = std::make_unique<ApiMobile>();
    // Emitted before init is called, so that listeners can attach to the bridge in time for its
    // first events.
    emit bridgeReady(m_api.get());
    s.launchMode = QStringLiteral("and");

    Event showApp(QString(zb::events::SHOW_APP), true);
    // An outdated client still shows its window, but the bridge is not initialised. apiInit
    // therefore never runs and opens no connections.
    if (isTooOld(getSettingsString(MIN_GEN_SETTING))) {
        zb::events::dispatch(this, showApp);
        UniversalActions::progressDialog(false);
        showOldClientAlert();
    } else {
        // The listener is added before init, so an "init" event raised during that call is not
        // lost. Other event types are ignored.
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

// The alert cannot be dismissed, which leaves the outdated client at this notice.
void Lumo::showOldClientAlert()
{
    auto* alert = new PopupNewAlert;
    alert->setParent(this);
    alert->setState(QStringLiteral("oldClient"), {{QStringLiteral("showerVersionFromAms"), 10000}});
    alert->setNeedAuth(false);
    alert->setCantBeClosed(true);
    PopUper::show(alert);
}

// The listener goes first, so a repeated "init" event does not connect a second time. The hooks
// then run in a fixed order: main, live, profiles, previews.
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

// An empty hook is skipped, so callers can pass any service unchecked. The name makes the key for
// the call, and both users of fitChatInput give the same one.
void Lumo::deferred(const char* name, const std::function<void()>& fn)
{
    if (fn)
        FunctionUtils::callLater(FunctionUtils::Key::named(QLatin1String(name)), fn, LayoutDelayMs);
}

// The stage size goes into Settings before the scale and layout size are read back. The drawer is
// closed because its old place belongs to the old size.
void Lumo::resizeDisplay(bool stageResize)
{
    // Components multiply their point sizes by SCALE_N, so this item stays unscaled and takes
    // the layout size in pixels.
    const QSize stage = stageSize();
    Settings::applyStageSize(stage.width(), stage.height());
    const double scale = Settings::SCALE_N;
    setSize(QSizeF(Settings::W * scale, Settings::H * scale));
    syncLook();
    closeDrawerAtOnce();
    if (stageResize)
        deferred("Lumo.chatGoDown", cs().services.chatGoDown);
    if (m_rightToLeft)
        deferred("Lumo.fitChatInput", cs().services.fitChatInput);
}

void Lumo::setDirection(const QString& direction)
{
    // Compared before the new direction is stored; afterwards the two would be equal and the input
    // would never be refitted.
    const bool changed = direction != LumoPreloader::direction();
    LumoPreloader::setDirection(direction);
    if (changed)
        deferred("Lumo.fitChatInput", cs().services.fitChatInput);
}

// Switches language, text direction and chat group together. The first two letters count, so
// "en-US" becomes "en", and "ar" turns the layout right to left. For "fr" both "fr" and "en" are
// loaded, while English is loaded just once. The chat is left alone if the language group stays
// the same.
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
            // An ordinary user has one group's chat, so the old one is left before the group
            // changes and the new one is joined.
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

// Without an audio output it returns before a sound object is made.
void Lumo::playEff(bool privateMessage)
{
    if (QMediaDevices::audioOutputs().isEmpty())
        return;
    // A reference to the member pointer, so the sound made on first use is kept and played again
    // later.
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

// The timers are deleted by hand because the application object owns them. Replacing the struct
// would merely forget the pointers and leave the timers running.
void Lumo::reset()
{
    ClassState& s = cs();
    delete s.bandwidthTimer.data();
    delete s.cleanerTimer.data();
    delete s.noClickRelease.data();
    s = ClassState{};
}

namespace {
// Constructing this object at static initialisation hands reset over, together with its place in
// the reset order.
const ModuleReset registered{ResetOrder::Lumo, &Lumo::reset};
} // namespace

} // namespace lumo
