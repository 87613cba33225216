#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QVariantMap>

class QQmlEngine;
class QScreen;
class QSoundEffect;

namespace zb::time {
class Timer;
}

namespace lumo {

class PopUper;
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
};

// The module's application object: scales the display to the density, runs the start-up that
// ends with the launcher bridge opening the connections, and offers the app-wide services.
class Lumo : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY rightToLeftChanged)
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
    PopUper* popupManager() const;
    SwipeMenuContainer* menu() const;
    QQuickItem* look() const { return m_look; }

    // The class-wide state back to its start (tests, a new run of the module).
    static void reset();

signals:
    void rightToLeftChanged();
    // The launcher bridge exists and is about to init; its signals can be connected now.
    void bridgeReady(lumo::APIProxy* bridge);
    void started();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayers();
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
