#pragma once

#include "platform/device/Orientation.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QLocale>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QVariantMap>

class QQmlEngine;
class QQuickWindow;
class QScreen;
class QSoundEffect;

namespace zb::time {
class Timer;
}

namespace lumo {

class MainGP;
class PopUper;
class SlideAnimation;
class SwipeMenuContainer;

class APIProxy;

// What the application object calls in parts that the session and feature subsystems bring:
// each is installed by the program's start-up once its part exists; an empty one is skipped.
struct LumoServices {
    std::function<void()> connectFMS;       // main connection of the session object
    std::function<void()> connectToLiveFMS; // stream connection of the session object
    std::function<void()> connectProfiles;  // AMSUserLoader::connectToAMS
    std::function<void()> connectPreviews;  // AMSPreviewer::connectToAMS
    std::function<void()> bandwidthCheck;   // GASender::bandwidthCheck
    std::function<void()> cleanFollowCache; // PopupSubscription::cacheCleaner
    std::function<void()> cleanGiftCache;   // SwipeAllGifts::cacheCleaner
    std::function<bool()> doubleCoinsBuff;  // the signed-in user holds the double-coins buff
    std::function<void()> fitChatInput;     // ChatInput::setInputSize
    std::function<void()> chatGoDown;       // newest line of the chat list
    std::function<void()> closeBanner;      // UpMessager::close
    std::function<void()> allowReconnect;   // allowRec of the session object
    // The called user's id while the call dialog shows an outgoing call ("iCall"); empty
    // otherwise, and while there is no call dialog.
    std::function<QString()> outgoingCallee;
};

// The module's application object: scales the display to the density, runs the start-up that
// ends with the launcher bridge opening the connections, and offers the app-wide services.
class Lumo : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY rightToLeftChanged)
    Q_PROPERTY(QString layoutState READ layoutState NOTIFY layoutStateChanged)
    Q_PROPERTY(QString chatState READ chatState NOTIFY chatStateChanged)
    Q_PROPERTY(bool slided READ slided NOTIFY slidedChanged)
    Q_PROPERTY(double drawerX READ drawerX NOTIFY drawerXChanged)
