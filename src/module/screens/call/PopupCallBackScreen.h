#pragma once

#include "module/ui/PopUp.h"
#include "module/users/User.h"

#include <QImage>
#include <QPointer>

namespace lumo {

// The missed-call popup of the "call back" link: the caller's last broadcast preview, a button
// that calls back (or, orange, ends the caller's companion broadcast in the own room) and one
// that ignores the caller's calls.
class PopupCallBackScreen : public PopUp {
    Q_OBJECT
    Q_PROPERTY(lumo::User* toUser READ toUserObject NOTIFY toUserChanged)
    Q_PROPERTY(QImage picture READ picture NOTIFY pictureChanged)
    Q_PROPERTY(bool picShown READ picShown NOTIFY pictureChanged)
    Q_PROPERTY(bool mobile READ mobile NOTIFY mobileChanged)
    Q_PROPERTY(QString callColor READ callColor NOTIFY toUserChanged)
    QML_ELEMENT
public:
    explicit PopupCallBackScreen(QQuickItem* parent = nullptr);
    ~PopupCallBackScreen() override;

    const UserPtr& toUser() const { return m_toUser; }
    User* toUserObject() const { return m_toUser.get(); }
    // Stores the caller and asks for the preview of the caller's id.
    void setToUser(UserPtr user);

    QImage picture() const { return m_picture; }
    // Nothing shows until the preview has answered, and nothing when it answered none (the
    // loader decodes, so a picture that came is one that loaded).
    bool picShown() const { return !m_picture.isNull(); }
    bool mobile() const { return m_mobile; }
    // Orange while the caller broadcasts in a room the signed-in user owns: the button then
    // ends that broadcast instead of calling.
    QString callColor() const;

    Q_INVOKABLE void callClicked();
    Q_INVOKABLE void ignorClicked();
    Q_INVOKABLE QString str(const QString& key) const;

    // What the buttons ask of the room controller (its call and the companion's end).
    struct Actions {
        std::function<void(const UserPtr& user)> callToUser;
        std::function<void(const QString& uid)> finishCompanionBroadcast;
    };
    static void installActions(Actions actions);

signals:
    void toUserChanged();
    void pictureChanged();
    void mobileChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void ensureLook();
    void updateMobile();

    UserPtr m_toUser;
    QImage m_picture;
    bool m_mobile = false;
    quint64 m_asked = 0;
    QPointer<QQuickItem> m_look;
};

} // namespace lumo
