// The profile side of the action hub: the camera photo, the gallery pick and the profile save.
#include "module/app/Lumo.h"
#include "module/app/UniversalActions.h"
#include "module/channels/ChatSO.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/profiles/menu/SwipeMenuUser.h"
#include "module/profiles/photos/CreatePhoto.h"
#include "module/profiles/photos/SwipeChangeAvatar.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "module/screens/room/RoomScreen.h"
#include "module/session/FMSRequest.h"
#include "module/session/side/AMSClaimer.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/menu/SwipeMenuContainer.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/ui/pictures/PictureDecoder.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"
#include "module/users/UserLoader.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/JSONAPI.h"
#include "module/utils/Multipart.h"
#include "platform/config/Deployment.h"
#include "platform/net/Http.h"
#include "platform/time/Random.h"

#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QPointer>
#include <QUrl>

namespace lumo {

Q_LOGGING_CATEGORY(lcProfile, "lumo.profile")

namespace {

// The state shared by the save, its reply handlers and the gallery and camera calls; resetProfile
// returns it to its starting values, apart from the save number, which keeps counting.
struct ProfileState {
    UniversalActions::ProfileHooks hooks;
    // Doubles as the busy flag: it is set from the moment a save is sent until endSave or
    // resetProfile, and saveProfile won't send another while it is held.
    std::unique_ptr<Multipart> form;
    // A QPointer, since the reply can be deleted elsewhere; it then reads as null and resetProfile
    // has nothing to abort.
    QPointer<QNetworkReply> reply;
    quint64 save = 0; // a reply of an older save (before a reset) changes nothing
    // Set when saveProfile is called during a running save; applyReply uses it up, saveFailed
    // drops it.
    bool again = false;
    bool edited = false;
};
ProfileState& ps()
{
    // Built on the first call, so it doesn't depend on the order in which static objects of
    // different files are constructed.
    static ProfileState s;
    return s;
}

const QString kPhotoField = QStringLiteral("photo");
const QString kAvatarField = QStringLiteral("avatar");

// The user sheet on top of the menu layer, when it shows the signed-in user.
SwipeMenuUser* ownUserMenu(const UserPtr& me)
{
    SwipeMenuContainer* menu = SwipeMenuContainer::instance();
    auto* sheet = menu ? qobject_cast<SwipeMenuUser*>(menu->currentMenu()) : nullptr;
    // The sheet's user id must match as well: the same kind of sheet also opens for other users,
    // and those must not count.
    return sheet && me && sheet->userId() == me->iid() ? sheet : nullptr;
}

void showChangeAvatar(const QString& state)
{
    auto* sheet = new SwipeChangeAvatar;
    if (Lumo* app = Lumo::app())
        sheet->setParent(app);
    sheet->setState(state);
    PopUper::show(sheet);
}

// Both outcomes of a save end here; releasing the form is what lets saveProfile send again.
void endSave()
{
    ProfileState& s = ps();
    s.form.reset();
    // The reply deletes itself once finished; its save number keeps it from acting later.
    s.reply = nullptr;
}

// The I/O error path; a reply that cannot be applied takes it too, so nothing claims "saved".
void saveFailed(const QString& why, const QString& uid)
{
    qCWarning(lcProfile).noquote() << "profile save failed:" << why;
    ProfileState& s = ps();
    // The edits stay marked, so the next close of the profile offers to save them again.
    s.again = false;
    // After a change of account the old avatar belongs to someone else.
    const UserPtr me = My::info() && My::info()->iid() == uid ? My::info() : nullptr;
    // Copied before uploadFailed runs, so the choice below doesn't depend on what that call does
    // to the flag.
    const bool social = CreatePhoto::loadPhotoSocNet;
    // Gets null when the account has changed since the save was sent.
    CreatePhoto::uploadFailed(me.get());
    // The failure sheet is left out for a social network photo, which the user did not pick here.
    if (me && !social)
        showChangeAvatar(QStringLiteral("failServerLoad"));
    endSave();
}

// Brings a successful reply into the signed-in user, the photo state, the pool and the server
// session. The uid is that of the account that sent the save; if another one is signed in by now,
// the record is not applied.
void applyReply(const QVariantMap& record, const QString& uid)
{
    ProfileState& s = ps();
    // Must come before the repeat at the end: with the form still held, saveProfile would just set
    // the again flag and send nothing.
    endSave();
    s.edited = false;
    CreatePhoto::newAva = false;
    const UserPtr me = My::info();
    if (!me || me->iid() != uid)
        return;
    const QString photo = record.value(kPhotoField).toString();
    QString avatar = record.value(kAvatarField).toString();
    // A record without an avatar address gets one derived from the photo's address.
    if (avatar.isEmpty())
        avatar = User::avatarOfPhoto(photo);
    me->setAvatar(avatar);
    if (ownUserMenu(me) && !photo.isEmpty()) {
        // The big crop is cached under the new address before the user gets that address, so a
        // lookup can find the local picture instead of loading it.
        if (!CreatePhoto::avatarBigBD.isNull())
            BitmapLoaderManager::loadeds().addItem(BitmapLoaderManager::cacheKey(photo, false),
                                                   CreatePhoto::avatarBigBD);
        me->setPhoto(photo);
    }
    if (s.hooks.trackEvent)
        s.hooks.trackEvent(QStringLiteral("photo"), QStringLiteral("upload"),
                           CreatePhoto::loadPhotoSocNet ? QStringLiteral("social")
                                                        : QStringLiteral("user"));
    // Cleared after the event above has read it, so the next upload doesn't count as a social one
    // by mistake.
    CreatePhoto::loadPhotoSocNet = false;
    if (record.value(QStringLiteral("error_face")).toBool()) {
        me->setPhoto(photo);
        // Looks at the record again, not at the local avatar, which may have been derived. A
        // record with a photo but no avatar therefore gives "failAvatarNoPhoto".
        const bool both = !photo.isEmpty() && !record.value(kAvatarField).toString().isEmpty();
        showChangeAvatar(both ? QStringLiteral("failAvatar") : QStringLiteral("failAvatarNoPhoto"));
    }
    // Placed after the last use of the big crop above.
    CreatePhoto::destroy();
    UserLoader::updateMe();
    AMSClaimer::instance().avatar(me->iid(), Lumo::instId(), me->avatar(), QString(),
                                  RoomScreen::isPrivate(RoomScreen::roomId()));
    if (FMSRequest::checkConnection())
        FMSRequest::call(QStringLiteral("updateUserInfo"), {},
                         {zb::amf::Value(me->sex()), zb::amf::Value(me->name()),
                          zb::amf::Value(me->avatar()), zb::amf::Value(me->birthday()),
                          zb::amf::Value(photo)});
    My::setSessionSO(FMSRequest::session());
    // The old entry goes first, so addUser enters the updated object under an id that is free.
    PoolUsers::deleteUser(me->iid());
    PoolUsers::addUser(me);
    // The flag is cleared before the call, so requests made during one save lead to a single
    // repeat, which composes a new form from the user's current data.
    if (std::exchange(s.again, false))
        UniversalActions::saveProfile();
}

// Checks a finished reply step by step and ends in exactly one of saveFailed or applyReply, unless
// the save is outdated. A usable body is an object keyed by user id, such as {"42": {"photo": "p",
// "avatar": "a"}} for uid 42.
void replyArrived(QNetworkReply* reply, quint64 save, const QString& uid)
{
    ProfileState& s = ps();
    if (save != s.save)
        return;
    // Deadline and size are tested before the general error, so these two cases get a reason of
    // their own in the log.
    if (zb::net::exceededDeadline(reply))
        return saveFailed(QStringLiteral("no reply in time"), uid);
    if (zb::net::exceededLimit(reply))
        return saveFailed(QStringLiteral("reply larger than the limit"), uid);
    if (reply->error() != QNetworkReply::NoError)
        return saveFailed(reply->errorString(), uid);
    QString error;
    const std::optional<QVariant> value = JSONAPI::parseJson(reply->readAll(), &error);
    if (!value || value->typeId() != QMetaType::QVariantMap) {
        const QString why = value ? QStringLiteral("reply is not a JSON object")
                                  : QStringLiteral("reply is not JSON: ") + error;
        // Malformed answers are also passed to reportError; plain network failures above are just
        // logged.
        FunctionUtils::reportError(std::make_exception_ptr(
            std::runtime_error(QString(QStringLiteral("photo upload: ") + why).toStdString())));
        return saveFailed(why, uid);
    }
    const QVariant record = value->toMap().value(uid);
    // A missing uid gives an invalid QVariant, so this one test covers both an absent record and
    // one that is not an object.
    if (record.typeId() != QMetaType::QVariantMap) {
        FunctionUtils::reportError(std::make_exception_ptr(
            std::runtime_error("photo upload: the reply has no record of the user")));
        return saveFailed(QStringLiteral("the reply has no record of the user"), uid);
    }
    applyReply(record.toMap(), uid);
}

bool isBlank(QChar c)
{
    return c == u' ' || UniversalActions::isWhitespace(c);
}

void resetProfile()
{
    ProfileState& s = ps();
    // Raised before the abort: aborting makes the reply emit finished, and replyArrived must by
    // then see a newer number and drop it, or the reset would show a failure sheet.
    ++s.save;
    if (QPointer<QNetworkReply> reply = std::exchange(s.reply, nullptr))
        reply->abort();
    s.form.reset();
    s.again = false;
    s.edited = false;
    s.hooks = {};
    CreatePhoto::destroy();
    CreatePhoto::newAva = false;
    CreatePhoto::loadPhotoSocNet = false;
    CreatePhoto::prevAvatar.clear();
    CreatePhoto::prevPhoto.clear();
}

// Its construction registers resetProfile for the module reset, at the place in the order that
// UniversalActions has.
const ModuleReset registered{ResetOrder::UniversalActions, &resetProfile};

} // namespace

void UniversalActions::setProfileHooks(ProfileHooks hooks)
{
    // Replaces the whole set: a hook left empty in the new one is gone. The callers test a hook
    // before using it.
    ps().hooks = std::move(hooks);
}

bool UniversalActions::editedProfile()
{
    return ps().edited;
}
void UniversalActions::setEditedProfile(bool edited)
{
    ps().edited = edited;
}
const Multipart* UniversalActions::form()
{
    // Null while no save is running; the pointer is good just until that save ends.
    return ps().form.get();
}

QString UniversalActions::uploadUrl()
{
    return Settings::protocol.get() + QStringLiteral("://") +
           zb::config::text(QStringLiteral("hosts.sideApi"), QStringLiteral("localhost")) +
           QStringLiteral("/images/upload/lumo");
}

// The kept part is the range from "from" up to but not including "to". For "  Al " the loops stop
// at 2 and 4, giving "Al"; a name of blanks alone lets them meet and gives an empty string.
QString UniversalActions::trimNick(const QString& name)
{
    qsizetype from = 0;
    qsizetype to = name.size();
    while (from < to && isBlank(name.at(from)))
        ++from;
    while (to > from && isBlank(name.at(to - 1)))
        --to;
    return name.mid(from, to - from);
}

QString UniversalActions::encodeNick(const QString& nick)
{
    // Beside the unreserved letters, digits and "-._~": RFC 2396's other marks, its reserved
    // characters and "#".
    return QString::fromLatin1(
        QUrl::toPercentEncoding(nick, QByteArrayLiteral(";/?:@&=+$,#!*'()")));
}

QString UniversalActions::dobText(double birthdayMs)
{
    // Milliseconds are rounded to the nearest second, halves upward: 1500 gives 2 and -1500 gives
    // -1.
    const double seconds = std::floor(birthdayMs / 1000 + 0.5);
    // NaN, infinity and values from 2 to the power 53 up would make the integer cast undefined or
    // inexact, so they are sent as "0".
    if (!std::isfinite(seconds) || std::fabs(seconds) >= 0x1p53)
        return QStringLiteral("0");
    return QString::number(qint64(seconds));
}

void UniversalActions::composeProfileForm(Multipart& form, const User& me, const QString& session)
{
    form.addField(QStringLiteral("sid"), session);
    form.addField(QStringLiteral("nick"), encodeNick(me.name()));
    form.addField(QStringLiteral("dob"), dobText(me.birthday()));
    form.addField(QStringLiteral("sex"),
                  me.sex() ? QStringLiteral("true") : QStringLiteral("false"));
    const QString fileName = me.iid() + QStringLiteral(".jpg");
    const QString jpeg = QStringLiteral("image/jpeg");
    // The field name carries the picture's size: a 640 by 480 original is sent as
    // "original_640_480".
    const auto sized = [](const QString& prefix, const QImage& picture) -> QString {
        return prefix + QString::number(picture.width()) + u'_' + QString::number(picture.height());
    };
    const auto present = [](const QImage& picture) {
        return !picture.isNull() && picture.width() > 0 && picture.height() > 0;
    };
    // A new original and a deletion exclude each other: newAva without a usable photo means that
    // the avatar was removed.
    if (present(CreatePhoto::photo))
        form.addFile(sized(QStringLiteral("original_"), CreatePhoto::photo), CreatePhoto::photoBA,
                     jpeg, fileName);
    else if (CreatePhoto::newAva)
        form.addField(QStringLiteral("delete_avatar"), QStringLiteral("True"));
    // Each image is paired with its encoded bytes; the image supplies the size for the name, the
    // bytes are what is sent.
    const std::pair<const QImage*, const QByteArray*> crops[] = {
        {&CreatePhoto::avatarBD, &CreatePhoto::avatar},
        {&CreatePhoto::avatarBigBD, &CreatePhoto::avatarBig},
        {&CreatePhoto::avatarPreviewBD, &CreatePhoto::avatarPreview}};
    for (const auto& [picture, bytes] : crops)
        if (present(*picture))
            form.addFile(sized(QStringLiteral("photo_"), *picture), *bytes, jpeg, fileName);
}

// True means that the save was sent or queued, not that it succeeded; false means that nobody is
// signed in or the name is too short.
bool UniversalActions::saveProfile()
{
    ProfileState& s = ps();
    const UserPtr me = My::info();
    if (!me)
        return false;
    // Trimmed before the length test, so blanks around a name don't count towards the minimum.
    const QString name = trimNick(me->name());
    // A short name stays as typed: the record would turn it into a placeholder name.
    if (name.size() < MIN_NICK_LENGTH) {
        auto* alert = new PopupNewAlert;
        if (Lumo* app = Lumo::app())
            alert->setParent(app);
        alert->setInfo(
            {{QStringLiteral("main"), Lumo::getString(QStringLiteral("you_forgot_enter_nickname"))},
             {QStringLiteral("w"), 440},
             {QStringLiteral("h"), 370},
             {QStringLiteral("help"), 280}});
        PopUper::show(alert);
        return false;
    }
    me->setName(name);
    // One save at a time: a second one waits for the first's reply and then sends what the
    // user holds by then, in a form of its own.
    if (s.form) {
        s.again = true;
        return true;
    }
    s.form = std::make_unique<Multipart>(uploadUrl());
    composeProfileForm(*s.form, *me, FMSRequest::session());
    NewcomerPromoSO::connect();
    const QNetworkRequest request = s.form->request();
    QNetworkReply* reply = zb::net::send(request, QByteArrayLiteral("POST"), s.form->body());
    s.reply = reply;
    // The save number and user id are fixed at sending time, because a reset or a change of
    // account may come before the reply.
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, save = ++s.save, uid = me->iid()] { replyArrived(reply, save, uid); });
    return true;
}

