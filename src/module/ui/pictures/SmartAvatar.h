#pragma once

#include "module/ui/pictures/PictureItem.h"
#include "module/users/User.h"

#include <QPointer>

namespace lumo {

// The round picture of a broadcaster's tile: the smallest photo that fills `radius` (a
// diameter in layout units), cut around the biggest face; the letter avatar for a user
// without a picture; the placeholder for nobody and after a failed download.
class SmartAvatar : public PictureItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumo::User* user READ user WRITE setUser NOTIFY userChanged)
    Q_PROPERTY(int radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(QImage source READ source NOTIFY pictureChanged)
public:
    explicit SmartAvatar(QQuickItem* parent = nullptr);
    ~SmartAvatar() override;

    User* user() const { return m_user; }
    void setUser(User* user);
    // Keeps the record alive while shown.
    void setUser(const UserPtr& user);
    int radius() const { return m_radius; }
    void setRadius(int radius);
    QImage source() const { return shownPicture(); }

    // Loads again for the current user and radius.
    Q_INVOKABLE void getBestSize();

signals:
    void userChanged();
    void radiusChanged();

private:
    void setSource(const QImage& picture) { showPicture(picture); }

    QPointer<User> m_user;
    UserPtr m_held;
    int m_radius = 0;
    QString m_loading;
    quint64 m_ask = 0;
};

} // namespace lumo
