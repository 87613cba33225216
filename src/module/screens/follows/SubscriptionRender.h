#pragma once

#include "module/ui/SkinnableComponent.h"
#include "module/users/User.h"

#include <QtQml/qqmlregistration.h>

namespace lumo {

// One person in the follow lists: avatar, name, level and the star that follows or unfollows.
class SubscriptionRender : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString userName READ userName NOTIFY userChanged)
    Q_PROPERTY(QString avatar READ avatar NOTIFY userChanged)
    Q_PROPERTY(QString detail READ detail NOTIFY userChanged)
    Q_PROPERTY(bool friend READ isFriend NOTIFY friendChanged)
    Q_PROPERTY(bool isOver READ isOver NOTIFY isOverChanged)
    Q_PROPERTY(QString starGlyph READ starGlyph NOTIFY friendChanged)
    Q_PROPERTY(QColor starColor READ starColor NOTIFY friendChanged)
    QML_ELEMENT
public:
    static constexpr int HEIGHT = 64;
    static constexpr char16_t STAR_ON = u'\ue868';
    static constexpr char16_t STAR_OFF = u'\ue867';
    static constexpr unsigned STAR_ON_COLOR = 0xFFA400;
    static constexpr unsigned STAR_OFF_COLOR = 0x212121;

    explicit SubscriptionRender(QQuickItem* parent = nullptr);

    const UserPtr& user() const { return m_user; }
    void setUser(UserPtr user);
    QString userName() const { return m_user ? m_user->name() : QString(); }
    QString avatar() const { return m_user ? m_user->avatar() : QString(); }
    QString detail() const;
    bool isFriend() const { return m_friend; }
    bool isOver() const { return m_over; }
    QString starGlyph() const { return QString(QChar(m_friend ? STAR_ON : STAR_OFF)); }
    QColor starColor() const;

    // The row's own tap: the user's menu.
    Q_INVOKABLE void tap();
    // The star: follows or unfollows; without a session, the sign-in sheet.
    Q_INVOKABLE void starTap();
    // Re-reads the star from the own follow list.
    void refreshStar();

signals:
    void userChanged();
    void friendChanged();
    void isOverChanged();

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/SubscriptionRenderSkin.qml"));
    }
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;

private:
    void setFriend(bool f);

    UserPtr m_user;
    bool m_friend = false;
    bool m_over = false;
};

} // namespace lumo
