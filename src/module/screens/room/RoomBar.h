#pragma once

#include "module/ui/SkinnableComponent.h"

#include <functional>
#include <memory>

#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace lumo {

class User;
using UserPtr = std::shared_ptr<User>;
class FontelloButton;
class Button;
class RoomBroadcast;

// What the bar's buttons open that lives in other parts (the effect shop, the share sheet,
// the report sheet); the start-up installs them. Without one the button does nothing.
struct RoomBarServices {
    std::function<void(const UserPtr& user)> showEffects;
    std::function<void(const UserPtr& user)> showShare;
    std::function<void(const UserPtr& user, RoomBroadcast* mainTile)> showClaim;
    std::function<bool()> showLogInForGuest; // true when it opened the sign-in
};

// The bar of the room's actions for the user of the main tile: leave, start or end the own
// broadcast, refuse calls, call or end a companion's broadcast, effects, sound, share, report
// and camera switch. The buttons that don't fit go to the overflow menu.
class RoomBar : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString userName READ userName NOTIFY userChanged)
    Q_PROPERTY(int userLevel READ userLevel NOTIFY userChanged)
    Q_PROPERTY(bool my READ my NOTIFY userChanged)
    Q_PROPERTY(bool broadcasting READ broadcasting NOTIFY broadcastingChanged)
    Q_PROPERTY(QString broadcastLabel READ broadcastLabel NOTIFY broadcastingChanged)
    Q_PROPERTY(QQuickItem* buttonsGroup READ buttonsGroup CONSTANT)
    Q_PROPERTY(QStringList shownButtons READ shownButtons NOTIFY buttonsChanged)
    QML_ELEMENT
public:
    static constexpr int SLOT = 60;
    static constexpr int RESERVED = 300;
    static inline const QString MY = QStringLiteral("my");
    static inline const QString OTHER = QStringLiteral("other");
    // The buttons by name.
    static inline const QString CLOSE_ROOM = QStringLiteral("closeRoom");
    static inline const QString CALL_TO_USER = QStringLiteral("callToUser");
    static inline const QString EFFECT = QStringLiteral("effectButton");
    static inline const QString VOLUME = QStringLiteral("volumeButton");
    static inline const QString SHARE = QStringLiteral("shareButton");
    static inline const QString SWITCH_CAMERA = QStringLiteral("switch_camera_button");
    static inline const QString CLAIM = QStringLiteral("claimButton");
    static inline const QString MULTI = QStringLiteral("multiButton");

    // The row for a bar width: the buttons shown in order (the overflow button last when some
    // don't fit) and those the overflow menu offers.
    struct Plan {
        QStringList candidates;
        QStringList shown;
        QStringList overflow;
        int rowWidth = 0;
    };
    static Plan plan(double barWidth, bool my, bool mainTileHasCam, int cameraCount);

    explicit RoomBar(QQuickItem* parent = nullptr);
    ~RoomBar() override;

    static void installServices(RoomBarServices services);

    const UserPtr& user() const { return m_user; }
    void setUser(UserPtr user);
    QString userName() const;
    int userLevel() const;
    bool my() const { return currentState() == MY; }
    bool broadcasting() const;
    QString broadcastLabel() const;
    RoomBroadcast* roomBroadcast() const;
    QQuickItem* buttonsGroup() const { return m_row; }
    QStringList shownButtons() const { return m_shown; }
    QStringList overflowButtons() const { return m_overflow; }
    FontelloButton* button(const QString& name) const;

    Q_INVOKABLE void checkButtons();
    // Makes the skins of the bar and its buttons, which were made before an engine was at hand.
    void prepareSkins(QQmlEngine* engine);
    // The presses of the skin's own controls.
    Q_INVOKABLE void backClicked();
    Q_INVOKABLE void broadcastClicked();
    Q_INVOKABLE void badgeClicked();
    // A button of the row or the menu.
    void act(const QString& name);
    void openOverflow();

signals:
    void userChanged();
    void broadcastingChanged();
    void buttonsChanged();

protected:
    QUrl defaultSkinUrl() const override;
    void geometryChange(const QRectF& now, const QRectF& old) override;
    void stateEntered(const QString& state) override;

private:
    void refreshGlyphs();
    void layoutRow();
    void callAction();

    UserPtr m_user;
    QPointer<QQuickItem> m_roomBroadcast;
    QQuickItem* m_row = nullptr;
    QHash<QString, FontelloButton*> m_buttons;
    QStringList m_shown;
    QStringList m_overflow;
    bool m_closedForCallShown = false;
};

} // namespace lumo
