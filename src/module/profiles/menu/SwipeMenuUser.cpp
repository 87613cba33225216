/*
 * Fills one reusable sheet with the actions open on a tapped user. setUserId clears the previous
 * user, starts the profile load and gathers room facts, which decide() turns into a state and item
 * flags. The skin reads these through shown(), and itemClicked checks them again before it closes
 * the sheet as closingOf tells and passes the item to runAction. Effects leave through one set of
 * hooks shared by all sheets, or through the banRequested signal. Each setUserId call replaces
 * m_alive, so a late answer for an earlier id cannot overwrite the present user.
 */
#include "module/profiles/menu/SwipeMenuUser.h"

#include "module/game/Buffs.h"
#include "module/lang/Str.h"
#include "module/profiles/moderation/PopUpLogs.h"
#include "module/profiles/moderation/ReportSheets.h"
#include "module/screens/cards/BuffsGroup.h"
#include "module/screens/cards/PopUpCardsShop.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/screens/follows/PopupSubscription.h"
#include "module/screens/interim/Placeholders.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "module/screens/room/RoomBroadcast.h"
#include "module/screens/room/RoomScreen.h"
#include "module/screens/room/RoomsManager.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/ShellServices.h"
#include "module/ui/UrlOpener.h"
#include "module/ui/menu/PopUper.h"
#include "module/ui/menu/SwipeMenuContainer.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/users/UserLoader.h"
#include "module/video/stream/BroadcastData.h"
#include "module/video/stream/CroppedVideo.h"
#include "module/video/stream/VideoElement.h"

#include <cmath>
#include <limits>

#include <QColor>
#include <QRegularExpression>
#include <QUrl>

