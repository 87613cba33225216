// What the profile side of the action hub reaches in the shipped module.
#include "module/app/ResponseWiring.h"
#include "module/app/UniversalActions.h"
#include "module/session/FMSResponse.h"

namespace lumo {

void wireProfile(FMSResponse& response)
{
    // Until the permission prompts and the picture sources land, the desktop grants access
    // and has no picker or selfie dialog: those calls end there.
    UniversalActions::ProfileHooks hooks;
    hooks.accessCameraForPhoto = [](std::function<void(bool)> done) { done(true); };
    hooks.accessGallery = [](std::function<void(bool)> done) { done(true); };
    hooks.trackEvent = [&response](const QString& category, const QString& action,
                                   const QString& label) {
        emit response.analyticsEvent(category, action, label, 0);
    };
    UniversalActions::setProfileHooks(std::move(hooks));
}

} // namespace lumo
