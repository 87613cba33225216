#pragma once

#include <QRect>
#include <QString>

namespace lumo {

class User;

// Sized photo addresses: base_W_H.ext, the size being the photo's pixels. The size is read from
// the end of the file name, so a base that holds "_" (in its name, folder or host) stays whole.
class UserPhotos {
public:
    static constexpr int AVATAR_SIDE = 100;

    // The address to load for showing the user's photo `size` layout units wide: the avatar up
    // to 100 units, else the photo in the smallest of 200, 400 or its own size that covers it.
    // Empty for no user, and for a user without a sized photo when nullIfNoPhoto.
    static QString getBestSizeURL(const User* user, int size, bool byRes = true,
                                  bool nullIfNoPhoto = false);
    // The size a sized address names; a part it lacks reads as 0.
    static QRect getPhotoSize(const QString& url);
    // The 100 x 100 avatar of a sized photo; empty when the address names no size.
    static QString getAvatar(const QString& url);
};

// A photo's shape and its removal on the client.
class Photo {
public:
    // Height / width of a sized address; NaN when it names no size.
    static double getProportionsByURL(const QString& url);
    // The user shows the letter avatar of their name from now on.
    static void deletePhoto(User* user);
};

} // namespace lumo
