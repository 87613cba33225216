/*
 * Loads three push choices from the server, lets the user flip them and writes them back. m_fields
 * holds what the server is known to have and the sliders hold what the user wants; a write goes
 * out when the two differ. The constructor starts the read in the loading state, and the reply
 * opens the rows to taps. Each flip schedules a delayed send, and closing or destroying the sheet
 * replaces that with one on the next frame. Where pushes are not allowed nothing is read, and a
 * tap asks for permission instead.
 */
#include "module/screens/settings/SwipeMenuNotification.h"

#include "module/core/Settings.h"
#include "module/lang/Str.h"
#include "module/screens/settings/SettingButton.h"
#include "module/session/FMSRequest.h"
#include "module/session/Pusher.h"
#include "module/ui/banner/UpMessager.h"
#include "module/ui/sliders/Sliders.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/JSONAPI.h"

#include <QLoggingCategory>
#include <QUrl>

namespace lumo {

Q_LOGGING_CATEGORY(lcPushSettings, "lumo.pushsettings")

namespace {

// Each key is used three ways: as a member name in the server's data, as the argument of
// rowClicked, and as the start of a child's object name, such as "goLiveSlider".
const QString kGoLive = QStringLiteral("goLive");
const QString kPrivateMsg = QStringLiteral("privateMsg");
const QString kFriendBan = QStringLiteral("friendBan");

// The side API's host with the push settings' own path (not under the API's method folder).
QString settingsUrl()
{
    QUrl url(Settings::protocol.get() + Settings::INFO_URL);
    url.setPath(SwipeMenuNotification::SETTINGS_METHOD);
    // A null string removes the query altogether, so no bare question mark stays at the end.
    url.setQuery(QString());
    return url.toString();
}

} // namespace

SwipeMenuNotification::SwipeMenuNotification(QQuickItem* parent) : SwipeSkinContainer(parent)
{
    declareState(LOADING);
    declareState(NORMAL);
    setCurrentState(LOADING);
    // Without permission there is no reply to wait for, so the sheet goes straight to the normal
    // state with all three choices off.
    if (Pusher::checkPushNotification()) {
        read();
    } else {
        m_disablePush = true;
        setCurrentState(NORMAL);
    }
}

// The sliders can still be read here, because QObject deletes its children later, in its own
// destructor. The flag keeps a sheet that went through onClose from scheduling a second time.
SwipeMenuNotification::~SwipeMenuNotification()
{
    // Dropped without sliding out (the whole stack closed): the choices still go out.
    if (!m_leaveSendScheduled)
        scheduleLeaveSend();
}

QUrl SwipeMenuNotification::defaultSkinUrl() const
{
    return QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/SwipeMenuNotificationSkin.qml"));
}

QString SwipeMenuNotification::label(const QString& key) const
{
    return Str::getBase(key);
}

// All or nothing: a missing member gives an invalid value and fails the type test like a wrong
// type does. A reply with goLive true but privateMsg 1 is refused whole, while extra members are
// ignored.
std::optional<SwipeMenuNotification::Choices>
SwipeMenuNotification::parseReply(const QVariant& reply)
{
    if (reply.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = reply.toMap();
    Choices c;
    for (const auto& [key, field] :
         {std::pair{kGoLive, &c.goLive}, std::pair{kPrivateMsg, &c.privateMsg},
          std::pair{kFriendBan, &c.friendBan}}) {
        const QVariant v = map.value(key);
        // Anything but a Boolean would be guessed, and a guess written back loses a choice.
        if (v.typeId() != QMetaType::Bool)
            return std::nullopt;
        *field = v.toBool();
    }
    return c;
}

// With just goLive on, the text is
// {"goLive":true,"privateMsg":false,"privateMsgFriend":true,"friendBan":false}. privateMsgFriend
// has no switch and is sent as true each time.
QByteArray SwipeMenuNotification::settingsJson(const Choices& c)
{
    const auto b = [](bool v) {
        return v ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    };
    // Written by hand: a JSON object type would sort the members.
    return QByteArrayLiteral("{\"goLive\":") + b(c.goLive) + QByteArrayLiteral(",\"privateMsg\":") +
           b(c.privateMsg) + QByteArrayLiteral(",\"privateMsgFriend\":true,\"friendBan\":") +
           b(c.friendBan) + '}';
}

SettingButton* SwipeMenuNotification::row(const QString& key) const
{
    return findChild<SettingButton*>(key + QStringLiteral("But"));
}

// Null while no skin holds a child of that name, so callers test the result.
SliderOneButton* SwipeMenuNotification::slider(const QString& key) const
{
    return findChild<SliderOneButton*>(key + QStringLiteral("Slider"));
}

void SwipeMenuNotification::skinReady()
{
    SwipeSkinContainer::skinReady();
    for (const QString& key : {kGoLive, kPrivateMsg, kFriendBan}) {
        if (SliderOneButton* s = slider(key)) {
            // The row takes the taps, so one tap flips and schedules the write once.
            s->setAcceptedMouseButtons(Qt::NoButton);
            s->setDeactivate(m_disablePush);
        }
    }
    // The reply can come before the skin, when applyRead finds no sliders to set. Showing the
    // fields again here makes up for that.
    showSwitches(m_fields);
}

// A failed or malformed read just logs and leaves the sheet loading. Taps are then ignored, so
// defaults that never came from the server cannot be written over the real choices.
void SwipeMenuNotification::read()
{
    QPointer<SwipeMenuNotification> self(this);
    // The session id goes in the query because the server reads it there; the address is
    // never logged whole.
    JSONAPI::load(
        settingsUrl(),
        [self](const QVariant& reply) {
            const auto choices = parseReply(reply);
            if (!choices) {
                qCWarning(lcPushSettings, "push settings reply is not an object of three flags");
                return;
            }
            if (self)
                self->applyRead(*choices);
        },
        QStringLiteral("GET"), QVariantMap{{QStringLiteral("sid"), FMSRequest::session()}}, true,
        true, [] { qCWarning(lcPushSettings, "push settings could not be read"); });
}

void SwipeMenuNotification::applyRead(const Choices& choices)
{
    if (m_fields != choices) {
        m_fields = choices;
        emit fieldsChanged();
    }
    // The sliders take the server's values before the normal state lets rowClicked flip them.
    showSwitches(m_fields);
    setCurrentState(NORMAL);
}

// Starts from the known fields, so a slider that is not there counts as unchanged. With no skin at
// all the result equals m_fields and nothing is sent.
SwipeMenuNotification::Choices SwipeMenuNotification::switches() const
{
    Choices c = m_fields;
    if (SliderOneButton* s = slider(kGoLive))
        c.goLive = s->selected();
    if (SliderOneButton* s = slider(kPrivateMsg))
        c.privateMsg = s->selected();
    if (SliderOneButton* s = slider(kFriendBan))
        c.friendBan = s->selected();
    return c;
}

void SwipeMenuNotification::showSwitches(const Choices& c)
{
    for (const auto& [key, on] :
         {std::pair{kGoLive, c.goLive}, std::pair{kPrivateMsg, c.privateMsg},
          std::pair{kFriendBan, c.friendBan}}) {
        if (SliderOneButton* s = slider(key)) {
            s->setSelected(on);
            s->setDefault();
        }
    }
}

void SwipeMenuNotification::rowClicked(const QString& key)
{
    if (m_disablePush) {
        Pusher::requestPushPermission();
        hide();
        return;
    }
    if (currentState() != NORMAL)
        return;
    SliderOneButton* s = slider(key);
    if (!s)
        return;
    s->toggle();
    // Another tap replaces the pending call: taps at 0 and 2 seconds lead to one write at 5
    // seconds.
    FunctionUtils::callLater(this, &SwipeMenuNotification::send, SEND_DELAY_MS);
}

void SwipeMenuNotification::send()
{
    const Choices wanted = switches();
    // A switch flipped on and back within the delay ends where it began, and no request is made.
    if (wanted == m_fields)
        return;
    post(this, wanted);
}

// Static and given a guarded pointer, because a write started on leaving outlives the sheet.
void SwipeMenuNotification::post(QPointer<SwipeMenuNotification> sheet, Choices wanted)
{
    const QVariantMap form{{QStringLiteral("sid"), FMSRequest::session()},
                           {QStringLiteral("settings"), QString::fromLatin1(settingsJson(wanted))}};
    JSONAPI::load(
        settingsUrl(),
        [sheet, wanted](const QVariant&) {
            if (!sheet || sheet->m_fields == wanted)
                return;
            // Takes the values that were sent, not the sliders' present ones. A flip made while
            // the request was under way thus still differs from the fields, and its own send picks
            // it up.
            sheet->m_fields = wanted;
            emit sheet->fieldsChanged();
        },
        QStringLiteral("POST"), form, false, true,
        [sheet] {
            qCWarning(lcPushSettings, "push settings were not saved");
            if (sheet)
                sheet->showSwitches(sheet->m_fields);
            // The banner is shown even when the sheet is gone, as the user has no switches left to
            // tell them.
            UpMessager::show(Str::getBase(SAVE_FAILED_KEY));
        });
}

void SwipeMenuNotification::onClose()
{
    scheduleLeaveSend();
    SwipeSkinContainer::onClose();
}

void SwipeMenuNotification::scheduleLeaveSend()
{
    m_leaveSendScheduled = true;
    // Scheduled even when nothing differs, since the call must also displace a pending send. The
    // comparison uses these copies because m_fields cannot be read once the sheet is destroyed.
    const Choices known = m_fields;
    const Choices wanted = switches();
    QPointer<SwipeMenuNotification> self(this);
    // Under send's own key, so it replaces a pending debounced write; the values are taken
    // now because the sheet is gone by the next frame.
    FunctionUtils::callLater(
        FunctionUtils::Key::of(this, &SwipeMenuNotification::send),
        [self, known, wanted] {
            if (known != wanted)
                post(self, wanted);
        },
        0);
}

} // namespace lumo
