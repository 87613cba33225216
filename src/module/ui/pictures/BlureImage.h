#pragma once

#include "module/ui/pictures/PictureItem.h"
#include "module/users/User.h"

#include <QPointer>

namespace lumo {

// The blurred, 60 % background of a user's tile: the broadcast preview, or the avatar when
// the camera is off or there is no preview. It keeps what it shows until a new picture comes.
class BlureImage : public PictureItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumo::User* user READ user WRITE setUser NOTIFY userChanged)
    Q_PROPERTY(bool noCam READ noCam WRITE setNoCam NOTIFY noCamChanged)
public:
    explicit BlureImage(QQuickItem* parent = nullptr);

    User* user() const { return m_user; }
    void setUser(User* user);
    bool noCam() const { return m_noCam; }
    void setNoCam(bool noCam);

signals:
    void userChanged();
    void noCamChanged();

private:
    void refresh();
    void arrive(quint64 ask, const QImage& picture);
    void loadAvatar(quint64 ask);

    QPointer<User> m_user;
    bool m_noCam = false;
    quint64 m_ask = 0;
};

} // namespace lumo
