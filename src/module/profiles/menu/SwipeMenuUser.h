#pragma once

#include "module/ui/menu/SwipeSkinContainer.h"

#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class User;
using UserPtr = std::shared_ptr<User>;
class CroppedVideo;

// What the user sheet asks of the app once it has slid out; the app wires it.
class UserSheetActions : public QObject {
    Q_OBJECT
signals:
    // The ban dialog for that user.
    void banRequested(const QString& uid);
};

// The hub of actions on one user: a bottom sheet on phones, a side panel on wide screens.
// The menu layer builds it in advance and fills it with setUserId when a user is tapped.
class SwipeMenuUser : public SwipeSkinContainer {
    Q_OBJECT
    Q_MOC_INCLUDE("module/users/User.h")
    Q_PROPERTY(QString userId READ userId NOTIFY userIdChanged)
    Q_PROPERTY(lumo::User* user READ userObject NOTIFY userChanged)
    Q_PROPERTY(lumo::User* hostUser READ hostObject NOTIFY hostUserChanged)
    Q_PROPERTY(int rotateAngle READ rotateAngle NOTIFY currentStateChanged)
    Q_PROPERTY(QVariantMap shown READ shown NOTIFY currentStateChanged)
    Q_PROPERTY(bool me READ me NOTIFY currentStateChanged)
    Q_PROPERTY(QString starGlyph READ starGlyph NOTIFY starChanged)
    Q_PROPERTY(QString starColour READ starColour NOTIFY starChanged)
    Q_PROPERTY(double backgroundY READ backgroundY NOTIFY backgroundYChanged)
    Q_PROPERTY(QVariantList presentsAr READ presentsAr WRITE setPresentsAr NOTIFY presentsChanged)
    Q_PROPERTY(int presentsNum READ presentsNum NOTIFY presentsChanged)
    Q_PROPERTY(QString banLabel READ banLabel CONSTANT)
    QML_ELEMENT
public:
    static inline const QString ME_VIEWER = QStringLiteral("me_viewer");
    static inline const QString ME_BROADCASTER = QStringLiteral("me_broadcaster");
    static inline const QString USER_VIEWER = QStringLiteral("user_viewer");
    static inline const QString USER_BROADCASTER = QStringLiteral("user_broadcaster");
    static constexpr int MIN_TOP = 60;
    static inline const QString STAR_ON = QStringLiteral("\ue868");
    static inline const QString STAR_OFF = QStringLiteral("\ue867");
    static inline const QString STAR_MINE = QStringLiteral("\ue874");
    static constexpr quint32 STAR_ON_COLOUR = 0xFFA400;
    static constexpr quint32 STAR_OFF_COLOUR = 0x212121;

    // The items in grid order.
    static const QStringList& itemNames();

    // How the sheet leaves before an item's action runs.
    enum class Closing { Over, SlideOut, CloseAll, Stays };
    static Closing closingOf(const QString& item);

    // What the opening rules read of the rooms; room ids empty for no broadcast.
    struct Facts {
        QString uid;
        QString myId;
        bool guest = false;   // I am a guest
        bool visible = false; // the user has a broadcast I may see
        QString visibleRoom;  // its room
        bool tile = false;    // the user has a tile in the room on screen
        QString userRoom;     // the user's broadcast, hidden ones too
        QString myRoom;       // my broadcast, hidden ones too
        QString screenRoom;   // the room on screen
    };
    struct Decision {
        QString state;
        bool disableCam = false;
        bool call = false;
        bool callPrivate = false;
        bool toRoom = false;
        bool loadHost = false; // the visible broadcast is in another user's room
    };
    static Decision decide(const Facts& f);
    // The card's top offset in the bottom position; NaN before the card is measured.
    static double topOffset(double screenH, double cardH);
    // Where the blurred picture sits behind the card.
    static double backgroundOffset(bool side, double top, double scroll);
    // The game page; empty when the id or the instance does not have its shape.
    static QString gameUrl(const QString& uid, const QString& instance);

