#pragma once

#include "module/ui/GroupFilled.h"
#include "module/users/User.h"

#include <limits>

#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

namespace lumo {

// One recent room: its owner and, for a private room, its first companion, with a camera
// mark while one of them is live. The drawer's rows and the recent-broadcasts popup's
// renderers are both of this kind; `inPopup` picks what a tap does.
class DrawerItemRoomHistory : public HGroupFilled {
    Q_OBJECT
    Q_PROPERTY(QString roomId READ roomId WRITE setRoomId NOTIFY roomIdChanged)
    Q_PROPERTY(lumo::User* user READ userObject NOTIFY userChanged)
    Q_PROPERTY(lumo::User* companion READ companionObject NOTIFY companionChanged)
    Q_PROPERTY(QString ownerName READ ownerName NOTIFY userChanged)
    Q_PROPERTY(QString ownerAvatar READ ownerAvatar NOTIFY userChanged)
    Q_PROPERTY(QString companionName READ companionName NOTIFY companionChanged)
    Q_PROPERTY(bool hasCompanion READ hasCompanion NOTIFY companionChanged)
    Q_PROPERTY(double viewers READ viewers WRITE setViewers NOTIFY viewersChanged)
    Q_PROPERTY(QString viewersText READ viewersText NOTIFY viewersChanged)
    Q_PROPERTY(bool camShown READ camShown NOTIFY camShownChanged)
    Q_PROPERTY(bool inPopup READ inPopup WRITE setInPopup NOTIFY inPopupChanged)
    QML_ELEMENT
public:
    static constexpr unsigned FILL = 0x28292D;

    explicit DrawerItemRoomHistory(QQuickItem* parent = nullptr);

    const QString& roomId() const { return m_roomId; }
    // Resolves the owner from the pool and loads the first companion of a private room.
    void setRoomId(const QString& id);
    const UserPtr& user() const { return m_user; }
    const UserPtr& companion() const { return m_companion; }
    User* userObject() const { return m_user.get(); }
    User* companionObject() const { return m_companion.get(); }
    QString ownerName() const { return m_user ? m_user->name() : QString(); }
    QString ownerAvatar() const { return m_user ? m_user->avatar() : QString(); }
    QString companionName() const { return hasCompanion() ? m_companion->name() : QString(); }
    bool hasCompanion() const { return m_companion && m_companion->iid() != QLatin1String("n"); }
    double viewers() const { return m_viewers; }
    void setViewers(double v);
    QString viewersText() const;
    bool camShown() const { return m_camShown; }
    bool inPopup() const { return m_inPopup; }
    void setInPopup(bool on);

    // Shows the camera mark while the owner or the companion is live with video (hidden
    // broadcasts too), never for the room of the user's own broadcast.
    Q_INVOKABLE void validateCam();
    // The drawer's row: the drawer slides out and the room opens 300 ms later, overlays
    // left in place. The popup's: every overlay closes and the room opens at once.
    Q_INVOKABLE void tap();

    void prepareSkin(QQmlEngine* engine);

signals:
    void roomIdChanged();
    void userChanged();
    void companionChanged();
    void viewersChanged();
    void camShownChanged();
    void inPopupChanged();

protected:
    void componentComplete() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;

private:
    void setCamShown(bool shown);

    QString m_roomId;
    UserPtr m_user;
    UserPtr m_companion;
    double m_viewers = std::numeric_limits<double>::quiet_NaN();
    bool m_camShown = false;
    bool m_inPopup = false;
    quint64 m_companionRequest = 0;
    QPointer<QQuickItem> m_skin;
};

} // namespace lumo
