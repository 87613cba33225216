/*
 * Drives the header over a full-size video by turning presses in the skin into room, call and menu
 * actions, with the current state deciding what the close and present buttons do. The viewer count
 * and the installed services sit in one static State that all headers share, so a new count is
 * signalled on each live instance. Screenshot, complaint and effects are reached through the hooks
 * from installServices. Setting either user also reads the count again.
 */
#include "module/screens/room/ActionBarTranslation.h"

#include "module/core/ModuleState.h"
#include "module/lang/Str.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/room/RoomScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/ui/ChatInputState.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/utils/Hooks.h"
#include "module/video/publish/MyCam.h"
#include "module/video/stream/CroppedVideo.h"

#include <cmath>

namespace lumo {

namespace {
struct State {
    int numInRoom = 1;
    HeaderServices services;
};
State& st()
{
    static State s;
    return s;
}
// The header instances, so the one count reaches every badge.
QList<QPointer<ActionBarTranslation>>& headers()
{
    static QList<QPointer<ActionBarTranslation>> list;
    return list;
}
// Stands in when a setter is given a null user, so a null pointer is not what gets stored.
UserPtr nobody()
{
    return User::make(QStringLiteral("n"));
}
} // namespace

ActionBarTranslation::ActionBarTranslation(QQuickItem* parent)
    : SkinnableComponent(parent), m_headUser(nobody()), m_bottomUser(nobody())
{
    declareState(BATTLE);
    declareState(CALL_SCREEN);
    declareState(TAKE_AVATAR);
    setCurrentState(BATTLE);
    // Entries of destroyed headers have turned null by themselves; they are dropped here, when the
    // next header is built, so loops over the list still test for null.
    headers().removeAll(nullptr);
    headers() << this;
}

QUrl ActionBarTranslation::defaultSkinUrl() const
{
    return QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/ActionBarTranslationSkin.qml"));
}

void ActionBarTranslation::installServices(HeaderServices services)
{
    st().services = std::move(services);
}

int ActionBarTranslation::numInRoom()
{
    return st().numInRoom;
}

void ActionBarTranslation::setNumInRoom(int viewers)
{
    // The count never falls below 1: a register figure of 0 is shown as 1, and no signal is sent
    // if 1 was already the value.
    const int n = std::max(1, viewers);
    if (st().numInRoom == n)
        return;
    st().numInRoom = n;
    for (const QPointer<ActionBarTranslation>& h : std::as_const(headers()))
        if (h)
            emit h->numInRoomChanged();
}

void ActionBarTranslation::refreshNumInRoom()
{
    const QString room = RoomScreen::roomId();
    const double v = room.isEmpty() ? std::nan("") : PostersScreen::viewers(room);
    // NaN stands for an unknown count and must be caught before the cast, since converting NaN to
    // int is undefined. A figure of 12 passes through as 12.
    setNumInRoom(std::isnan(v) ? 1 : int(v));
}

void ActionBarTranslation::setHeadUser(UserPtr user)
{
    refreshNumInRoom();
    m_headUser = user ? std::move(user) : nobody();
    emit headUserChanged();
}

void ActionBarTranslation::setBottomUser(UserPtr user)
{
    refreshNumInRoom();
    m_bottomUser = user ? std::move(user) : nobody();
}

QString ActionBarTranslation::headName() const
{
    return m_headUser ? m_headUser->name() : QString();
}
int ActionBarTranslation::headLevel() const
{
    return m_headUser ? m_headUser->lvl() : 0;
}
bool ActionBarTranslation::ownHeader() const
{
    const UserPtr& me = My::info();
    return me && m_headUser && m_headUser->iid() == me->iid();
}

void ActionBarTranslation::setBottomTextCall(const QString& text)
{
    setAndNotify(m_bottomTextCall, text, &ActionBarTranslation::bottomTextCallChanged);
}

QString ActionBarTranslation::presentGlyph() const
{
    // Outside "battle" this is the same glyph as closeGlyph, in line with presentPressed, which
    // runs `close` in those states and does nothing in a battle.
    return currentState() == BATTLE ? QString(QChar(0xE830)) : QString(QChar(0xE826));
}

void ActionBarTranslation::closePressed()
{
    if (currentState() == BATTLE) {
        RoomsManager::exitFromRoom();
        return;
    }
    if (close)
        close();
}

void ActionBarTranslation::presentPressed()
{
    if (currentState() != BATTLE && close)
        close();
}

void ActionBarTranslation::headClicked()
{
    if (currentState() == BATTLE && m_headUser)
        PopUper::showUserMenu(m_headUser->iid());
}

void ActionBarTranslation::reportClicked()
{
    // The frame is taken before the complaint hook runs, and skipped when the view is gone or has
    // no video; the complaint is still raised then.
    if (m_cropVideo && m_cropVideo->video())
        runHook(st().services.takeVideoScreenshot, m_cropVideo.data());
    const std::function<void()> before = flagClick;
    runHook(st().services.showComplaint, m_headUser, before);
}

void ActionBarTranslation::switchCameraPressed()
{
    MyCam::myCamPart()->switchCam();
}

void ActionBarTranslation::effectPressed()
{
    runHook(st().services.showEffects, m_headUser);
}

void ActionBarTranslation::callToggleClicked()
{
    if (!ownHeader()) {
        RoomsManager::callToUser(m_headUser);
        return;
    }
    // Holds the new setting, not the present one, so the setter and the chat line agree: with
    // calls open it becomes true and the "enable_restrictions" text is posted.
    const bool closed = !RoomScreen::closedForCall();
    RoomScreen::setClosedForCall(closed);
    ChatInputState::addSystemMessage(
        Str::getBase(closed ? QStringLiteral("enable_restrictions_incoming_calls")
                            : QStringLiteral("disable_restrictions_incoming_calls")));
}

namespace {
void resetHeaders()
{
    // Puts the count back to 1 and also drops the hooks, so installServices has to run again
    // afterwards. The list of headers is kept and no signal is sent.
    st() = State{};
}
const ModuleReset registered{ResetOrder::RoomsManager, &resetHeaders};
} // namespace

} // namespace lumo
