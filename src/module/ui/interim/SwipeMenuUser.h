#pragma once

#include "module/ui/menu/SwipeSkinContainer.h"

namespace lumo {

// The user sheet, as far as the overlay stack needs it: built with no arguments, given a user
// with setUserId, and the same sheet as another for the same user. The profile's own subsystem
// brings its content.
class SwipeMenuUser : public SwipeSkinContainer {
    Q_OBJECT
    Q_PROPERTY(QString userId READ userId NOTIFY userIdChanged)
    QML_ELEMENT
public:
    explicit SwipeMenuUser(QQuickItem* parent = nullptr) : SwipeSkinContainer(parent) {}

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
