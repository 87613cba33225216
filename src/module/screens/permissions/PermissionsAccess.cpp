#include "PermissionsAccess.h"

#include "module/core/ModuleState.h"
#include "module/lang/Str.h"
#include "module/ui/banner/UpMessager.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/utils/Hooks.h"

#include <array>
#include <memory>
#include <optional>

#include <QLoggingCategory>
#include <QObject>

namespace lumo {

namespace {

Q_LOGGING_CATEGORY(lcPermissions, "lumo.permissions")

using zb::device::Capability;
using zb::device::PermissionStatus;

// What a refusal of a capability shows.
struct Banner {
    QString textKey;
    QString sticker;
};

// An open system request: the work waiting for the answer and the refusal's banner.
struct Slot {
    PermissionsAccess::GoNext goNext;
    Banner denied;
    QMetaObject::Connection answer;
    bool open = false;
};

struct State {
    PermissionsServices services;
    std::array<Slot, 3> requests;
    // Bounds the answers' connections: a reset drops what was waiting.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
};

State& st()
{
    static State s;
    return s;
}

Slot& slotOf(Capability c)
{
    return st().requests[size_t(c)];
}

// Denied, unknown (never asked), and everything else, which counts as allowed.
bool allowed(PermissionStatus s)
{
    return s != PermissionStatus::Denied && s != PermissionStatus::Unknown;
}

std::optional<PermissionStatus> read(Capability c)
{
    const auto status = zb::device::permissions().status(c);
    if (!status)
        qCInfo(lcPermissions, "%s: status unreadable", qPrintable(zb::device::capabilityName(c)));
    return status;
}

void showBanner(const Banner& b, std::function<void()> effect, QList<ButtonModel> buttons)
{
    UpMessager::show(Str::getBase(b.textKey), std::nullopt, std::move(effect),
                     UpMessageImage(BitmapLoaderManager::getSickerURL(b.sticker)), {},
                     std::move(buttons));
}

void openSettings()
{
    runHook(st().services.openApplicationSetting);
}

void showDenied(const Banner& b)
{
    showBanner(b, &openSettings,
               {ButtonModel(Str::getBase(PermissionsAccess::SETTINGS_BUTTON), &openSettings)});
}

// Allow and a tap on the banner run `ask`; deny, or a tap elsewhere, drops the work.
void showExplain(const Banner& b, std::function<void()> ask)
{
    showBanner(b, ask,
               {ButtonModel(Str::getBase(PermissionsAccess::BUTTON_ALLOW), ask),
                ButtonModel(Str::getBase(PermissionsAccess::BUTTON_DENY), {})});
}

void answered(Capability c, PermissionStatus status)
{
    Slot taken = std::exchange(slotOf(c), Slot{});
    QObject::disconnect(taken.answer);
    qCInfo(lcPermissions, "%s: answered %s", qPrintable(zb::device::capabilityName(c)),
           qPrintable(zb::device::statusName(status)));
    if (allowed(status))
        runHook(taken.goNext);
    else
        showDenied(taken.denied);
}

void askSystem(Capability c, PermissionsAccess::GoNext goNext, Banner denied)
{
    Slot& slot = slotOf(c);
    slot.goNext = std::move(goNext);
    slot.denied = std::move(denied);
    // The dialog is already up: its answer serves the newest work, and no second one opens.
    if (slot.open)
        return;
    slot.open = true;
    zb::device::Permissions& device = zb::device::permissions();
    slot.answer = QObject::connect(&device, &zb::device::Permissions::statusChanged,
                                   st().context.get(), [c](Capability which, PermissionStatus s) {
                                       if (which == c && slotOf(c).open)
                                           answered(c, s);
                                   });
    // Connected first: a device may answer inside the request.
    device.request(c);
}

const Banner kCameraDenied{PermissionsAccess::DENIED_CAMERA, PermissionsAccess::STICKER_CRY};
const Banner kCameraDeniedAva{PermissionsAccess::DENIED_CAMERA_AVA, PermissionsAccess::STICKER_CRY};
const Banner kGalleryDenied{PermissionsAccess::DENIED_GALLERY, PermissionsAccess::STICKER_SELFIE};

} // namespace

void PermissionsAccess::getAccessCam(GoNext goNext, bool photo)
{
    const auto status = read(Capability::Camera);
    if (!status) {
        runHook(goNext); // the camera flow proceeds when the status cannot be read
        return;
    }
    const Banner& denied = photo ? kCameraDeniedAva : kCameraDenied;
    if (*status == PermissionStatus::Denied) {
        showDenied(denied);
        return;
    }
    if (*status == PermissionStatus::Unknown) {
        showExplain({photo ? NEED_CAMERA_AVA : NEED_CAMERA, STICKER_BEGGING},
                    [goNext, denied] { askSystem(Capability::Camera, goNext, denied); });
        return;
    }
    runHook(goNext);
}

void PermissionsAccess::getAccessMedia(GoNext goNext)
{
    const auto camera = read(Capability::Camera);
    const auto microphone = read(Capability::Microphone);
    if (!camera || !microphone)
        return;
    if (*camera == PermissionStatus::Denied || *microphone == PermissionStatus::Denied) {
        showDenied(kCameraDenied);
        return;
    }
    if (allowed(*camera) && allowed(*microphone)) {
        runHook(goNext);
        return;
    }
    const bool cameraExplained = *camera == PermissionStatus::Unknown;
    getAccessCam([goNext, cameraExplained] {
        // Read again: the status may have changed while the camera's prompt was up.
        const auto now = read(Capability::Microphone);
        if (!now)
            return;
        if (allowed(*now)) {
            runHook(goNext);
            return;
        }
        if (*now == PermissionStatus::Denied) {
            showDenied(kCameraDenied);
            return;
        }
        auto ask = [goNext] { askSystem(Capability::Microphone, goNext, kCameraDenied); };
        // One explanation is enough: after the camera's, the system asks at once.
        if (cameraExplained)
            ask();
        else
            showExplain({NEED_CAMERA, STICKER_BEGGING}, ask);
    });
}

void PermissionsAccess::getAccessGallery(GoNext goNext)
{
    const auto status = read(Capability::Gallery);
    if (!status)
        return;
    if (*status == PermissionStatus::Denied) {
        showDenied(kGalleryDenied);
        return;
    }
    if (*status == PermissionStatus::Unknown) {
        showExplain({NEED_GALLERY, STICKER_SELFIE},
                    [goNext] { askSystem(Capability::Gallery, goNext, kGalleryDenied); });
        return;
    }
    runHook(goNext);
}

void PermissionsAccess::installServices(PermissionsServices services)
{
    st().services = std::move(services);
}

bool PermissionsAccess::requestOpen(Capability capability)
{
    return slotOf(capability).open;
}

void PermissionsAccess::reset()
{
    st() = State{};
}

namespace {
const ModuleReset registered{ResetOrder::PermissionsAccess, &PermissionsAccess::reset};
} // namespace

} // namespace lumo
