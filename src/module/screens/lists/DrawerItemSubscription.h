#pragma once

#include "module/ui/GroupFilled.h"
#include "module/users/User.h"
#include "module/utils/ViewStates.h"

#include <limits>

#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;

namespace lumo {

// Makes the skin of a row that is not a skinnable component itself (the rows derive from the
// filled group); the row takes its height from the skin.
QQuickItem* attachRowSkin(QQuickItem* row, const QUrl& skin, QQmlEngine* engine);

// One user row of the drawer's followed-users and viewers blocks: the avatar, the name and,
// for a user who is live, the camera button.
class DrawerItemSubscription : public HGroupFilled, public ViewStates {
    Q_OBJECT
    Q_PROPERTY(lumo::User* user READ userObject NOTIFY userChanged)
    Q_PROPERTY(QString userName READ userName NOTIFY userChanged)
    Q_PROPERTY(QString avatar READ avatar NOTIFY userChanged)
    Q_PROPERTY(double viewers READ viewers WRITE setViewers NOTIFY viewersChanged)
    Q_PROPERTY(QString viewersText READ viewersText NOTIFY viewersChanged)
    Q_PROPERTY(QString currentState READ currentState NOTIFY currentStateChanged)
    QML_ELEMENT
public:
    static inline const QString EMPTY = QStringLiteral("empty");
    static inline const QString NORMAL = QStringLiteral("normal");
    static inline const QString BROADCASTER = QStringLiteral("broadcaster");
    static inline const QString USER_GROUP = QStringLiteral("user");
    static constexpr unsigned FILL = 0x28292D;

    explicit DrawerItemSubscription(QQuickItem* parent = nullptr);

    const UserPtr& user() const { return m_user; }
    // Null makes the row a placeholder.
    void setUser(UserPtr user);
    User* userObject() const { return m_user.get(); }
    QString userName() const { return m_user ? m_user->name() : QString(); }
    QString avatar() const { return m_user ? m_user->avatar() : QString(); }
    double viewers() const { return m_viewers; }
    void setViewers(double v);
    QString viewersText() const;

    QString currentState() const override { return m_state; }
    std::optional<QStringList> stateGroups(const QString& state) const override;
    // The state from the user and the register of live broadcasts.
    Q_INVOKABLE void invalidateState();

    // A tap on the row: the drawer slides out and the user's menu opens 300 ms later.
    Q_INVOKABLE void tap();
    // A tap on the camera button: the drawer slides out, every overlay closes and the user's
    // broadcast opens 300 ms later; the row's own tap does not run.
    Q_INVOKABLE void cameraTap();

    // Makes the skin with this engine (rows are made by their block, not by QML).
    void prepareSkin(QQmlEngine* engine);

signals:
    void userChanged();
    void viewersChanged();
    void currentStateChanged();

protected:
    void componentComplete() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;

private:
    void setState(const QString& state);
    QObject* actionContext();

    UserPtr m_user;
    double m_viewers = std::numeric_limits<double>::quiet_NaN();
    QString m_state = EMPTY;
    QPointer<QQuickItem> m_skin;
};

} // namespace lumo