namespace lumo {

namespace {

SwipeMenuUser::Hooks defaultHooks()
{
    // giftShop, writeInChat, privateDialog and presents get no default and stay empty until
    // setHooks supplies them, which is why callers test a hook before using it.
    SwipeMenuUser::Hooks h;
    h.openUrl = [](const QString& url) { UrlOpener::open(url); };
    // True tells the caller to stop, because the login is now on show; the private dialog, the
    // report and the star all ask this first.
    h.signInForGuest = [] {
        OverlayHost& host = OverlayHost::current();
        if (host.loggedIn())
            return false;
        host.showLogin();
        return true;
    };
    h.finishBroadcast = [](const QString& uid) { RoomsManager::finishCompanionBroadcast(uid); };
    h.call = [](const UserPtr& user, bool privateCall) {
        RoomsManager::callToUser(user, privateCall);
    };
    h.goInRoom = [](const QString& uid) { RoomsManager::goInRoom(uid); };
    h.goToUserTranslation = [](const QString& uid) { RoomsManager::goToUserTranslation(uid); };
    h.openProfile = [](const QString& uid) { NavigationLogic::openProfile(uid); };
    h.activityLog = [](const UserPtr& user) {
        auto* logs = new PopUpLogs; // the stack owns it once shown
        logs->setUser(user);
        PopUper::show(logs);
    };
    h.cardsPicker = [](const QString& uid) {
        NavigationLogic::openStickers(QStringLiteral("cards"), uid);
    };
    h.cardShop = [] { PopUper::show(new PopUpCardsShop); };
    h.report = [](const UserPtr& user, CroppedVideo* video) {
        SwipeMenuClaim::showClaimMenu(user, video);
    };
    h.toggleFriend = [](const QString& uid) {
        return My::friends().contains(uid) ? PopupSubscription::dellFriend(uid)
                                           : PopupSubscription::addFriend(uid);
    };
    return h;
}

// An empty function leaves the present hook in place, so wiring code may set hooks in several
// partial calls but cannot clear one this way. Both parameters deduce the same F, so the source
// has to be passed as an rvalue.
template <typename F> void keep(F& into, F&& from)
{
    if (from)
        into = std::move(from);
}

QString ownerOf(const QString& roomId)
{
    return RoomScreen::getOwnerUidFrommRoomId(roomId);
}

bool privateRoom(const QString& roomId)
{
    return RoomScreen::getRoomTypeFromRoomId(roomId) == RoomScreen::SIMPLE_HIDDEN;
}

} // namespace

const QStringList& SwipeMenuUser::itemNames()
{
    // A new item needs an entry here, since itemShown refuses names outside this list, and one in
    // closingOf, which otherwise treats it as Stays.
    static const QStringList names{
        QStringLiteral("presentsBtn"), QStringLiteral("banBtn"),      QStringLiteral("disableCam"),
        QStringLiteral("call"),        QStringLiteral("callPrivate"), QStringLiteral("writeBtn"),
        QStringLiteral("dialogBtn"),   QStringLiteral("cardBtn"),     QStringLiteral("toRoom"),
        QStringLiteral("logBtn"),      QStringLiteral("gameBtn"),     QStringLiteral("reportBtn"),
        QStringLiteral("cardShopBtn")};
    return names;
}

SwipeMenuUser::Closing SwipeMenuUser::closingOf(const QString& item)
{
    // Over and Stays both run the action at once with the sheet left in place; SlideOut and
    // CloseAll run it from the callback of hide().
    static const QHash<QString, Closing> table{
        {QStringLiteral("presentsBtn"), Closing::Over},
        {QStringLiteral("banBtn"), Closing::SlideOut},
        {QStringLiteral("disableCam"), Closing::CloseAll},
        {QStringLiteral("call"), Closing::CloseAll},
        {QStringLiteral("callPrivate"), Closing::CloseAll},
        {QStringLiteral("writeBtn"), Closing::CloseAll},
        {QStringLiteral("dialogBtn"), Closing::Over},
        {QStringLiteral("cardBtn"), Closing::CloseAll},
        {QStringLiteral("toRoom"), Closing::CloseAll},
        {QStringLiteral("logBtn"), Closing::SlideOut},
        {QStringLiteral("gameBtn"), Closing::Stays},
        {QStringLiteral("reportBtn"), Closing::Over},
        {QStringLiteral("cardShopBtn"), Closing::Over},
    };
    return table.value(item, Closing::Stays);
}

SwipeMenuUser::Decision SwipeMenuUser::decide(const Facts& f)
{
    Decision d;
    // The empty check keeps an unset id from matching an unset own id, which would make the sheet
    // look like mine.
    const bool mine = !f.uid.isEmpty() && f.uid == f.myId;
    // A user whose broadcast already has a tile in the room on screen counts as a viewer here.
    const bool broadcaster = f.visible && !f.tile;
    d.state = mine ? (broadcaster ? ME_BROADCASTER : ME_VIEWER)
                   : (broadcaster ? USER_BROADCASTER : USER_VIEWER);
    d.loadHost = broadcaster && !f.visibleRoom.isEmpty() && ownerOf(f.visibleRoom) != f.uid;
    if (f.guest) {
        d.call = d.callPrivate = true;
    } else if (f.userRoom.isEmpty()) {
        // My broadcast is in this user's room, so only the other kind of call is offered: from a
        // hidden room the plain call, from a public one the private call.
        if (!f.myRoom.isEmpty() && ownerOf(f.myRoom) == f.uid) {
            d.call = privateRoom(f.myRoom);
            d.callPrivate = !d.call;
        } else {
            d.call = d.callPrivate = true;
        }
    } else if (!f.myId.isEmpty() && ownerOf(f.userRoom) == f.myId) {
        d.disableCam = true;
        d.call = privateRoom(f.userRoom);
        d.callPrivate = !d.call;
    } else {
        d.call = d.callPrivate = true;
    }
    // The call items live only on another user's sheet.
    if (mine)
        d.call = d.callPrivate = false;
    // A public room's id is its owner's id, so this hides the item while that user's public room
    // is already on screen.
    d.toRoom = !mine && f.screenRoom != f.uid;
    return d;
}

double SwipeMenuUser::topOffset(double screenH, double cardH)
{
    // Written as a negation so that a NaN height is caught along with zero and negative ones.
    if (!(cardH > 0))
        return std::numeric_limits<double>::quiet_NaN();
    // On a screen 800 high a card of 500 starts at 300, while one of 780 would start at 20 and is
    // held at 60. The explicit double is needed because MIN_TOP is an int.
    return std::max<double>(MIN_TOP, screenH - cardH);
}

double SwipeMenuUser::backgroundOffset(bool side, double top, double scroll)
{
    // With top 300 the picture rests at 305 and starts to follow the scroll once that passes 305;
    // a side panel follows it from the start. Rounding up keeps the result whole.
    return std::ceil(side ? scroll : std::max(top + 5, scroll));
}

QString SwipeMenuUser::gameUrl(const QString& uid, const QString& instance)
{
    // The anchored pattern has to match the whole instance name, so "w1/x" is refused and cannot
    // add a path segment to the address.
    static const QRegularExpression instShape(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_.-]{1,32}")));
    // An empty instance means the default one, so a user whose profile names none still gets a
    // game page.
    const QString inst = instance.isEmpty() ? gameDefaultInstance : instance;
    if (!PopupNewAlert::isUserId(uid) || !instShape.match(inst).hasMatch())
        return {};
    return QStringLiteral("https://") + gameHost + QStringLiteral("/game/#servers/") +
           QString::fromLatin1(QUrl::toPercentEncoding(inst)) + QStringLiteral("/&user=") +
           QString::fromLatin1(QUrl::toPercentEncoding(uid));
}

SwipeMenuUser::Hooks& SwipeMenuUser::hooks()
{
    // The defaults are built on first use, so even the earliest setHooks call merges into a
    // complete set.
    static Hooks h = defaultHooks();
    return h;
}

void SwipeMenuUser::setHooks(Hooks h)
{
    Hooks& to = hooks();
    // Fields are merged one by one; a hook added to the struct needs its own line here, or values
    // passed for it are dropped.
    keep(to.giftShop, std::move(h.giftShop));
    keep(to.writeInChat, std::move(h.writeInChat));
    keep(to.privateDialog, std::move(h.privateDialog));
    keep(to.cardsPicker, std::move(h.cardsPicker));
    keep(to.openUrl, std::move(h.openUrl));
    keep(to.signInForGuest, std::move(h.signInForGuest));
    keep(to.finishBroadcast, std::move(h.finishBroadcast));
    keep(to.call, std::move(h.call));
    keep(to.goInRoom, std::move(h.goInRoom));
    keep(to.goToUserTranslation, std::move(h.goToUserTranslation));
    keep(to.openProfile, std::move(h.openProfile));
    keep(to.activityLog, std::move(h.activityLog));
    keep(to.cardShop, std::move(h.cardShop));
    keep(to.report, std::move(h.report));
    keep(to.toggleFriend, std::move(h.toggleFriend));
    keep(to.presents, std::move(h.presents));
}

void SwipeMenuUser::install()
{
    SwipeMenuContainer::setUserSheetMaker([]() -> SwipeMenu* { return new SwipeMenuUser; });
}

UserSheetActions* SwipeMenuUser::actions()
{
    // One object serves all sheets and is not deleted, so a listener connects once and stays
    // connected when a sheet is destroyed or rebuilt.
    static UserSheetActions* face = new UserSheetActions;
    return face;
}

SwipeMenuUser::SwipeMenuUser(QQuickItem* parent)
    : SwipeSkinContainer(parent), m_alive(std::make_shared<int>(0))
{
    setCurrentState(ME_VIEWER);
}

SwipeMenuUser::~SwipeMenuUser() = default;

QUrl SwipeMenuUser::defaultSkinUrl() const
{
    return QUrl(QStringLiteral("qrc:/Lumo/Profiles/skins/SwipeMenuUserSkin.qml"));
}

void SwipeMenuUser::setUserId(const QString& uid)
{
    m_uid = uid;
    m_alive = std::make_shared<int>(0); // answers for an earlier id are dropped
    // Everything about the previous user goes before the load starts, so the sheet does not show
    // old gifts or an old host under the new id while it waits.
    m_user.reset();
    m_host.reset();
    m_presents.clear();
    m_presentsNum = 0;
    emit userIdChanged();
    emit userChanged();
    emit hostUserChanged();
    emit presentsChanged();
    fillParts();

    // The weak pointer holds this call's token and expires when the next setUserId replaces
    // m_alive, even for the same id. The QPointer covers the other case, a sheet destroyed before
    // the answer comes.
    std::weak_ptr<int> alive = m_alive;
    QPointer<SwipeMenuUser> self(this);
    UserLoader::load(uid, [self, alive](const UserPtr& user) {
        if (!self || alive.expired() || !user)
            return;
        self->m_user = user;
        emit self->userChanged();
        self->m_presentsNum = user->totalPresents();
        self->m_presents = user->showcase();
        emit self->presentsChanged();
        self->fillPresents();
        emit self->starChanged();
    });

    const UserPtr& mine = My::info();
    Facts f;
    f.uid = uid;
    f.myId = mine ? mine->iid() : QString();
    // Having no own record counts as being a guest, and myId then stays empty.
    f.guest = !mine || mine->isGuest();
    const BroadcastPtr visible = PostersScreen::getBroadcast(uid);
    f.visible = bool(visible);
    f.visibleRoom = visible ? visible->roomId() : QString();
    f.tile = RoomScreen::getRoomBroadcastByUid(uid) != nullptr;
    // The second argument takes in hidden broadcasts too; the call rules need those, while the
    // state and the picture rest on the visible one above.
    if (const BroadcastPtr u = PostersScreen::getBroadcast(uid, true))
        f.userRoom = u->roomId();
    if (!f.myId.isEmpty())
        if (const BroadcastPtr m = PostersScreen::getBroadcast(f.myId, true))
            f.myRoom = m->roomId();
    f.screenRoom = RoomScreen::roomId();
    m_decision = decide(f);
    m_rotate = m_decision.state.endsWith(QLatin1String("broadcaster")) && visible
                   ? visible->rotateCamAngle()
                   : 0;
    // A public room's id is its owner's id; the owner field serves the other shapes too.
    if (m_decision.loadHost)
        UserLoader::load(ownerOf(f.visibleRoom), [self, alive](const UserPtr& host) {
            if (!self || alive.expired() || !host)
                return;
            self->m_host = host;
            emit self->hostUserChanged();
        });
    setCurrentState(m_decision.state);
    // shown, me and rotateAngle all notify through this signal, and they can change while the
    // state name stays the same, for instance when one viewer's sheet is refilled for another
    // viewer.
    emit currentStateChanged();
    // The star depends on me(), which reads m_decision, so this has to follow the decision.
    emit starChanged();
}

QVariantMap SwipeMenuUser::shown() const
{
    return {{QStringLiteral("disableCam"), m_decision.disableCam},
            {QStringLiteral("call"), m_decision.call},
            {QStringLiteral("callPrivate"), m_decision.callPrivate},
            {QStringLiteral("toRoom"), m_decision.toRoom}};
}

bool SwipeMenuUser::me() const
{
    // False until the first setUserId, because the decision's state is still empty then, although
    // the constructor has set the current state to ME_VIEWER.
    return m_decision.state.startsWith(QLatin1String("me"));
}

bool SwipeMenuUser::itemShown(const QString& item) const
{
    static const QSet<QString> userOnly{QStringLiteral("banBtn"),      QStringLiteral("call"),
                                        QStringLiteral("callPrivate"), QStringLiteral("writeBtn"),
                                        QStringLiteral("dialogBtn"),   QStringLiteral("toRoom"),
                                        QStringLiteral("reportBtn")};
    if (!itemNames().contains(item))
        return false;
    if (item == QLatin1String("cardShopBtn"))
        return me();
    if (userOnly.contains(item) && me())
        return false;
    const QVariantMap rules = shown();
    // Items that no rule mentions show by default; on my own sheet these are presentsBtn, cardBtn,
    // logBtn and gameBtn.
    return rules.value(item, true).toBool();
}

QString SwipeMenuUser::starGlyph() const
{
    if (me())
        return STAR_MINE;
    return My::friends().contains(m_uid) ? STAR_ON : STAR_OFF;
}

QString SwipeMenuUser::starColour() const
{
    const bool on = !me() && My::friends().contains(m_uid);
    return QColor::fromRgb(on ? STAR_ON_COLOUR : STAR_OFF_COLOUR).name();
}

void SwipeMenuUser::setPresentsAr(const QVariantList& list)
{
    // Only the list is replaced; presentsNum keeps its value until a profile arrives.
    m_presents = list;
    emit presentsChanged();
    fillPresents();
}

void SwipeMenuUser::fillParts()
{
    // Before the look exists, or with a skin that has no such row, the cast gives null and the row
    // is skipped; skinReady repeats the fill later.
    if (auto* row = qobject_cast<BuffsGroup*>(part(QStringLiteral("buffsGroup")))) {
        row->setUserId(m_uid);
        const BuffMap* own = Buffs::getBuffs(m_uid);
        row->setBuffs(own ? std::optional<BuffMap>(*own) : std::nullopt);
    }
    fillPresents();
}

void SwipeMenuUser::skinReady()
{
    SwipeSkinContainer::skinReady();
    fillParts(); // the sheet may have been filled before its look was made
}

void SwipeMenuUser::fillPresents()
{
    // This also runs before the profile has loaded, so the hook must accept a null user with an
    // empty list and a count of 0.
    if (hooks().presents)
        hooks().presents(part(QStringLiteral("presentsSlot")), m_user, m_presents, m_presentsNum);
}

QString SwipeMenuUser::banLabel() const
{
    return Str::getBase(QStringLiteral("ban_user_action"));
}

QString SwipeMenuUser::str(const QString& key)
{
    return Str::getBase(key);
}

int SwipeMenuUser::getViewers(const QString& roomId)
{
    // Never below 1, so a count of 0 is shown as 1.
    return std::max(1, PostersScreen::getNumViewers(roomId));
}

QString SwipeMenuUser::getRoomIcon() const
{
    const BroadcastPtr b = PostersScreen::getBroadcast(m_uid);
    // The first icon means the user broadcasts in their own room; the second covers both another
    // owner's room and no visible broadcast.
    return b && ownerOf(b->roomId()) == m_uid ? QStringLiteral("\ue86a") : QStringLiteral("\ue869");
}

QString SwipeMenuUser::getHostUserName() const
{
    return m_host ? m_host->name() : QString();
}

void SwipeMenuUser::itemClicked(const QString& item)
{
    // The rules are checked again at the click, so a tap on an item that should be hidden does
    // nothing.
    if (!itemShown(item))
        return;
    switch (closingOf(item)) {
    case Closing::Over:
    case Closing::Stays:
        runAction(item);
        return;
    case Closing::SlideOut:
        // The sheet may be destroyed while it slides out, so the callback holds a QPointer and
        // drops the action if the sheet is gone.
        hide([self = QPointer<SwipeMenuUser>(this), item] {
            if (self)
                self->runAction(item);
        });
        return;
    case Closing::CloseAll:
        hide(
            [self = QPointer<SwipeMenuUser>(this), item] {
                if (self)
                    self->runAction(item);
            },
            true);
        return;
    }
}

void SwipeMenuUser::runAction(const QString& item)
{
    Hooks& h = hooks();
    // Local copies keep the user and the id valid for this call even if a hook refills the sheet.
    const UserPtr user = m_user;
    const QString uid = m_uid;
    auto fire = [](auto& fn, auto&&... args) {
        if (fn)
            fn(std::forward<decltype(args)>(args)...);
    };
    if (item == QLatin1String("banBtn")) {
        emit actions()->banRequested(uid);
    } else if (item == QLatin1String("disableCam")) {
        fire(h.finishBroadcast, uid);
    } else if (item == QLatin1String("toRoom")) {
        fire(h.goInRoom, uid);
    } else if (item == QLatin1String("cardBtn")) {
        fire(h.cardsPicker, uid);
    } else if (item == QLatin1String("cardShopBtn")) {
        fire(h.cardShop);
    } else if (item == QLatin1String("gameBtn")) {
        // Sits above the profile check because a missing profile or rqinfo only leaves the
        // instance empty, and gameUrl then takes the default.
        const QString inst = user && user->rqinfo() ? user->rqinfo()->inst : QString();
        const QString url = gameUrl(uid, inst);
        if (!url.isEmpty())
            fire(h.openUrl, url);
    } else if (!user) {
        return; // the rest needs the profile
    } else if (item == QLatin1String("presentsBtn")) {
        fire(h.giftShop, user);
    } else if (item == QLatin1String("call") || item == QLatin1String("callPrivate")) {
        fire(h.call, user, item == QLatin1String("callPrivate"));
    } else if (item == QLatin1String("writeBtn")) {
        fire(h.writeInChat, user);
    } else if (item == QLatin1String("dialogBtn")) {
        if (h.signInForGuest && h.signInForGuest())
            return;
        fire(h.privateDialog, user);
    } else if (item == QLatin1String("logBtn")) {
        fire(h.activityLog, user);
    } else if (item == QLatin1String("reportBtn")) {
        report();
    }
}

CroppedVideo* SwipeMenuUser::sheetVideo() const
{
    if (auto* view = qobject_cast<VideoElement*>(part(QStringLiteral("videoElement"))))
        return view->croppedVideo();
    return nullptr;
}

void SwipeMenuUser::report()
{
    Hooks& h = hooks();
    if (h.signInForGuest && h.signInForGuest())
        return;
    // The sheet's own picture comes first, but only in the broadcaster state. Otherwise the user's
    // tile in the room is used if it has a stream, and with neither the report goes out with a
    // null video.
    CroppedVideo* video = currentState() == USER_BROADCASTER ? sheetVideo() : nullptr;
    if (!video)
        if (RoomBroadcast* tile = RoomScreen::getRoomBroadcastByUid(m_uid))
            if (tile->cropVid() && tile->cropVid()->lumoNetStream())
                video = tile->cropVid();
    if (h.report)
        h.report(m_user, video);
}

void SwipeMenuUser::userGroupClicked()
{
    if (hooks().openProfile)
        hooks().openProfile(m_uid);
}

void SwipeMenuUser::videoClicked()
{
    if (currentState() != USER_BROADCASTER)
        return;
    // The id is copied at the click, so the jump to the broadcast needs nothing from the sheet
    // once it has closed.
    hide(
        [uid = m_uid] {
            if (hooks().goToUserTranslation)
                hooks().goToUserTranslation(uid);
        },
        true);
}

void SwipeMenuUser::starClicked()
{
    if (me() || m_uid.isEmpty())
        return;
    Hooks& h = hooks();
    if (h.signInForGuest && h.signInForGuest())
        return;
    if (h.toggleFriend)
        h.toggleFriend(m_uid);
    // Sent whatever the toggle returned, because the glyph is read from the friend list again and
    // so shows the real state after a refusal too.
    emit starChanged();
    // A subscription list that is the current screen has follow buttons of its own, which must be
    // brought in line with the change.
    if (auto* list = dynamic_cast<PopupSubscription*>(PopUper::currentScreen()))
        list->updateButtons();
}

bool SwipeMenuUser::compare(IPopUp* other)
{
    // A null popup or one of another kind gives null here and compares as different; two sheets
    // are equal when they show the same user id.
    auto* sheet = qobject_cast<SwipeMenuUser*>(other ? other->popupItem() : nullptr);
    return sheet && sheet->m_uid == m_uid;
}

double SwipeMenuUser::getPaddingTop() const
{
    if (!isSide()) {
        // The static actions() of this class hides the inherited one, so the base class has to be
        // named to reach the card item.
        QQuickItem* card = SwipeSkinContainer::actions();
        // The card height is divided by the shell scale before it is compared with the shell
        // height. A missing card counts as height 0, gives NaN and falls through to the base
        // padding.
        const double top = topOffset(shell::H(), card ? card->height() / shell::scale() : 0);
        if (!std::isnan(top))
            return top;
    }
    return SwipeMenu::getPaddingTop();
}

void SwipeMenuUser::placeBackground()
{
    const double scroll = viewport() ? viewport()->property("contentY").toDouble() : 0;
    const double y = backgroundOffset(isSide(), getPaddingTop(), scroll);
    // Exact comparison works because backgroundOffset returns whole numbers, and it spares QML a
    // signal for scroll steps that leave the picture in place.
    if (y == m_backgroundY)
        return;
    m_backgroundY = y;
    emit backgroundYChanged();
}

void SwipeMenuUser::onViewportPropertyChange(const char* property)
{
    SwipeSkinContainer::onViewportPropertyChange(property);
    placeBackground();
}

void SwipeMenuUser::resetPosition()
{
    SwipeSkinContainer::resetPosition();
    // Comes after the base reset, since the background is computed from the scroll position and
    // padding in force at that moment.
    placeBackground();
}

} // namespace lumo
