#pragma once

#include "module/users/User.h"
#include "module/video/stream/CroppedVideo.h"

#include <QPointer>
#include <QQuickItem>

namespace lumo {

// The user menu's live video of a user whose broadcast is not in the room shown: one view in a
// mask, the element growing with the video.
class VideoElement : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(lumo::User* user READ user WRITE setUser NOTIFY userChanged)
    Q_PROPERTY(int rotateAngle READ rotateAngle WRITE setRotateAngle NOTIFY rotateAngleChanged)
    Q_PROPERTY(lumo::CroppedVideo* croppedVideo READ croppedVideo CONSTANT)
public:
    static constexpr int BOTTOM_GAP = 20;

    explicit VideoElement(QQuickItem* parent = nullptr);

    User* user() const { return m_user; }
    void setUser(User* user);
    int rotateAngle() const { return m_rotateAngle; }
    void setRotateAngle(int angle);
    CroppedVideo* croppedVideo() const { return m_video; }
    QQuickItem* bmpMask() const { return m_mask; }
    void setNewSize(int width, int height);

signals:
    void userChanged();
    void rotateAngleChanged();

private:
    QPointer<User> m_user;
    int m_rotateAngle = 0;
    QQuickItem* m_mask;
    CroppedVideo* m_video;
};

} // namespace lumo