    // The game's web host and its default instance.
    static inline QString gameHost = QStringLiteral("tarnwick.lumo.test");
    static inline QString gameDefaultInstance = QStringLiteral("w1");

    // What the sheet hands to parts it may not include; the app wiring sets them.
    struct Hooks {
        std::function<void(const UserPtr&)> giftShop;
        std::function<void(const UserPtr&)> writeInChat;
        std::function<void(const UserPtr&)> privateDialog;
        std::function<void(const QString& uid)> cardsPicker;
        std::function<void(const QString& url)> openUrl;
        std::function<bool()> signInForGuest; // true when it opened the sign-in
        std::function<void(const QString& uid)> finishBroadcast;
        std::function<void(const UserPtr&, bool privateCall)> call;
        std::function<void(const QString& uid)> goInRoom;
        std::function<void(const QString& uid)> goToUserTranslation;
        std::function<void(const QString& uid)> openProfile;
        std::function<void(const UserPtr&)> activityLog;
        std::function<void()> cardShop;
        std::function<void(const UserPtr&, CroppedVideo*)> report;
        std::function<bool(const QString& uid)> toggleFriend; // false when refused
        // Puts the gift showcase into its slot (made on first use) and fills it.
        std::function<void(QQuickItem* slot, const UserPtr&, const QVariantList&, int num)>
            presents;
    };
    static void setHooks(Hooks hooks);
    static Hooks& hooks();
    // Makes the menu layer build this sheet in advance.
    static void install();

    explicit SwipeMenuUser(QQuickItem* parent = nullptr);
    ~SwipeMenuUser() override;

    static UserSheetActions* actions();

    Q_INVOKABLE void setUserId(const QString& uid);
    QString userId() const { return m_uid; }
    const UserPtr& user() const { return m_user; }
    User* userObject() const { return m_user.get(); }
    const UserPtr& hostUser() const { return m_host; }
    User* hostObject() const { return m_host.get(); }
    int rotateAngle() const { return m_rotate; }
    // Item name to whether it shows, for the items the opening rules decide.
    QVariantMap shown() const;
    bool itemShown(const QString& item) const;
    bool me() const;
    QString starGlyph() const;
    QString starColour() const;
    double backgroundY() const { return m_backgroundY; }
    QVariantList presentsAr() const { return m_presents; }
    void setPresentsAr(const QVariantList& list);
    int presentsNum() const { return m_presentsNum; }
    QString banLabel() const;

    Q_INVOKABLE void itemClicked(const QString& item);
    Q_INVOKABLE void userGroupClicked();
    Q_INVOKABLE void starClicked();
    Q_INVOKABLE void videoClicked();
    Q_INVOKABLE static int getViewers(const QString& roomId);
    Q_INVOKABLE QString getRoomIcon() const;
    Q_INVOKABLE QString getHostUserName() const;
    Q_INVOKABLE static QString str(const QString& key);

    bool compare(IPopUp* other) override;
    void resetPosition() override;

signals:
    void userIdChanged();
    void userChanged();
    void hostUserChanged();
    void starChanged();
    void backgroundYChanged();
    void presentsChanged();

protected:
    QUrl defaultSkinUrl() const override;
    double getPaddingTop() const override;
    void onViewportPropertyChange(const char* property) override;
    void skinReady() override;

private:
    void runAction(const QString& item);
    void report();
    void placeBackground();
    void fillPresents();
    // The parts of the skin that take the user: the buff row and the showcase.
    void fillParts();
    CroppedVideo* sheetVideo() const;

    QString m_uid;
    UserPtr m_user;
    UserPtr m_host;
    Decision m_decision;
    int m_rotate = 0;
    double m_backgroundY = 0;
    QVariantList m_presents;
    int m_presentsNum = 0;
    // Tells late loader answers for an older opening apart.
    std::shared_ptr<int> m_alive;
};

} // namespace lumo
