// What the profile side of the action hub reaches in the shipped module.
#include "module/app/ResponseWiring.h"
#include "module/app/UniversalActions.h"
#include "module/profiles/photos/CreatePhoto.h"
#include "module/profiles/selfie/PopUpSelfie.h"
#include "module/screens/permissions/PermissionsAccess.h"
#include "module/session/FMSResponse.h"
#include "platform/device/Gallery.h"

#include <QFile>
#include <QLoggingCategory>

namespace lumo {

Q_DECLARE_LOGGING_CATEGORY(lcState)

namespace {
// A picked file larger than this is no photo the save could use; it is not read at all.
constexpr qint64 kMaxPickedBytes = 64LL * 1024 * 1024;
} // namespace

void wireProfile(FMSResponse& response)
{
    UniversalActions::ProfileHooks hooks;
    hooks.accessCameraForPhoto = [](std::function<void(bool)> done) {
        PermissionsAccess::getAccessCam([done] { done(true); }, true);
    };
    hooks.accessGallery = [](std::function<void(bool)> done) {
        PermissionsAccess::getAccessGallery([done] { done(true); });
    };
    hooks.canBrowseGallery = [] { return zb::device::pictureLibrary().canBrowse(); };
    // Without a picker the gallery row can only refuse: say so once, for the runs.
    qCInfo(lcState, "gallery %s",
           zb::device::pictureLibrary().canBrowse() ? "can browse" : "cannot browse");
    hooks.pickPicture = [](std::function<void(const QByteArray&)> done) {
        zb::device::pictureLibrary().browse([done](const std::optional<QString>& path) {
            if (!path)
                return;
            QFile file(*path);
            if (file.size() > kMaxPickedBytes || !file.open(QIODevice::ReadOnly)) {
                qWarning("profile: the picked file cannot be read or is too large");
                return;
            }
            done(file.readAll());
        });
    };
    hooks.showSelfie = [] { PopUpSelfie::openForPhoto(&CreatePhoto::setPhoto); };
    hooks.trackEvent = [&response](const QString& category, const QString& action,
                                   const QString& label) {
        emit response.analyticsEvent(category, action, label, 0);
    };
    UniversalActions::setProfileHooks(std::move(hooks));
}

} // namespace lumo
