/*
 * Keeps the state, address, size and padding of the menu's photo block in step with the user
 * shown. setUser() works them all out anew, with the own picture in upload taking precedence over
 * the stored photo; the image then reports back through photoReady() or errorLoadBigPhoto().
 * Clicks open the change-avatar sheet.
 */
#include "module/profiles/photos/PhotoElement.h"

#include "module/profiles/photos/CreatePhoto.h"
#include "module/profiles/photos/SwipeChangeAvatar.h"
#include "module/profiles/photos/UserPhotos.h"
#include "module/ui/menu/SwipeMenu.h"
#include "module/users/My.h"

namespace lumo {

QString PhotoElement::stateFor(const User* user, bool mine)
{
    if (user && !user->photo().isEmpty())
        return PHOTO;
    return mine ? MY_NO_PHOTO : NO_PHOTO;
}

PhotoElement::PhotoElement(QQuickItem* parent) : QQuickItem(parent) {}

bool PhotoElement::mine() const
{
    const UserPtr& me = My::info();
    // Compared by id, so a separate record of the same user also counts as mine.
    return m_user && me && me->iid() == m_user->iid();
}

void PhotoElement::setUser(const UserPtr& user)
{
    // The shared pointer is stored first: the raw overload releases `m_keep` only when it holds a
    // different user.
    m_keep = user;
    setUser(user.get());
}

void PhotoElement::setUser(User* user)
{
    if (m_keep.get() != user)
        m_keep.reset();
    // Set before mine() is asked, which reads it.
    m_user = user;
    setViewState(stateFor(user, mine()));
    // A padding of 0 is left alone, here and in errorLoadBigPhoto().
    if (m_state == NO_PHOTO && m_paddingTop != 0)
        setPaddingTop(7);
    m_bestURL =
        user ? UserPhotos::getBestSizeURL(user, SwipeMenu::menuWidth, true, true) : QString();
    double w = 0, h = 0;
    if (!m_bestURL.isEmpty()) {
        const QRect size = UserPhotos::getPhotoSize(m_bestURL);
        w = size.width();
        h = size.height();
    }
    // Only the own block shows the upload: another user's menu keeps that user's photo.
    if (mine() && !CreatePhoto::avatarBigBD.isNull()) {
        w = CreatePhoto::avatarBigBD.width();
        h = CreatePhoto::avatarBigBD.height();
        setViewState(BUFFER);
    }
    setPhotoSize(w, h);
    if (m_shade) {
        m_shade = false;
        emit shadeVisibleChanged();
    }
    // Announces `bestURL` and `mine` as well as the user, so it comes after both are settled. It
    // is emitted even for the same user, which makes a repeated call a refresh.
    emit userChanged();
    update();
}

void PhotoElement::setViewState(const QString& state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit viewStateChanged();
}

void PhotoElement::setPhotoSize(double w, double h)
{
    if (m_widthPhoto == w && m_heightPhoto == h)
        return;
    m_widthPhoto = w;
    m_heightPhoto = h;
    emit photoSizeChanged();
}

void PhotoElement::setPaddingTop(int padding)
{
    if (m_paddingTop == padding)
        return;
    m_paddingTop = padding;
    emit paddingTopChanged();
}

void PhotoElement::photoReady(double pictureWidth, double pictureHeight)
{
    if (pictureWidth > 0) {
        // Height at the block's own width: a 1000 x 750 picture in a block 300 wide gives 225. A
        // width of 0 is skipped, as it would divide by zero.
        m_imageHeight = width() * pictureHeight / pictureWidth;
        emit imageHeightChanged();
    }
    if (mine() && !m_shade) {
        m_shade = true;
        emit shadeVisibleChanged();
    }
}

void PhotoElement::errorLoadBigPhoto()
{
    if (m_state != PHOTO)
        return;
    if (mine()) {
        setViewState(MY_NO_PHOTO);
        return;
    }
    // Another user's block stays in the photo state; the padding changes only when the address
    // gave no size.
    if (m_widthPhoto == 0 && m_heightPhoto == 0 && m_paddingTop != 0)
        setPaddingTop(9);
}

void PhotoElement::addPhotoClicked()
{
    SwipeChangeAvatar::open(SwipeChangeAvatar::NEW_AVATAR);
}

void PhotoElement::photoClicked()
{
    if (mine())
        SwipeChangeAvatar::open(SwipeChangeAvatar::CHANGE_AVATAR);
}

} // namespace lumo
