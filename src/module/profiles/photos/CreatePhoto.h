#pragma once

#include <functional>

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

namespace lumo {

class User;

// The signed-in user's photo change: the picture fitted into 1000 x 1000, a 100 x 100 avatar
// cut around the biggest face, the 400 and 200 versions, each encoded as JPEG for the profile
// save's upload; and the photo's deletion. One change at a time, all on the UI thread.
class CreatePhoto {
public:
    static constexpr int PHOTO_SIDE = 1000;
    static constexpr int AVATAR_SIDE = 100;
    static constexpr int BIG_SIDE = 400;
    static constexpr int PREVIEW_SIDE = 200;
    static constexpr int JPEG_QUALITY = 80;

    static inline QImage photo;
    static inline QByteArray photoBA;
    static inline QImage avatarBD;
    static inline QByteArray avatar;
    static inline QImage avatarBigBD;
    static inline QByteArray avatarBig;
    static inline QImage avatarPreviewBD;
    static inline QByteArray avatarPreview;
    static inline bool newAva = false;
    static inline bool loadPhotoSocNet = false;
    static inline QString prevAvatar;
    static inline QString prevPhoto;

    // What the pipeline asks of the parts above it; an empty one is skipped.
    struct Services {
        std::function<bool()> saveProfile;
        std::function<void(bool)> setEditedProfile;
        // The change-avatar sheet in one of its failure states.
        std::function<void(const QString& state)> showChangeAvatar;
        // The own user menu's photo block: "buffer", "photo" or "my_no_photo".
        std::function<void(const QString& state)> showOwnPhotoBlock;
    };
    static void setServices(Services services);

    // A copy whose longest side is at most 1000 pixels.
    static QImage parsePhoto(const QImage& bitmap);
    // A version whose longest side is `size`; the bitmap itself when both sides are below it.
    static QImage createAvatarBitmapDataBig(int size, const QImage& bitmap);
    static QByteArray jpeg(const QImage& picture);

    // The selfie's answer; without a face the failure sheet shows on the next frame.
    static void setPhoto(const QImage& bitmap, bool isFace);
    // A picture picked in the gallery.
    static void setGalleryPhoto(const QImage& bitmap);
    // My social-network photo found at sign-in, once loaded.
    static void setSignInPhoto(const QImage& bitmap);
    // The face step on `photo`; loadNet marks a sign-in photo, which is deleted without a face.
    static void receivedNewAvatar(bool loadNet = false);
    static void deleteProfilePhoto();
    // Drops the bitmaps and their bytes.
    static void destroy();

    // The upload failed: after a new picture or a deletion my previous photo and avatar come
    // back, the avatar fetched anew past any cache; a sign-in photo is just let go.
    static void uploadFailed(User* me);
    // `url` with a cache-busting query parameter; the address itself is left whole.
    static QString cacheBusted(const QString& url, double random);

    // The four pictures of `picture` with `face` (in its pixels) as the avatar's face, encoded,
    // remembering my current avatar and photo. False for a null picture, which changes nothing.
    static bool prepare(const QImage& picture, const QRect& face, const QString& currentAvatar,
                        const QString& currentPhoto);
};

} // namespace lumo