public:
    static constexpr int airShowerVersion = 47;
    static constexpr int gen = 49;
    static constexpr qint64 BandwidthCheckIntervalMs = 200000;
    static constexpr qint64 CleanerIntervalMs = 300000;
    static constexpr qint64 LayoutDelayMs = 100;
    static constexpr qint64 NoClickReleaseMs = 200;
    static constexpr double EffectVolume = 0.3;
    static inline const QString INSTANCE_SETTING = QStringLiteral("lumo_settings_and_inst_");
    static inline const QString MIN_GEN_SETTING =
        QStringLiteral("lumo_settings_android_min_shower_gen");
    static inline const QString DEFAULT_INSTANCE = QStringLiteral("nolt");
    static inline const QString POSTERS = QStringLiteral("posters");

    // The frame's layout states and the chat screen's own states.
    static inline const QString MOBILE_POSTERS = QStringLiteral("mobilePosters");
    static inline const QString TAB_H_ROOM = QStringLiteral("tabHRoom");
    static inline const QString MOBILE_ROOM = QStringLiteral("mobileRoom");
    static inline const QString MOBILE_CHAT = QStringLiteral("mobileChat");
    static inline const QString ROOM_FULL_SCREEN = QStringLiteral("roomFullScreen");
    static inline const QString CHAT_ONLY = QStringLiteral("chatOnly");
    static inline const QString ROOM_SPLIT = QStringLiteral("roomSplit");
    static inline const QString ROOM_POP_UP = QStringLiteral("roomPopUp");
    static constexpr double DimAlpha = 0.6;
    static constexpr qint64 ChatScrollDelayMs = 350;
    static constexpr qint64 SwipeClickGuardMs = 500;
    // A drag counts as a swipe from this many layout units along its main axis.
    static constexpr double SwipeMinUnits = 40;
    // ... and when it took no longer than this.
    static constexpr qint64 SwipeMaxMs = 1000;

    // Class initialisation: the process-long timers. Runs once; later calls do nothing.
    static void initClass();
    static void installServices(LumoServices services);
    static const LumoServices& services();

    static Lumo* app();
    static APIProxy* api();
    static QString instId();
    static bool reviewMode();
    static QString locationCode();
    static void setLocationCode(const QString& code);
    static bool logined();
    static void setLogined(bool v);
    // The sign-in network of the current session.
    static QString social();
    static void setSocial(const QString& v);
    // The account is locked as a minor's.
    static bool childLock();
    static void setChildLock(bool v);
    // The penalty page shows in the launcher's web view.
    static bool fineOpened();
    static void setFineOpened(bool v);
    static QString launchMode();
    // The user has accepted the broadcast terms (the per-user store says so at log-in).
    static bool termsConfirmed();
    static void setTermsConfirmed(bool v);
    // The server's "specialOffer" setting from "basicData".
    static bool specialOffer();
    static void setSpecialOffer(bool v);
    // Who is in which room, from the last presence update.
    static const QHash<QString, QStringList>& allRoomsVsUsersID();
    static void setAllRoomsVsUsersID(QHash<QString, QStringList> rooms);
    // True while the soft keyboard is up and for NoClickReleaseMs after it goes down.
    static bool noClick();
    // The soft keyboard starts to come up (true) or has gone down (false).
    static void keyboardChanged(bool up);
    // 2 while the double-coins buff runs, else the stored value.
    static int multiplier();
    static void setMultiplier(int v);
    static void cleaner();
    // Coins, counts and durations: the device's locale, whatever the interface language.
    static QLocale numFormatter();

    // The density class for a screen's dots per inch.
    static int densityClass(double dpi);
    // The screen's class, or the "display.density" setting when it is set.
    static int screenDensity(const QScreen* screen);

    // The instance named by the server setting, "nolt" when there is none.
    static QString chooseInstance(const std::optional<QString>& setting);
    // The server's minimum generation is above ours; anything but a whole number counts as 0.
    static bool isTooOld(const std::optional<QString>& minGeneration);

    // W / H above 1.3; exactly 1.3 is not landscape.
    static bool isLandscape(int w, int h);
    // The layout state for the main location, the layout size and the room's full-screen flag.
    static QString appStateFor(const QString& location, int w, int h, bool fullScreen);
    // The chat screen's state for the main location and the layout size.
    static QString chatStateFor(const QString& location, int w, int h);
    // The state groups of a layout or chat state; empty for an unknown one.
    static QStringList stateGroups(const QString& state);
    // A drag of `delta` pixels read as a swipe: +1 right, -1 left, 0 vertical; none when it is
    // shorter than `minDistance` or not clearly along one axis.
    static std::optional<int> swipeDirection(QPointF delta, double minDistance);
    // The own camera's picture angle for the device's orientation and the camera's mounting.
    static int cameraAngle(zb::device::Orientation device, int mounting);

    static QString getString(const QString& key, bool emptyIfMissing = false,
                             const QStringList& params = {});
    // English base bundle only; none when missing or "undefined".
    static std::optional<QString> getSettingsString(const QString& key);

    // Sends an error that nothing caught to analytics, as a non-fatal exception.
    static void reportUncaught(std::exception_ptr error);
    static void reportUncaught(const QString& text);

    // `engine` makes the layers' looks; the object is not on the stage yet.
    explicit Lumo(QQmlEngine* engine, QObject* owner = nullptr);
    ~Lumo() override;

    void setLaunchParameters(const QVariantMap& params) { m_launchParameters = params; }
    // Once the bridge has them, its copy: it writes the current session id into it.
    const QVariantMap& launchParameters() const;

    // Before the components exist: `app` and the density scale.
    void preinitialize(int densityClass);
    // The components exist: hover notices off; the start-up waits for the stage.
    void creationComplete();
    bool isStarted() const { return m_started; }

    void resizeDisplay(bool stageResize = false);
    void setLangModule(const QString& languageId);
    void playEff(bool privateMessage);

    bool rightToLeft() const { return m_rightToLeft; }
    QString authMode() const { return m_authMode; }
    void setAuthMode(const QString& mode) { m_authMode = mode; }
    bool slided() const { return m_slided; }
    QString layoutState() const { return m_layoutState; }
    QString chatState() const { return m_chatState; }
    // The drawer's leading edge in layout units: -drawerW closed, 0 open (mirrored on screen in
    // right-to-left layouts).
    double drawerX() const;
    double dimOpacity() const;
    // The chat column's width in layout units; the stage's while the chat is not shown.
    double chatColumnWidth() const;
    bool drawerSliding() const;
    // A horizontal swipe (+1 right, -1 left) or a vertical one (0).
    void swipe(int direction);
    // The own camera's angle from the stage's present orientation, or the one given.
    void updateOrientationChange();
    void updateOrientationChange(zb::device::Orientation orientation);
    MainGP* mainGP() const { return m_mainGP; }
    // Presses of the first pointer swallowed since the start (after swipes, under the keyboard).
    int swallowedPresses() const { return m_swallowed; }

    // The own camera, until the camera part exists: its device index (none: no own camera) and
    // the angle its picture was last given.
    static void setOwnCamera(std::optional<int> index);
    static std::optional<int> ownCamera();
    static int myCamAngle();

    PopUper* popupManager() const;
    SwipeMenuContainer* menu() const;
    QQuickItem* look() const { return m_look; }

    // The class-wide state back to its start (tests, a new run of the module).
    static void reset();

