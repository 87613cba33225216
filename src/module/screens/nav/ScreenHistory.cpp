/*
 * Keeps a short list of visited screens and dialogs and turns back, menu, search and Escape
 * presses into actions. Key events enter through specialKeyAction, which picks the rule for the
 * key; backPressed first closes whatever covers the screen and steps through the list when nothing
 * does. A back step reopens a screen through its usual opener, so the entry that opener adds lands
 * in the same shared state the step has just changed.
 */
#include "module/screens/nav/ScreenHistory.h"

#include "module/core/ModuleState.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/screens/room/RoomScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/menu/SwipeMenu.h"
#include "module/ui/menu/SwipeMenuContainer.h"
#include "module/users/User.h"
#include "platform/device/SoftKeyboard.h"

#include <QKeyEvent>

namespace lumo {

namespace {
struct State {
    QStringList history;
    // Stays when entries are taken off, so a back step can tell the shown screen's own entry from
    // the one before it.
    std::optional<QString> lastType;
    // The entry a back step took off last, waiting for the next new type to put it back.
    std::optional<QString> heldBack;
};
State& st()
{
    static State s;
    return s;
}

// The dialogs whose entry a back step always stops at, and takes off again after reopening.
bool isDialogEntry(const QString& type)
{
    return type == ScreenHistory::MY_SUBSCRIPTION || type == ScreenHistory::COINS ||
           type == ScreenHistory::FIND_USER;
}

// Takes the reopened dialog's own entry off again. When its type was the last one added, the
// reopening added nothing, and the entry before it stays.
void dropReopened(const QString& type)
{
    if (!st().history.isEmpty() && st().history.last() == type)
        st().history.removeLast();
}
} // namespace

void ScreenHistory::addToScreenHistory(const QString& type)
{
    State& s = st();
    if (s.lastType == type)
        return;
    if (s.heldBack) {
        s.history.append(*s.heldBack);
        s.heldBack.reset();
    }
    s.lastType = type;
    // A held entry counts here too: 20 entries plus the held one make 21, one is dropped, and the
    // append below brings the list to 21 again.
    while (s.history.size() > MaxEntries - 1)
        s.history.removeFirst();
    s.history.append(type);
}

const QStringList& ScreenHistory::screenHistory()
{
    return st().history;
}
void ScreenHistory::clearHistory()
{
    st().history.clear();
}
std::optional<QString> ScreenHistory::lastHistoryType()
{
    return st().lastType;
}
std::optional<QString> ScreenHistory::lastoneBack()
{
    return st().heldBack;
}

void ScreenHistory::backButtonClick()
{
    State& s = st();
    if (s.history.isEmpty())
        return;
    const qsizetype steps = s.history.size();
    // Skips the entries of the type added last: with main_chat added last, [posters, main_chat]
    // loses main_chat and stops at posters. If nothing else is left, the last entry taken is the
    // one reopened.
    for (qsizetype i = 0; i < steps && !s.history.isEmpty(); ++i) {
        const QString entry = s.history.takeLast();
        s.heldBack = entry;
        if (entry != s.lastType || isDialogEntry(entry))
            break;
    }
    // The openers add their own entry, which first puts the held one back.
    const QString held = *s.heldBack;
    // Works on a copy, because addToScreenHistory empties heldBack while an opener runs.
    if (held == NavigationLogic::POSTERS) {
        NavigationLogic::openPosersScreen();
    } else if (held == NavigationLogic::MAIN_CHAT) {
        NavigationLogic::openMainChat();
    } else if (held == MY_SUBSCRIPTION) {
        NavigationLogic::openMySubscription();
        dropReopened(held);
    } else if (held == FIND_USER) {
        NavigationLogic::openFindPopup();
        dropReopened(held);
    } else if (held == COINS) {
        NavigationLogic::openShop();
        dropReopened(held);
    } else {
        RoomsManager::goInRoom(held);
    }
}

// The first open layer takes the press and returns, so one press closes one thing; the order of
// the checks decides which.
bool ScreenHistory::backPressed()
{
    OverlayHost& host = OverlayHost::current();
    if (host.noClick()) {
        zb::device::softKeyboard().hide();
        return true;
    }
    // The penalty page's web view takes the key.
    if (host.fineOpened())
        return false;
    if (RoomScreen::drawBox()) {
        RoomScreen::removeDrawBox();
        return true;
    }
    if (RoomScreen::fullScreen()) {
        RoomScreen::exitFullScreen();
        return true;
    }
    if (SwipeMenuContainer* menu = PopUper::menuLayer(); menu && menu->showed()) {
        menu->menuBack();
        return true;
    }
    if (host.drawerSlided()) {
        host.slideDrawer();
        return true;
    }
    if (PopUper::currentScreen()) {
        // Consumed also when the dialog refuses to close.
        const std::optional<QString> name = PopUper::removieWindows();
        // The closed dialog's entry goes too, else the next back press would open the dialog
        // again.
        if (name && !st().history.isEmpty() && st().history.last() == *name)
            st().history.removeLast();
        return true;
    }
    if (!st().history.isEmpty()) {
        backButtonClick();
        return true;
    }
    return false;
}

bool ScreenHistory::menuPressed()
{
    const UserPtr& selected = RoomScreen::selectedUser();
    if (selected && !selected->isGuest())
        PopUper::showUserMenu(selected->iid());
    return true;
}

bool ScreenHistory::searchPressed()
{
    NavigationLogic::openFindPopup();
    return true;
}

void ScreenHistory::escapePressed()
{
    if (!PopUper::removieWindows() && RoomScreen::drawBox())
        RoomScreen::removeDrawBox();
}

// The keypad flag is masked out because some platforms set it on arrow keys; with Shift or Ctrl
// held as well, Alt+Left does not count.
bool ScreenHistory::isBackKey(const QKeyEvent& event)
{
    if (event.key() == Qt::Key_Back)
        return true;
    // The desktop's back: Alt+Left, as browsers take it.
    return event.key() == Qt::Key_Left &&
           (event.modifiers() & ~Qt::KeypadModifier) == Qt::AltModifier;
}

bool ScreenHistory::specialKeyAction(QKeyEvent* event)
{
    // Key releases are left out, so they never cause a second step.
    if (!event || event->type() != QEvent::KeyPress)
        return false;
    bool consumed = false;
    if (isBackKey(*event)) {
        consumed = backPressed();
    } else if (event->key() == Qt::Key_Menu) {
        consumed = menuPressed();
    } else if (event->key() == Qt::Key_Search) {
        consumed = searchPressed();
    } else if (event->key() == Qt::Key_Escape) {
        // Escape goes on to the components (and the platform) in any case.
        escapePressed();
    }
    if (consumed)
        event->accept();
    return consumed;
}

void ScreenHistory::reset()
{
    // Unlike clearHistory, this also forgets the last type and the held entry.
    st() = State{};
}

namespace {
const ModuleReset registered{ResetOrder::ScreenHistory, &ScreenHistory::reset};
} // namespace

} // namespace lumo
