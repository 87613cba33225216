#pragma once

#include "module/users/User.h"

#include <functional>

#include <QImage>
#include <QString>

namespace lumo {

// What the picture elements need of parts built above the shell: the user's photo for a
// display size (the profiles' photo service) and a broadcaster's preview picture (the rooms'
// preview service). Each has a working default; the start-up installs the real ones.
struct PictureServices {
    // The URL of the user's picture for `size` layout units; empty when there is none.
    std::function<QString(const User* user, int size)> bestSizeUrl;
    // The user's current broadcast preview, or null when there is none; may answer at once.
    std::function<void(const QString& uid, std::function<void(const QImage&)>)> preview;
};

const PictureServices& pictureServices();
void installPictureServices(PictureServices services);

// The photo service's rule: the avatar up to 100 units (doubled at resolution "l", x 1.5 at
// "m"), else the photo's 200, 400 or full-size form; the avatar when there is no photo.
QString bestSizeUrlOf(const User* user, int size);

} // namespace lumo