public slots:
    // Opens the drawer unless it is fully open, else closes it.
    void slider();

signals:
    void rightToLeftChanged();
    void layoutStateChanged();
    void chatStateChanged();
    void slidedChanged();
    void drawerXChanged();
    // The launcher bridge exists and is about to init; its signals can be connected now.
    void bridgeReady(lumo::APIProxy* bridge);
    void started();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class WindowInput;
    friend class WindowInput;

    void buildLayers();
    void buildFrame();
    void updateLayoutStates();
    void placeDrawer();
    void syncLook();
    void setSlided(bool on);
    void closeDrawerAtOnce();
    void watchWindow(QQuickWindow* window);
    void turnTermsPage(bool forward);
    void start();
    void showOldClientAlert();
    void apiInit();
    void setDirection(const QString& direction);
    QSize stageSize() const;
    static void deferred(const char* name, const std::function<void()>& fn);

    QPointer<QQmlEngine> m_engine;
    QPointer<QQuickItem> m_look;
    QPointer<QQuickItem> m_popupManager;
    QPointer<QQuickItem> m_menu;
    QPointer<QQuickItem> m_drawer;
    QPointer<QQuickItem> m_dim;
    MainGP* m_mainGP = nullptr;
    // Carries the drawer's edge in layout units; the slide moves it.
    QQuickItem* m_drawerEdge = nullptr;
    SlideAnimation* m_slide = nullptr;
    zb::time::Timer* m_chatScroll = nullptr;
    std::unique_ptr<WindowInput> m_input;
    QString m_layoutState = MOBILE_POSTERS;
    QString m_chatState = CHAT_ONLY;
    int m_swallowed = 0;
    // The first press before this clock reading after a swipe is swallowed.
    qint64 m_clickGuardUntil = 0;
    bool m_clickGuardArmed = false;
    QVariantMap m_launchParameters;
    QString m_authMode;
    bool m_slided = false;
    bool m_rightToLeft = false;
    bool m_created = false;
    bool m_started = false;
    int m_apiListener = 0;
    QMetaObject::Connection m_resizeW, m_resizeH;
    std::unique_ptr<APIProxy> m_api;
    QSoundEffect* m_privateSound = nullptr;
    QSoundEffect* m_publicSound = nullptr;
};

// The module's start: the root under `container`, the preloader and the application object,
// which goes on stage under the root once the string bundles are in. The launcher's events
// arrive on the returned root; the module's events bubble from the application object
// through the root to `container`.
QQuickItem* startModule(const QVariantMap& launchParameters, QQuickItem* container);

} // namespace lumo
