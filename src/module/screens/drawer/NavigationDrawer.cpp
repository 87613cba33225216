/*
 * Connects the drawer's rows to navigation and keeps their marks current. Most taps cancel the
 * waiting action, slide the drawer shut and put a new action on a short timer; the dialogs sheet
 * opens without that delay. The unread count, the navigation targets and the dialogs maker live in
 * a static State, so they can be set before a drawer exists and outlast it. The rows belong to the
 * skin and are looked up by name at each use, so every user of them must cope with null.
 */
#include "module/screens/drawer/NavigationDrawer.h"

#include "module/channels/ChatSO.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/core/SettingsNotifier.h"
#include "module/game/Buffs.h"
#include "module/game/Cards.h"
#include "module/lang/Str.h"
#include "module/lang/StringStore.h"
#include "module/screens/cards/BuffsGroup.h"
#include "module/screens/drawer/DrawerHeadBlock.h"
#include "module/screens/drawer/NavBarItem.h"
#include "module/screens/lists/DrawerHistoryList.h"
#include "module/screens/lists/DrawerSubscriptionList.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/screens/room/RoomScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/ui/ChatInputState.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/User.h"

namespace lumo {

namespace {
NavigationDrawer::Targets navigation()
{
    return {
        .openPosersScreen = [] { NavigationLogic::openPosersScreen(); },
        .goInMyRoom = [] { RoomsManager::goInMyRoom(); },
        .openShop = &NavigationLogic::openShop,
        .openMyPresents = &NavigationLogic::openMyPresents,
        .openFindPopup = &NavigationLogic::openFindPopup,
    };
}

struct State {
    // Turns null by itself when the drawer is destroyed, so instance() and setUnreadMessages never
    // meet a dangling pointer.
    QPointer<NavigationDrawer> instance;
    int unread = 0;
    NavigationDrawer::Targets targets = navigation();
    std::function<IPopUp*()> makeDialogsList;
};
State& st()
{
    static State s;
    return s;
}

// Row name -> label key.
const QList<QPair<QString, QString>>& rowLabels()
{
    static const QList<QPair<QString, QString>> keys{
        {QStringLiteral("catalogue"), QStringLiteral("drawer_catalogue")},
        {QStringLiteral("myRoom"), QStringLiteral("drawer_my_room")},
        {QStringLiteral("dialogs"), QStringLiteral("drawer_dialogs")},
        {QStringLiteral("shopItem"), QStringLiteral("drawer_shop")},
        {QStringLiteral("presentsItem"), QStringLiteral("drawer_presents")},
        {QStringLiteral("findUsers"), QStringLiteral("drawer_find_users")},
    };
    return keys;
}

QString ownId()
{
    const UserPtr& me = My::info();
    return me ? me->iid() : QString();
}

// A card as a value of a system line; left out when the catalogue lacks it.
void putCard(QVariantMap& values, const QString& name, int card)
{
    if (Cards::getCard(card))
        values.insert(name, lineValue::cardLink(card));
}
} // namespace

void NavigationDrawer::installTargets(Targets targets)
{
    // Replaces the whole set, not single entries. A target left empty makes its tap do nothing
    // once the delay is over.
    st().targets = std::move(targets);
}

void NavigationDrawer::setDialogsListMaker(std::function<IPopUp*()> maker)
{
    st().makeDialogsList = std::move(maker);
}

NavigationDrawer::NavigationDrawer(QQuickItem* parent) : SkinnableComponent(parent)
{
    // The drawer built last is the one that instance() returns and that is told of unread changes.
    st().instance = this;
    m_later.setSingleShot(true);
    m_later.setInterval(ACTION_DELAY_MS);
    connect(&m_later, &zb::time::Timer::timeout, this, [this] {
        // m_pending is emptied before the action runs, so an action that schedules another one
        // does not have it wiped afterwards.
        if (auto action = std::exchange(m_pending, {}))
            action();
    });
    // The marks are polled for the drawer's whole life.
    m_cams.setInterval(CAMS_INTERVAL_MS);
    connect(&m_cams, &zb::time::Timer::timeout, this, &NavigationDrawer::validateCams);
    m_cams.start();
    // Broadcasting in the own room hides its mark at once.
    connect(RoomsManager::notifier(), &RoomsManager::broadcastingInRoomNowChanged, this, [this] {
        validateCams();
        refreshRows();
    });
    // refreshRows depends on the location, the current room and the own id; this connection and
    // the next two cover a change in each.
    connect(NavigationLogic::notifier(), &NavigationLogic::locationChanged, this,
            &NavigationDrawer::refreshRows);
    connect(RoomScreen::notifier(), &RoomScreenNotifier::roomIdChanged, this,
            &NavigationDrawer::refreshRows);
    connect(My::notifier(), &MyNotifier::infoChanged, this, &NavigationDrawer::refreshRows);
    connect(&StringStore::instance(), &StringStore::changed, this,
            &NavigationDrawer::labelsChanged);
    connect(SettingsNotifier::instance(), &SettingsNotifier::changed, this,
            [this](const QString& name) {
                if (name == QLatin1String("unreadDialogs"))
                    emit unreadDialogsChanged();
            });
}

NavigationDrawer::~NavigationDrawer() = default;

NavigationDrawer* NavigationDrawer::instance()
{
    return st().instance;
}

int NavigationDrawer::unreadMessages()
{
    return st().unread;
}

int NavigationDrawer::unreadDialogs() const
{
    return Settings::unreadDialogs;
}

void NavigationDrawer::setUnreadMessages(int count)
{
    // The count is kept even with no drawer alive, and it is stored before the signal so that
    // listeners read the new value.
    if (st().unread == count)
        return;
    st().unread = count;
    if (NavigationDrawer* drawer = st().instance)
        emit drawer->unreadMessagesChanged();
}

QUrl NavigationDrawer::defaultSkinUrl() const
{
    return QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/NavigationDrawerSkin.qml"));
}

void NavigationDrawer::skinReady()
{
    // The rows exist only once the skin is there, so they cannot be connected in the constructor.
    // A row the skin lacks comes back null and is skipped below.
    const QList<QPair<NavBarItem*, void (NavigationDrawer::*)()>> taps{
        {row(QStringLiteral("catalogue")), &NavigationDrawer::catalogueClick},
        {row(QStringLiteral("myRoom")), &NavigationDrawer::myRoomClick},
        {row(QStringLiteral("dialogs")), &NavigationDrawer::dialogsClick},
        {row(QStringLiteral("shopItem")), &NavigationDrawer::shopClick},
        {row(QStringLiteral("presentsItem")), &NavigationDrawer::presentsClick},
        {row(QStringLiteral("findUsers")), &NavigationDrawer::findUsersClick},
    };
    for (const auto& [item, tap] : taps) {
        if (item)
            connect(item, &NavBarItem::clicked, this, tap);
    }
    // A tap in the head opens its own overlay, so a navigation still waiting from a row must not
    // run on top of it.
    if (DrawerHeadBlock* head = drawerHeadBlock())
        connect(head, &DrawerHeadBlock::leaving, this, &NavigationDrawer::cancelPending);
    // Rows from a new skin start with default marks and would otherwise keep them until the next
    // signal or poll.
    refreshRows();
    validateCams();
}

template <class T> T* NavigationDrawer::find(const char* name) const
{
    // Null before the skin is loaded, and also when it has no child of that name and type.
    QQuickItem* skin = skinItem();
    return skin ? skin->findChild<T*>(QLatin1String(name)) : nullptr;
}

DrawerHeadBlock* NavigationDrawer::drawerHeadBlock() const
{
    return find<DrawerHeadBlock>("drawerHeadBlock");
}
BuffsGroup* NavigationDrawer::buffsGroup() const
{
    return find<BuffsGroup>("buffsGroup");
}
DrawerSubscriptionList* NavigationDrawer::onlineSubscriptionList() const
{
    return find<DrawerSubscriptionList>("onlineSubscriptionList");
}
DrawerViewersList* NavigationDrawer::usersInRoom() const
{
    return find<DrawerViewersList>("usersInRoom");
}
DrawerHistoryList* NavigationDrawer::drawerHistory() const
{
    return find<DrawerHistoryList>("drawerHistory");
}
NavBarItem* NavigationDrawer::row(const QString& name) const
{
    QQuickItem* skin = skinItem();
    return skin ? skin->findChild<NavBarItem*>(name) : nullptr;
}

QVariantMap NavigationDrawer::labels() const
{
    QVariantMap texts;
    // Keyed by row name, so the skin can look up a row's text under the name that row() uses.
    for (const auto& [name, key] : rowLabels())
        texts.insert(name, Str::getBase(key));
    return texts;
}

void NavigationDrawer::validateCams()
{
    if (DrawerSubscriptionList* online = onlineSubscriptionList())
        online->validating();
    if (DrawerHistoryList* history = drawerHistory())
        history->validating();
    if (NavBarItem* myRoom = row(QStringLiteral("myRoom")))
        myRoom->validateCamIcon();
}

void NavigationDrawer::refreshRows()
{
    const QString own = ownId();
    const QString location = NavigationLogic::location();
    // Without the test for an empty id, a guest outside any room would compare two empty strings
    // and count as being in the own room.
    const bool inOwnRoom = !own.isEmpty() && RoomScreen::roomId() == own;
    if (NavBarItem* catalogue = row(QStringLiteral("catalogue")))
        catalogue->setActive(location == NavigationLogic::POSTERS);
    if (NavBarItem* myRoom = row(QStringLiteral("myRoom"))) {
        // Both conditions are needed: someone else's room has the same location, and only the room
        // id tells them apart.
        myRoom->setActive(location == NavigationLogic::ROOM && inOwnRoom);
        // Independent of the location: the mark stays while the user broadcasts in the own room
        // and looks at another screen.
        myRoom->setTranslation(!own.isEmpty() && RoomsManager::broadcastingInRoomNow() == own);
    }
}

void NavigationDrawer::cancelPending()
{
    m_later.stop();
    m_pending = {};
}

// A newer tap replaces the action still waiting.
void NavigationDrawer::later(std::function<void()> Targets::*target)
{
    // Captures which target to call, not the function itself, so targets installed or reset during
    // the delay are the ones used when the timer fires.
    m_pending = [target] {
        if (const auto& action = st().targets.*target)
            action();
    };
    m_later.start();
}

// True means the login has been shown and the caller must stop there.
bool NavigationDrawer::guestStopped()
{
    OverlayHost& host = OverlayHost::current();
    if (host.loggedIn())
        return false;
    host.showLogin();
    return true;
}

void NavigationDrawer::catalogueClick()
{
    // Under a live ban card the catalogue stays shut: a line in the chat says why.
    if (Buffs::isBuff(ownId(), Cards::USER_BAN)) {
        // This branch returns before the drawer is slid or any popup closed. The card names are
        // the values handed over with the line's text, and putCard omits a card that is not found.
        QVariantMap values;
        putCard(values, QStringLiteral("ban_card"), Cards::USER_BAN);
        putCard(values, QStringLiteral("unban_card"), Cards::USER_UNBAN);
        ChatInputState::addSystemMessage(Str::getBase(QStringLiteral("ban_warning")), values);
        return;
    }
    // The old action is dropped before anything else, so it cannot fire while this tap is being
    // carried out; later() then sets the new one.
    cancelPending();
    OverlayHost::current().slideDrawer();
    PopUper::closeAll();
    later(&Targets::openPosersScreen);
}

void NavigationDrawer::myRoomClick()
{
    cancelPending();
    OverlayHost::current().slideDrawer();
    // Asked after the drawer has been slid, so a guest gets the login with the drawer leaving.
    // Popups are not closed and nothing is scheduled for a guest.
    if (guestStopped())
        return;
    PopUper::closeAll();
    later(&Targets::goInMyRoom);
}

void NavigationDrawer::dialogsClick()
{
    cancelPending();
    OverlayHost::current().slideDrawer();
    if (guestStopped())
        return;
    // Opened at once rather than through later(), and without closing other popups. With no maker,
    // or one that returns null, the tap only slides the drawer.
    if (st().makeDialogsList)
        if (IPopUp* sheet = st().makeDialogsList())
            PopUper::show(sheet);
}

void NavigationDrawer::shopClick()
{
    cancelPending();
    OverlayHost::current().slideDrawer();
    // There is no guest check here: the shop opens for signed-out users too.
    PopUper::closeAll();
    later(&Targets::openShop);
}

void NavigationDrawer::presentsClick()
{
    cancelPending();
    OverlayHost::current().slideDrawer();
    // Presents need a signed-in user, so a guest stops here, before popups are closed.
    if (guestStopped())
        return;
    PopUper::closeAll();
    later(&Targets::openMyPresents);
}

// The search opens over whatever is shown.
void NavigationDrawer::findUsersClick()
{
    cancelPending();
    OverlayHost::current().slideDrawer();
    // Neither closeAll nor a guest check comes before this, unlike the room and presents taps.
    later(&Targets::openFindPopup);
}

void NavigationDrawer::reset()
{
    // Written directly, so a living drawer gets no unreadMessagesChanged. The instance pointer is
    // left alone because the drawer itself may live on.
    st().unread = 0;
    st().targets = navigation();
    // The default targets come back by themselves, but the dialogs maker has no default and must
    // be installed again.
    st().makeDialogsList = nullptr;
    // The rows' shared claims check is cleared here as well, so it needs installing anew after a
    // reset.
    NavBarItem::reset();
}

namespace {
// Being a static object, it hands reset() and its place in the order to ModuleReset while the
// program loads, with no call from elsewhere.
const ModuleReset registered{ResetOrder::NavigationDrawer, &NavigationDrawer::reset};
} // namespace

} // namespace lumo
