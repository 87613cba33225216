#pragma once

#include "platform/device/Permissions.h"

#include <functional>

#include <QString>

namespace lumo {

// What the prompts call in the layers above: the start-up installs it.
struct PermissionsServices {
    // UniversalActions::openApplicationSetting: the app's page in the system settings, then the
    // app ends.
    std::function<void()> openApplicationSetting;
};

// Makes sure the device lets the app use the camera, the microphone or the gallery before a
// feature does, explaining the request first with a top banner. The feature's work runs at once
// when access is allowed, after the system's dialog when the user allows it there, and never
// when access is refused; a refusal ends in a banner that leads to the system settings.
class PermissionsAccess {
public:
    using GoNext = std::function<void()>;
    using Capability = zb::device::Capability;

    static inline const QString BUTTON_ALLOW = QStringLiteral("button_allow");
    static inline const QString BUTTON_DENY = QStringLiteral("button_deny");
    static inline const QString SETTINGS_BUTTON = QStringLiteral("settings_button");
    static inline const QString NEED_CAMERA = QStringLiteral("need_access_to_camera");
    static inline const QString NEED_CAMERA_AVA = QStringLiteral("need_access_to_camera_for_ava");
    static inline const QString NEED_GALLERY = QStringLiteral("need_access_to_galery");
    static inline const QString DENIED_CAMERA = QStringLiteral("denied_access_to_the_camera");
    static inline const QString DENIED_CAMERA_AVA =
        QStringLiteral("denied_access_to_the_camera_for_ava");
    static inline const QString DENIED_GALLERY = QStringLiteral("denied_access_to_the_galery");
    static inline const QString STICKER_BEGGING = QStringLiteral("cats_begging_eyes");
    static inline const QString STICKER_CRY = QStringLiteral("cats_cry");
    static inline const QString STICKER_SELFIE = QStringLiteral("black_selfie");

    // Camera access; `photo` picks the avatar wording.
    static void getAccessCam(GoNext goNext, bool photo = false);
    // Camera and then microphone access, for broadcasts and calls.
    static void getAccessMedia(GoNext goNext);
    static void getAccessGallery(GoNext goNext);

    static void installServices(PermissionsServices services);
    // True while the system's dialog for `capability` is open (its answer not yet in).
    static bool requestOpen(Capability capability);
    // Open requests dropped, services back to none.
    static void reset();
};

} // namespace lumo
