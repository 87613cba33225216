// What the photo path reaches in the shipped module: the face detector's worker, started with
// the module, the photo addresses every picture element asks for, and the photo change's
// neighbours (the profile save, the change-avatar sheet, the sign-in's social photo).
#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/app/UniversalActions.h"
#include "module/profiles/photos/CreatePhoto.h"
#include "module/profiles/photos/SwipeChangeAvatar.h"
#include "module/profiles/photos/UserPhotos.h"
#include "module/session/FMSResponse.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/ui/pictures/FaceDetector.h"
#include "module/ui/pictures/PictureServices.h"

#include <QLoggingCategory>

namespace lumo {

namespace {
Q_LOGGING_CATEGORY(lcPhoto, "lumo.photo")
} // namespace

void wirePhotos(FMSResponse& response, QObject* owner)
{
    FaceDetector::init();
    PictureServices pictures = pictureServices();
    pictures.bestSizeUrl = [](const User* user, int size) {
        return UserPhotos::getBestSizeURL(user, size);
    };
    installPictureServices(std::move(pictures));

    CreatePhoto::Services services;
    services.saveProfile = &UniversalActions::saveProfile;
    services.setEditedProfile = &UniversalActions::setEditedProfile;
    services.showChangeAvatar = [](const QString& state) {
        auto* sheet = new SwipeChangeAvatar;
        if (Lumo* app = Lumo::app())
            sheet->setParent(app);
        sheet->setState(state);
        PopUper::show(sheet);
    };
    // The user menu's photo block belongs to the menu, not built yet.
    services.showOwnPhotoBlock = [](const QString& state) {
        qCInfo(lcPhoto, "own photo block: %s", qPrintable(state));
    };
    CreatePhoto::setServices(std::move(services));
    SwipeChangeAvatar::installServices({.realCam = &UniversalActions::realCam,
                                        .galery = [](std::function<void(const QImage&)> done) {
                                            UniversalActions::galery(std::move(done));
                                        }});

    // The social network's photo of a new sign-in; one that fails to load is left alone.
    QObject::connect(&response, &FMSResponse::socialPhotoFound, owner, [owner](const QString& url) {
        BitmapLoaderManager::load(
            url,
            [](const QImage& picture, const QString&) {
                if (!picture.isNull())
                    CreatePhoto::setSignInPhoto(picture);
            },
            false, {}, owner);
    });
}

} // namespace lumo
