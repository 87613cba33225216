#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace lumo {

// Turning fetched bytes into a picture. Only JPEG, PNG and GIF (its first frame) are pictures;
// anything else, a picture whose declared size is empty or past the limits, and one that does
// not decode whole are refused with the reason, and nothing is allocated for a refused size.
struct DecodeLimits {
    int maxSide = 8192;
    qint64 maxPixels = 6000LL * 4000LL;
    // Turned as its EXIF orientation says, as a camera's photo is meant to be seen.
    bool upright = false;
};

struct Decoded {
    QImage picture; // null when refused
    QString error;  // why, when refused
};

Decoded decodePicture(const QByteArray& bytes, const DecodeLimits& limits = {});

// A new opaque w x h picture, white beneath, with the source drawn to cover it: scaled by
// max(w / width, h / height), centred, smoothed; the overflow is cut equally on both ends.
QImage cropToRect(const QImage& picture, int w, int h);

// The avatar square the cache keeps in place of a fetched picture.
constexpr int AVATAR_SIDE = 100;

} // namespace lumo
