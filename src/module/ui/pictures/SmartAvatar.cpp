/*
 * Chooses, loads and crops the picture for a user at the current radius. A change of user or
 * radius starts getBestSize, which either sets a source at once or goes through the loader and,
 * for a photo other than the plain avatar, the face detector. Answers come back through callbacks,
 * so each request takes a new number and an answer with an older number is dropped.
 */
#include "module/ui/pictures/SmartAvatar.h"

#include "module/core/Settings.h"
#include "module/ui/pictures/AvatarGenerator.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/ui/pictures/FaceDetector.h"
#include "module/ui/pictures/PictureServices.h"

namespace lumo {

SmartAvatar::SmartAvatar(QQuickItem* parent) : PictureItem(parent)
{
    setShape(Shape::Ellipse);
    setPlaceholderFill(QColor(255, 255, 255, 51));
}

SmartAvatar::~SmartAvatar()
{
    BitmapLoaderManager::unload(m_loading, this);
}

void SmartAvatar::setUser(User* user)
{
    // The overload taking a UserPtr stores it before calling here, so it passes this test; a
    // different raw pointer releases the held user.
    if (m_held.get() != user)
        m_held.reset();
    if (user == m_user)
        return;
    m_user = user;
    emit userChanged();
    getBestSize();
}

void SmartAvatar::setUser(const UserPtr& user)
{
    m_held = user;
    setUser(user.get());
}

void SmartAvatar::setRadius(int radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    setSize(QSizeF(radius, radius));
    setImplicitSize(radius, radius);
    emit radiusChanged();
    getBestSize();
}

void SmartAvatar::getBestSize()
{
    // Raising the number first makes callbacks of earlier requests stale, whichever stage they
    // have reached.
    const quint64 ask = ++m_ask;
    BitmapLoaderManager::unload(m_loading, this);
    m_loading.clear();
    User* user = m_user;
    if (!user || user->iid() == u"n") {
        setSource({});
        return;
    }
    const QString url = pictureServices().bestSizeUrl(user, m_radius);
    if (url.isEmpty()) {
        setSource({});
        return;
    }
    const int side = Settings::getRealBitmapSize(m_radius);
    if (BitmapLoaderManager::isName(url)) {
        setSource(AvatarGenerator::generate(url, side, side));
        return;
    }
    // Recorded before the load starts, because the callback clears it and the destructor needs it
    // to unload.
    m_loading = url;
    QPointer<SmartAvatar> self(this);
    QPointer<User> asked(user);
    BitmapLoaderManager::load(
        url,
        [self, asked, ask, url, side](const QImage& picture, const QString&) {
            if (!self || self->m_ask != ask)
                return;
            self->m_loading.clear();
            if (picture.isNull() || !asked || self->m_user != asked) {
                self->setSource({});
                return;
            }
            // The plain avatar is shown whole; only larger photos are cut around a face.
            if (url == asked->avatar()) {
                self->setSource(picture);
                return;
            }
            FaceDetector::getBiggestFace(
                picture,
                [self, asked, ask, picture](const QImage& crop, bool) {
                    // Checked again, since user or radius may have changed during detection.
                    if (!self || self->m_ask != ask)
                        return;
                    if (!asked || self->m_user != asked)
                        self->setSource({});
                    else
                        self->setSource(crop.isNull() ? picture : crop);
                },
                side, side);
        },
        false, {}, this);
}

} // namespace lumo
