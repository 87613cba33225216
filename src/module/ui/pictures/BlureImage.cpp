/*
 * Shows a blurred picture of the current user. Setting the user or the camera flag leads to
 * refresh(), which asks for the broadcast preview or goes straight to the avatar, and both ways
 * end in arrive(), which blurs and shows the result. Each request takes a new number from m_ask,
 * so a late answer to an older one can be told apart.
 */
#include "module/ui/pictures/BlureImage.h"

#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/ui/pictures/Filters.h"
#include "module/ui/pictures/PictureServices.h"

namespace lumo {

namespace {
constexpr int BLUR_BOX = 128;
}

BlureImage::BlureImage(QQuickItem* parent) : PictureItem(parent)
{
    setFit(Fit::Zoom);
    setClip(true);
    setOpacity(0.6);
    setPlaceholderFill(Qt::transparent);
}

void BlureImage::setUser(User* user)
{
    // Every setting counts, also of the same user: the preview may have changed.
    if (user != m_user) {
        m_user = user;
        emit userChanged();
    }
    refresh();
}

void BlureImage::setNoCam(bool noCam)
{
    if (noCam != m_noCam) {
        m_noCam = noCam;
        emit noCamChanged();
    }
    refresh();
}

void BlureImage::refresh()
{
    if (!m_user || m_user->isGuest())
        return;
    const quint64 ask = ++m_ask;
    if (m_noCam)
        return loadAvatar(ask);
    // The item may be destroyed before the answer comes; the guarded pointer is then null.
    QPointer<BlureImage> self(this);
    pictureServices().preview(m_user->iid(), [self, ask](const QImage& preview) {
        // Checked before the fallback too, or an outdated empty preview would start a needless
        // avatar load.
        if (!self || self->m_ask != ask)
            return;
        if (!preview.isNull())
            self->arrive(ask, preview);
        else
            self->loadAvatar(ask);
    });
}

void BlureImage::loadAvatar(quint64 ask)
{
    if (!m_user)
        return;
    QPointer<BlureImage> self(this);
    BitmapLoaderManager::load(
        m_user->avatar(),
        [self, ask](const QImage& picture, const QString&) {
            if (self)
                self->arrive(ask, picture);
        },
        true);
}

void BlureImage::arrive(quint64 ask, const QImage& picture)
{
    // An answer for an earlier user or setting, or none at all, changes nothing.
    if (ask != m_ask || picture.isNull())
        return;
    showPicture(boxBlur(picture, BLUR_BOX, BLUR_BOX));
}

} // namespace lumo
