// What the photo path reaches in the shipped module: the face detector's worker, started with
// the module, and the photo addresses every picture element asks for.
#include "module/app/ResponseWiring.h"
#include "module/profiles/photos/UserPhotos.h"
#include "module/ui/pictures/FaceDetector.h"
#include "module/ui/pictures/PictureServices.h"

namespace lumo {

void wirePhotos()
{
    FaceDetector::init();
    PictureServices services = pictureServices();
    services.bestSizeUrl = [](const User* user, int size) {
        return UserPhotos::getBestSizeURL(user, size);
    };
    installPictureServices(std::move(services));
}

} // namespace lumo