// The error text is written on success as well, so callers must test the picture for null.
QImage UniversalActions::pickedPicture(const QByteArray& file, QString* error)
{
    // The picture cache's decoder: its limits refuse a huge declared size before any pixel is
    // allocated, and a picture that does not decode whole. A camera's photo is turned upright
    // first, or its face lies on its side for the face step.
    DecodeLimits limits;
    limits.upright = true;
    const Decoded decoded = decodePicture(file, limits);
    if (error)
        *error = decoded.error;
    return decoded.picture;
}

// Runs in steps: permission, browse check, picker, decoding. The callback is called just for a
// picture that decoded; a refusal at any step ends the chain without telling the caller.
void UniversalActions::galery(std::function<void(const QImage&)> callback)
{
    const ProfileHooks& hooks = ps().hooks;
    if (!hooks.accessGallery)
        return;
    hooks.accessGallery([callback = std::move(callback)](bool granted) {
        // Fetched again, since the permission answer may come after the hooks were replaced or
        // reset.
        const ProfileHooks& hooks = ps().hooks;
        if (!granted || !hooks.canBrowseGallery || !hooks.canBrowseGallery() || !hooks.pickPicture)
            return;
        if (hooks.freeMemory)
            hooks.freeMemory();
        hooks.pickPicture([callback](const QByteArray& file) {
            QString error;
            const QImage picture = pickedPicture(file, &error);
            if (picture.isNull()) {
                qCWarning(lcProfile).noquote() << "picked picture refused:" << error;
                return;
            }
            if (callback)
                callback(picture);
        });
    });
}

void UniversalActions::realCam()
{
    const ProfileHooks& hooks = ps().hooks;
    if (!hooks.accessCameraForPhoto)
        return;
    hooks.accessCameraForPhoto([](bool granted) {
        // Reads the hook anew for the same reason as in galery: it may be gone when the answer
        // arrives.
        if (granted && ps().hooks.showSelfie)
            ps().hooks.showSelfie();
    });
}

} // namespace lumo
