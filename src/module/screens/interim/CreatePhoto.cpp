/*
 * Turns one chosen picture into a fitted photo, a face crop and two smaller fits, and then encodes
 * each as JPEG. The results sit in static members, so there is one set at a time: prepare()
 * overwrites it and destroy() empties it.
 */
#include "module/screens/interim/CreatePhoto.h"

#include <algorithm>

#include <QBuffer>

namespace lumo {

QImage CreatePhoto::fitted(const QImage& picture, int side)
{
    if (picture.isNull() || (picture.width() <= side && picture.height() <= side))
        return picture;
    // The longer side becomes `side` and the other follows: 2000 x 1000 with side 1000 gives 1000
    // x 500.
    return picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage CreatePhoto::faceCrop(const QImage& picture, const QRect& face, int side)
{
    if (picture.isNull())
        return {};
    // A square around the face as large as the face's longer side, moved inside the picture.
    const int square = std::clamp(std::max(face.width(), face.height()), 1,
                                  std::min(picture.width(), picture.height()));
    const QPoint centre = face.isValid() ? face.center() : picture.rect().center();
    // With a width of 1000, a square of 200 and a centre at 950, the left edge would be 850 and
    // the crop would overrun the picture, so it is held at 800.
    const int x = std::clamp(centre.x() - square / 2, 0, picture.width() - square);
    const int y = std::clamp(centre.y() - square / 2, 0, picture.height() - square);
    return picture.copy(x, y, square, square)
        .scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QByteArray CreatePhoto::jpeg(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.save(&buffer, "JPEG", JPEG_QUALITY))
        return {};
    return bytes;
}

bool CreatePhoto::prepare(const QImage& picture, const QRect& face, const QString& currentAvatar,
                          const QString& currentPhoto)
{
    if (picture.isNull())
        return false;
    prevAvatar = currentAvatar;
    prevPhoto = currentPhoto;
    newAva = true;
    // Comes first because the crop and both smaller fits are cut from this copy.
    photo = fitted(picture, PHOTO_SIDE);
    // The face was found on the picture as chosen; the crop is taken from the fitted copy.
    const double scale = double(photo.width()) / picture.width();
    // One factor serves both axes since the fit keeps the proportions. A 2000 wide picture fitted
    // to 1000 gives 0.5, so a face at x 600 and 300 wide moves to x 300 and 150 wide.
    const QRect scaledFace(QPoint(int(face.x() * scale), int(face.y() * scale)),
                           QSize(int(face.width() * scale), int(face.height() * scale)));
    avatarBD = faceCrop(photo, scaledFace, AVATAR_SIDE);
    avatarBigBD = fitted(photo, BIG_SIDE);
    avatarPreviewBD = fitted(photo, PREVIEW_SIDE);
    avatar = jpeg(avatarBD);
    avatarBig = jpeg(avatarBigBD);
    avatarPreview = jpeg(avatarPreviewBD);
    photoBA = jpeg(photo);
    return true;
}

void CreatePhoto::destroy()
{
    photo = {};
    photoBA = {};
    avatarBD = {};
    avatar = {};
    avatarBigBD = {};
    avatarBig = {};
    avatarPreviewBD = {};
    avatarPreview = {};
}

} // namespace lumo
