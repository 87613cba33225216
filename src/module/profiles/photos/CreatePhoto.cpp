/*
 * Turns a new picture into the JPEGs for the profile save and takes the change back when the
 * upload fails. A selfie, gallery or sign-in picture is fitted into `photo` and handed to the face
 * detector, whose answer either encodes the versions and saves, or drops the picture; for a
 * sign-in picture without a face it runs the deletion instead. The static fields hold the change
 * in progress, and a running number ties a detector answer to its picture. uploadFailed() depends
 * on the flags and previous addresses, so they are set before save() is called.
 */
#include "module/profiles/photos/CreatePhoto.h"

#include "module/core/ModuleState.h"
#include "module/ui/pictures/FaceDetector.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/utils/FunctionUtils.h"
#include "platform/time/Random.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QLocale>
#include <QRegularExpression>

namespace lumo {

namespace {

struct PhotoState {
    CreatePhoto::Services services;
    // A face step's answer for an older change (or one before a reset) changes nothing.
    quint64 change = 0;
};
PhotoState& ps()
{
    static PhotoState s;
    return s;
}

void setEdited(bool edited)
{
    if (ps().services.setEditedProfile)
        ps().services.setEditedProfile(edited);
}

void save()
{
    if (ps().services.saveProfile)
        ps().services.saveProfile();
}

void showChangeAvatar(const QString& state)
{
    if (ps().services.showChangeAvatar)
        ps().services.showChangeAvatar(state);
}

void showFailAvatar()
{
    showChangeAvatar(QStringLiteral("failAvatar"));
}

void showOwnPhotoBlock(const QString& state)
{
    if (ps().services.showOwnPhotoBlock)
        ps().services.showOwnPhotoBlock(state);
}

// The avatar is the detector's answer; the versions come from the fitted photo.
void encodeAll(const QImage& avatar100)
{
    // `photo` must already hold the fitted picture of the same change, since the 400 and 200
    // versions and the full JPEG are made from it here.
    CreatePhoto::avatarBD = avatar100;
    CreatePhoto::avatarBigBD =
        CreatePhoto::createAvatarBitmapDataBig(CreatePhoto::BIG_SIDE, CreatePhoto::photo);
    CreatePhoto::avatarPreviewBD =
        CreatePhoto::createAvatarBitmapDataBig(CreatePhoto::PREVIEW_SIDE, CreatePhoto::photo);
    CreatePhoto::avatar = CreatePhoto::jpeg(CreatePhoto::avatarBD);
    CreatePhoto::avatarBig = CreatePhoto::jpeg(CreatePhoto::avatarBigBD);
    CreatePhoto::avatarPreview = CreatePhoto::jpeg(CreatePhoto::avatarPreviewBD);
    CreatePhoto::photoBA = CreatePhoto::jpeg(CreatePhoto::photo);
}

void rememberMine()
{
    // Must run before the user's record is changed: uploadFailed() puts these two values back.
    const UserPtr& me = My::info();
    CreatePhoto::prevAvatar = me ? me->avatar() : QString();
    CreatePhoto::prevPhoto = me ? me->photo() : QString();
}

void faceFound(const QImage& avatar100)
{
    rememberMine();
    CreatePhoto::newAva = true;
    // The bitmaps come before the "buffer" state, because the photo block takes its size from
    // `avatarBigBD`, and the bytes before save().
    encodeAll(avatar100);
    setEdited(false);
    showOwnPhotoBlock(QStringLiteral("buffer"));
    save();
}

void resetPhoto()
{
    PhotoState& s = ps();
    // The number is raised, not zeroed: starting again from 0 could let an answer from before the
    // reset match a later change.
    ++s.change;
    s.services = {};
    CreatePhoto::destroy();
    CreatePhoto::newAva = false;
    CreatePhoto::loadPhotoSocNet = false;
    CreatePhoto::prevAvatar.clear();
    CreatePhoto::prevPhoto.clear();
}

const ModuleReset registered{ResetOrder::CreatePhoto, &resetPhoto};

} // namespace

void CreatePhoto::setServices(Services services)
{
    // Replaces the whole set, so a member left empty here also drops the one installed earlier.
    ps().services = std::move(services);
}

QImage CreatePhoto::parsePhoto(const QImage& bitmap)
{
    const int w = bitmap.width(), h = bitmap.height();
    if (bitmap.isNull() || (w <= PHOTO_SIDE && h <= PHOTO_SIDE))
        return bitmap.copy();
    // The longer side becomes 1000 and the other follows, rounded down: 4000 x 3000 gives 1000 x
    // 750. The floor of 1 keeps a very thin picture from vanishing: 5000 x 2 would come to 0.4,
    // cut to 0, and scaling to an empty size yields a null image.
    const QSize fitted = h >= w ? QSize(std::max(1, int(double(PHOTO_SIDE) * w / h)), PHOTO_SIDE)
                                : QSize(PHOTO_SIDE, std::max(1, int(double(PHOTO_SIDE) * h / w)));
    return bitmap.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage CreatePhoto::createAvatarBitmapDataBig(int size, const QImage& bitmap)
{
    const int w = bitmap.width(), h = bitmap.height();
    if (bitmap.isNull() || (w < size && h < size))
        return bitmap;
    // The longer side decides the factor: 1000 x 750 at size 400 gives k = 0.4 and so 400 x 300. A
    // picture with just one side below `size` is still scaled down.
    const double k = double(w) / h < 1 ? double(size) / h : double(size) / w;
    const QSize scaled(std::max(1, int(std::lround(w * k))), std::max(1, int(std::lround(h * k))));
    return bitmap.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QByteArray CreatePhoto::jpeg(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A null picture or a failed encoding gives an empty array, never partly written bytes.
    if (picture.isNull() || !picture.save(&buffer, "JPEG", JPEG_QUALITY))
        return {};
    return bytes;
}

void CreatePhoto::setPhoto(const QImage& bitmap, bool isFace)
{
    if (!isFace || bitmap.isNull()) {
        // After the selfie has closed.
        FunctionUtils::callLater(&showFailAvatar);
        return;
    }
    // Raised before the face step because its answer lowers the mark again; the other way round,
    // an answer given at once would leave the profile marked as edited.
    setEdited(true);
    photo = parsePhoto(bitmap);
    receivedNewAvatar();
}

void CreatePhoto::setGalleryPhoto(const QImage& bitmap)
{
    if (bitmap.isNull())
        return;
    photo = parsePhoto(bitmap);
    setEdited(true);
    receivedNewAvatar();
}

void CreatePhoto::setSignInPhoto(const QImage& bitmap)
{
    if (bitmap.isNull())
        return;
    photo = parsePhoto(bitmap);
    // The edited mark is not raised here; without a face, deleteProfilePhoto() raises it.
    receivedNewAvatar(true);
}

void CreatePhoto::receivedNewAvatar(bool loadNet)
{
    // Kept as a field for uploadFailed(), while the lambda below captures its own copy for the
    // detector's answer.
    loadPhotoSocNet = loadNet;
    const quint64 change = ++ps().change;
    FaceDetector::getBiggestFace(
        photo,
        [change, loadNet](const QImage& avatar100, bool found) {
            // Picking A (change 1) and then B (change 2) makes A's answer arrive with 1 against 2,
            // so it is dropped. Otherwise A's face would be joined with versions made from B, as
            // `photo` is read only now.
            if (change != ps().change)
                return;
            if (found && !avatar100.isNull()) {
                faceFound(avatar100);
            } else if (loadNet) {
                deleteProfilePhoto();
            } else {
                // Nothing of this picture is uploaded, now or by a later save.
                photo = QImage();
                setEdited(false);
                showChangeAvatar(QStringLiteral("failAvatar"));
            }
        },
        AVATAR_SIDE, AVATAR_SIDE);
}

void CreatePhoto::deleteProfilePhoto()
{
    // A face answer still on its way would bring a picture back after the deletion; the new number
    // voids it.
    ++ps().change;
    rememberMine();
    setEdited(true);
    // A deletion counts as a change too, so that a failed save restores the old photo.
    newAva = true;
    destroy();
    if (const UserPtr& me = My::info()) {
        me->setPhoto(QString());
        // With no picture the avatar field holds the name; uploadFailed() tests for that value.
        me->setAvatar(me->name());
    }
    showOwnPhotoBlock(QStringLiteral("my_no_photo"));
    save();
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

QString CreatePhoto::cacheBusted(const QString& url, double random)
{
    const qsizetype hash = url.indexOf(u'#');
    QString head = hash < 0 ? url : url.left(hash);
    const QString fragment = hash < 0 ? QString() : url.mid(hash);
    // One such parameter, however often the upload fails.
    static const QRegularExpression earlier(QStringLiteral("[?&]nocache=[^&]*"));
    // Removing a leading "?nocache=" can leave the query without its question mark, which the next
    // step mends: "a?nocache=0.5&x=1" becomes "a&x=1", then "a?x=1", and ends as "a?x=1&nocache="
    // with the new number. The fragment was cut off first so that the parameter lands before it.
    head.remove(earlier);
    if (!head.contains(u'?')) {
        const qsizetype amp = head.indexOf(u'&');
        if (amp >= 0)
            head[amp] = u'?';
    }
    head += head.contains(u'?') ? u'&' : u'?';
    head +=
        QStringLiteral("nocache=") + QString::number(random, 'f', QLocale::FloatingPointShortest);
    return head + fragment;
}

void CreatePhoto::uploadFailed(User* me)
{
    // Both flags are read and cleared in one step, so a second failure report for the same change
    // does not restore again.
    const bool changed = std::exchange(newAva, false);
    const bool own = me && !me->photo().isEmpty();
    if (std::exchange(loadPhotoSocNet, false)) {
        showOwnPhotoBlock(own ? QStringLiteral("photo") : QStringLiteral("my_no_photo"));
        return;
    }
    if (me && changed) {
        // A deletion had cleared my photo.
        if (!prevPhoto.isEmpty())
            me->setPhoto(prevPhoto);
        QString restored = prevAvatar;
        // The old picture is fetched anew: the cache may hold the one that failed.
        if (!restored.isEmpty() && restored != me->name())
            restored = cacheBusted(restored, zb::time::random().uniform());
        me->setAvatar(restored);
        showOwnPhotoBlock(own || !me->photo().isEmpty() ? QStringLiteral("photo")
                                                        : QStringLiteral("my_no_photo"));
    }
    destroy();
}

bool CreatePhoto::prepare(const QImage& picture, const QRect& face, const QString& currentAvatar,
                          const QString& currentPhoto)
{
    if (picture.isNull())
        return false;
    ++ps().change;
    photo = parsePhoto(picture);
    // The face is given in the pixels of the original, but the crop is made from the fitted photo.
    // For 2000 x 1500 fitted to 1000 x 750, k is 0.5 and a face at 400, 300 sized 200 x 200 moves
    // to 200, 150 sized 100 x 100.
    const double k = double(photo.width()) / picture.width();
    const QRect fitted(int(face.x() * k), int(face.y() * k), int(face.width() * k),
                       int(face.height() * k));
    prevAvatar = currentAvatar;
    prevPhoto = currentPhoto;
    newAva = true;
    encodeAll(FaceDetector::cropAroundFace(photo, fitted, AVATAR_SIDE, AVATAR_SIDE));
    return true;
}

} // namespace lumo
