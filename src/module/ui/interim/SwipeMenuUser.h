#pragma once

#include "module/lang/Str.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/menu/SwipeSkinContainer.h"

namespace lumo {

// What the user sheet asks of the app once it has slid out; the app wires it.
class UserSheetActions : public QObject {
    Q_OBJECT
signals:
    // The ban dialog for that user.
    void banRequested(const QString& uid);
};

// The user sheet, as far as the overlay stack needs it: built with no arguments, given a user
// with setUserId, and the same sheet as another for the same user. The profile's own subsystem
// brings its content.
class SwipeMenuUser : public SwipeSkinContainer {
    Q_OBJECT
    Q_PROPERTY(QString userId READ userId NOTIFY userIdChanged)
    Q_PROPERTY(bool canBan READ canBan NOTIFY userIdChanged)
    Q_PROPERTY(QString banLabel READ banLabel CONSTANT)
    QML_ELEMENT
public:
    explicit SwipeMenuUser(QQuickItem* parent = nullptr) : SwipeSkinContainer(parent) {}

    static UserSheetActions* actions()
    {
        static UserSheetActions* face = new UserSheetActions;
        return face;
    }
    // Only a signed-in user bans; the app refuses the own id.
    bool canBan() const { return !m_uid.isEmpty() && OverlayHost::current().loggedIn(); }
    QString banLabel() const { return Str::getBase(QStringLiteral("ban_user_action")); }
    // The ban row: the sheet slides out first, then the app opens the ban dialog.
    Q_INVOKABLE void banClicked()
    {
        if (!canBan())
            return;
        hide([uid = m_uid] { emit actions()->banRequested(uid); });
    }

    Q_INVOKABLE void setUserId(const QString& uid)
    {
        if (m_uid == uid)
            return;
        m_uid = uid;
        emit userIdChanged();
    }
    QString userId() const { return m_uid; }
    bool compare(IPopUp* other) override
    {
        auto* sheet = qobject_cast<SwipeMenuUser*>(other ? other->popupItem() : nullptr);
        return sheet && sheet->m_uid == m_uid;
    }

signals:
    void userIdChanged();

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Ui/skins/SwipeMenuUserSkin.qml"));
    }

private:
    QString m_uid;
};

} // namespace lumo
