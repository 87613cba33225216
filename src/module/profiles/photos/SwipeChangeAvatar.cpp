/*
 * Runs the bottom sheet for the own photo, where the current state decides the message, its colour
 * and whether deletion is offered. The buttons lead on to the installed camera and gallery hooks
 * or to CreatePhoto, which does the actual photo work. Camera and deletion wait until the sheet
 * has slid out, while the gallery is asked at once.
 */
#include "module/profiles/photos/SwipeChangeAvatar.h"

#include "module/core/ModuleState.h"
#include "module/lang/Str.h"
#include "module/profiles/photos/CreatePhoto.h"
#include "module/ui/menu/PopUper.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/Hooks.h"

namespace lumo {

namespace {

SwipeChangeAvatar::Services& services()
{
    static SwipeChangeAvatar::Services s;
    return s;
}

const ModuleReset resetSheet(ResetOrder::CreatePhoto, [] { services() = {}; });

void realCamLater()
{
    // The hook is looked up when the delay ends, not at the click, so a reset or new installation
    // in between takes effect.
    runHook(services().realCam);
}

} // namespace

void SwipeChangeAvatar::installServices(Services s)
{
    services() = std::move(s);
}

const QStringList& SwipeChangeAvatar::states()
{
    static const QStringList s{NEW_AVATAR, CHANGE_AVATAR, FAIL_AVATAR, FAIL_AVATAR_NO_PHOTO,
                               FAIL_SERVER_LOAD};
    return s;
}

QString SwipeChangeAvatar::messageKey(const QString& state)
{
    if (state == CHANGE_AVATAR)
        return QStringLiteral("change_avatar_change");
    if (state == FAIL_AVATAR)
        return QStringLiteral("change_avatar_fail_face");
    if (state == FAIL_AVATAR_NO_PHOTO)
        return QStringLiteral("change_avatar_fail_no_photo");
    if (state == FAIL_SERVER_LOAD)
        return QStringLiteral("change_avatar_fail_server");
    // NEW_AVATAR and unknown names share this key.
    return QStringLiteral("change_avatar_new");
}

SwipeChangeAvatar::SwipeChangeAvatar(QQuickItem* parent) : SwipeSkinContainer(parent)
{
    setScreenNameP(QStringLiteral("changeAvatar"));
    setNeedAuth(true);
    declareState(NEW_AVATAR);
    declareState(CHANGE_AVATAR);
    declareState(FAIL_AVATAR, {FAIL_GROUP});
    declareState(FAIL_AVATAR_NO_PHOTO, {FAIL_GROUP});
    // Not in the failure group, although failed() counts it: group membership and failed() are not
    // the same test.
    declareState(FAIL_SERVER_LOAD);
    setCurrentState(NEW_AVATAR);
}

QUrl SwipeChangeAvatar::defaultSkinUrl() const
{
    return QUrl(QStringLiteral("qrc:/Lumo/Profiles/skins/SwipeChangeAvatarSkin.qml"));
}

void SwipeChangeAvatar::setState(const QString& state)
{
    if (states().contains(state))
        setCurrentState(state);
}

SwipeChangeAvatar* SwipeChangeAvatar::open(const QString& state)
{
    auto* sheet = new SwipeChangeAvatar;
    // Chosen before the sheet is shown; an unknown name leaves it in NEW_AVATAR from the
    // constructor.
    sheet->setState(state);
    PopUper::show(sheet);
    return sheet;
}

QString SwipeChangeAvatar::message() const
{
    return Str::getBase(messageKey(currentState()));
}

bool SwipeChangeAvatar::failed() const
{
    return currentState() == FAIL_AVATAR || currentState() == FAIL_AVATAR_NO_PHOTO ||
           currentState() == FAIL_SERVER_LOAD;
}

bool SwipeChangeAvatar::deleteVisible() const
{
    // Hidden in the two states that stand for having no photo to delete.
    return currentState() != NEW_AVATAR && currentState() != FAIL_AVATAR_NO_PHOTO;
}

QColor SwipeChangeAvatar::messageColor() const
{
    return failed() ? QColor::fromRgb(FAIL_COLOUR) : QColor::fromRgb(0x333333);
}

void SwipeChangeAvatar::cameraClicked()
{
    hide();
    // The delayed call gets a plain function and not the sheet, so it does not depend on the sheet
    // still existing by then.
    FunctionUtils::callLater(&realCamLater, AFTER_HIDE_MS);
}

void SwipeChangeAvatar::galleryClicked()
{
    // A null picture from the gallery changes nothing, as setGalleryPhoto() returns early. The
    // sheet closes even when no gallery is installed.
    if (services().galery)
        runHook(services().galery,
                std::function<void(const QImage&)>(&CreatePhoto::setGalleryPhoto));
    hide();
}

void SwipeChangeAvatar::deleteClicked()
{
    hide();
    // Nothing is deleted until the delay has passed; the deletion then updates the record and
    // saves by itself.
    FunctionUtils::callLater(&CreatePhoto::deleteProfilePhoto, AFTER_HIDE_MS);
}

QString SwipeChangeAvatar::str(const QString& key) const
{
    return Str::getBase(key);
}

} // namespace lumo
