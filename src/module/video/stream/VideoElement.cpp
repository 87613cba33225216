/*
 * Shows a cropped live video inside a clipping mask and resizes mask and element whenever the
 * video reports a size through its setSize callback.
 */
#include "module/video/stream/VideoElement.h"

namespace lumo {

VideoElement::VideoElement(QQuickItem* parent)
    : QQuickItem(parent), m_mask(new QQuickItem(this)), m_video(new CroppedVideo(m_mask))
{
    m_mask->setClip(true);
    m_video->setSize = [this](int w, int h) { setNewSize(w, h); };
}

void VideoElement::setUser(User* user)
{
    if (m_user == user)
        return;
    m_user = user;
    emit userChanged();
    m_video->setIid(user ? user->iid() : QStringLiteral("n"));
    m_video->setNoCam(!user);
}

void VideoElement::setRotateAngle(int angle)
{
    if (m_rotateAngle == angle)
        return;
    m_rotateAngle = angle;
    emit rotateAngleChanged();
    m_video->setRotateAngle(angle);
}

void VideoElement::setNewSize(int width, int height)
{
    m_mask->setSize(QSizeF(width, height));
    setImplicitWidth(width);
    // A video 240 high gives an element of 260, the gap lying below the mask.
    setHeight(height + BOTTOM_GAP);
}

} // namespace lumo
