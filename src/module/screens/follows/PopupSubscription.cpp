/*
 * Shows the follow list, the fan list or the people in a room as rows, and follows or unfollows
 * users. userAction finds the ids in the own data, the caches or the side API; friends picks a
 * page, loadPack loads the records, and show or append turns them into items from which
 * rebuildRows makes the rows. The caches, their count and the services are shared by all popups,
 * while m_request belongs to one popup and tells a late reply from the current one. addFriend and
 * dellFriend change the own data at once and tell the servers later.
 */
#include "module/screens/follows/PopupSubscription.h"

#include "module/channels/ChatSO.h"
#include "module/core/ModuleState.h"
#include "module/lang/Str.h"
#include "module/screens/follows/SubscriptionRender.h"
#include "module/screens/lists/DrawerSubscriptionList.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "module/screens/room/RoomScreen.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "module/session/Pusher.h"
#include "module/ui/ChatInputState.h"
#include "module/ui/Indicators.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/PoolUsers.h"
#include "module/users/UserLoader.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/JSONAPI.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>

namespace lumo {

namespace {

struct State {
    PopupSubscription::Services services;
    QHash<QString, QStringList> friends; // other users' follow lists
    QHash<QString, QStringList> fans;    // follower lists, the own one too
    int count = 0;
    bool allOnline = false;
};

// Fills just the empty members, so a caller may install one service, say only post, and the other
// three still work through their defaults.
void fillDefaults(PopupSubscription::Services& s)
{
    if (!s.call)
        s.call = [](const QString& command, const QString& uid) {
            FMSRequest::call(command, {}, {zb::amf::Value(uid)});
        };
    if (!s.post)
        s.post = [](const QString& method, const QVariantMap& form) {
            JSONAPI::POST(method, {}, form);
        };
    if (!s.fetch)
        s.fetch = [](const QString& method, const QVariantMap& form,
                     std::function<void(const QVariant&)> done) {
            JSONAPI::POST(method, std::move(done), form);
        };
    if (!s.session)
        s.session = [] { return FMSRequest::session(); };
}

State& st()
{
    static State s = [] {
        State d;
        fillDefaults(d.services);
        return d;
    }();
    return s;
}

QString ownId()
{
    const UserPtr& me = My::info();
    return me ? me->iid() : QString();
}

// A side API list, last entry first; a missing or wrong-typed list is empty.
std::optional<QStringList> readList(const QVariant& reply, const QString& name)
{
    const QVariantMap map = reply.toMap();
    // No result at all gives nullopt, which callers neither show nor cache. A result without the
    // named list gives an empty list, which counts as a valid answer.
    if (!map.contains(QStringLiteral("result")))
        return std::nullopt;
    const QVariantList list = map.value(QStringLiteral("result")).toMap().value(name).toList();
    QStringList ids;
    ids.reserve(list.size());
    // A null entry becomes an empty string instead of being skipped, so the clean-up of the own
    // fan list can still find and report it.
    for (auto it = list.crbegin(); it != list.crend(); ++it)
        ids << (it->isNull() ? QString() : it->toString());
    return ids;
}

void sortUsers(QList<UserPtr>& users)
{
    // Online users come first, then higher experience. Online 10, offline 900 and online 50 become
    // online 50, online 10, offline 900; equal users keep the order they came in.
    std::stable_sort(users.begin(), users.end(), [](const UserPtr& a, const UserPtr& b) {
        if (a->online() != b->online())
            return a->online();
        return a->experience() > b->experience();
    });
}

void commit(const QString& uid, bool add)
{
    // The services, the session and the own id are read when the delayed call runs, not when
    // commit is called. The key holds the uid, so calls for different users have different keys.
    FunctionUtils::callLater(
        FunctionUtils::Key::named(QStringLiteral("follow:") + uid),
        [uid, add] {
            const PopupSubscription::Services& s = st().services;
            // Nothing goes out on the main connection while it is down; the side API still hears.
            s.call(add ? QStringLiteral("friendAdd") : QStringLiteral("friendDell"), uid);
            s.post(add ? QStringLiteral("lumo_add_friendship")
                       : QStringLiteral("lumo_remove_friendship"),
                   {{QStringLiteral("friend"), uid},
                    {QStringLiteral("sid"), s.session()},
                    {QStringLiteral("uid"), ownId()}});
        },
        PopupSubscription::COMMIT_DELAY_MS);
}

// The user's name link in a system line, once the record is there.
void tellAbout(const QString& uid, const QString& key, bool askForPush)
{
    // The record may come later, so the callback holds copies and no popup. Without a record
    // nothing is said, and the push question, asked only after a follow, is left out too.
    UserLoader::load(uid, [uid, key, askForPush](const UserPtr& u) {
        if (!u)
            return;
        const QString user = QStringLiteral("%user%");
        const QVariantMap values{{QStringLiteral("user"), lineValue::nameLink(uid)}};
        ChatInputState::addSystemMessage(Str::getBase(key, user), values);
        if (askForPush)
            Pusher::check(Str::getBase(QStringLiteral("need_access_to_push_notification"), user),
                          values,
                          Str::getBase(QStringLiteral("need_access_to_push_notification_button")));
    });
}

} // namespace

void PopupSubscription::installServices(Services services)
{
    fillDefaults(services);
    st().services = std::move(services);
}

bool PopupSubscription::addFriend(const QString& uid)
{
    if (My::friends().contains(uid))
        return false;
    const UserPtr& me = My::info();
    const int limit = limitFor(me ? me->lvl() : 0);
    // The count is tested before it grows, so with a limit of 200 the 200th follow goes through
    // and the 201st is refused. Admins pass the test at any count.
    if (My::friendsCount() >= limit && !My::admin()) {
        const QString text =
            Str::getBase(QStringLiteral("subscription_limit"), FMSResponse::formatNumber(limit),
                         FMSResponse::formatNumber(My::friendsCount()));
        ChatInputState::addSystemMessage(text);
        auto* alert = new PopupNewAlert; // the stack owns it once shown
        alert->setInfo({{QStringLiteral("main"), text},
                        {QStringLiteral("w"), 440},
                        {QStringLiteral("h"), 370},
                        {QStringLiteral("help"), 280}});
        PopUper::show(alert);
        return false;
    }
    tellAbout(uid, QStringLiteral("added_subscription"), true);
    // The count, the array and the map describe the same follow list, so all three have to change
    // together, and they do so before updateOnlineFriendsList runs.
    My::setFriendsCount(My::friendsCount() + 1);
    QVariantMap friends = My::friends();
    friends.insert(uid, QStringLiteral("0"));
    QVariantList array = My::friendsArray();
    array.append(uid);
    My::setFriendsArray(array);
    My::setFriends(friends);
    DrawerSubscriptionList::updateOnlineFriendsList();
    commit(uid, true);
    return true;
}

bool PopupSubscription::dellFriend(const QString& uid)
{
    if (!My::friends().contains(uid))
        return false;
    My::setFriendsCount(My::friendsCount() - 1);
    QVariantMap friends = My::friends();
    friends.remove(uid);
    QVariantList array = My::friendsArray();
    array.removeOne(uid);
    My::setFriendsArray(array);
    My::setFriends(friends);
    DrawerSubscriptionList::updateOnlineFriendsList();
    tellAbout(uid, QStringLiteral("unsubscribed_from"), false);
    commit(uid, false);
    return true;
}

void PopupSubscription::subscribeManager(const QString& uid, bool added)
{
    // The own fan list is changed only if it is already cached. Starting one here with a single id
    // would make userAction take that id for the whole list and not fetch the rest.
    const auto own = st().fans.find(ownId());
    if (own == st().fans.end())
        return;
    if (added && !own->contains(uid))
        own->append(uid);
    else if (!added)
        own->removeOne(uid);
}

void PopupSubscription::showMoreClick()
{
    IPopUp* shown = PopUper::currentScreen();
    // The click goes to the popup on show, if it is one of this class. Passing true keeps the rows
    // already there and asks for the next page.
    if (auto* list = qobject_cast<PopupSubscription*>(shown ? shown->popupItem() : nullptr))
        list->userAction(list->user(), true);
}

void PopupSubscription::cacheCleaner()
{
    State& s = st();
    // Passing the limit empties both caches at once, the own fan list included; a count equal to
    // the limit is still kept. The next look at a dropped list fetches it again.
    if (s.count <= CACHE_LIMIT)
        return;
    s.friends.clear();
    s.fans.clear();
    s.count = 0;
}

const QHash<QString, QStringList>& PopupSubscription::cashedFriends()
{
    return st().friends;
}
const QHash<QString, QStringList>& PopupSubscription::cashedFans()
{
    return st().fans;
}
int PopupSubscription::cashCount()
{
    return st().count;
}
bool PopupSubscription::allOnline()
{
    return st().allOnline;
}

void PopupSubscription::reset()
{
    State& s = st();
    s.friends.clear();
    s.fans.clear();
    s.count = 0;
    s.allOnline = false;
}

PopupSubscription::PopupSubscription(QQuickItem* parent) : PopUpSkinnable(parent)
{
    declareState(SUBS);
    declareState(FANS);
    declareState(IN_ROOM);
    setListState(SUBS);
    setImplicitWidth(WIDTH);
    setImplicitHeight(HEIGHT);
    connect(this, &SkinnableComponent::currentStateChanged, this, &PopupSubscription::textsChanged);
}

PopupSubscription::~PopupSubscription() = default;

void PopupSubscription::setListState(const QString& state)
{
    setCurrentState(state);
    st().allOnline = state == IN_ROOM;
}

QString PopupSubscription::firstTabText() const
{
    return Str::getBase(QStringLiteral("action_bar_subscriptions"));
}

QString PopupSubscription::secondTabText() const
{
    return Str::getBase(QStringLiteral("action_bar_fans"));
}

QString PopupSubscription::viewersTitle() const
{
    return Str::getPluralForm(QStringLiteral("viewers"), 2);
}

void PopupSubscription::setLoading(bool loading, bool listVisible)
{
    if (loading == m_loading && listVisible == m_listVisible)
        return;
    m_loading = loading;
    m_listVisible = listVisible;
    emit loadingChanged();
}

void PopupSubscription::changeList(bool subscriptions)
{
    const QString next = subscriptions ? SUBS : FANS;
    if (next == currentState())
        return;
    setListState(next);
    // With a user set, asking again raises m_request, so a reply still on its way for the other
    // tab is cached but not shown.
    userAction(m_user);
}

void PopupSubscription::userAction(const UserPtr& user, bool add)
{
    m_user = user;
    // A first load marks the list as hidden and loading; adding a page leaves it up. With no user
    // the popup stays in the loading state.
    setLoading(!add, add);
    if (!user)
        return;
    const QString id = user->iid();
    // Each request gets a new number. A reply shows its list only if the popup still exists and
    // its number is still the latest.
    const quint64 request = ++m_request;
    QPointer<PopupSubscription> self(this);
    const auto stillAsked = [self, request] { return self && self->m_request == request; };
    if (currentState() == SUBS) {
        if (id == ownId()) {
            QStringList ids;
            for (const QVariant& v : My::friendsArray())
                ids << v.toString();
            friends(ids, add);
            return;
        }
        if (const auto cached = st().friends.constFind(id); cached != st().friends.cend()) {
            friends(*cached, add);
            return;
        }
        st().services.fetch(QStringLiteral("lumo_get_friends"), {{QStringLiteral("uid"), id}},
                            [self, stillAsked, id, add](const QVariant& reply) {
                                const auto list = readList(reply, QStringLiteral("friends"));
                                if (!list)
                                    return; // stays loading
                                // Stored before the check, so a reply that comes too late for this
                                // popup still saves the next fetch.
                                st().friends.insert(id, *list);
                                ++st().count;
                                if (stillAsked())
                                    self->friends(*list, add);
                            });
        return;
    }
    if (currentState() != FANS)
        return;
    if (const auto cached = st().fans.constFind(id); cached != st().fans.cend()) {
        friends(*cached, add);
        return;
    }
    st().services.fetch(
        QStringLiteral("lumo_get_fans"), {{QStringLiteral("uid"), id}},
        [self, stillAsked, id, add](const QVariant& reply) {
            auto list = readList(reply, QStringLiteral("fans"));
            if (!list)
                return;
            ++st().count;
            if (id == ownId() && !list->isEmpty()) {
                // The own list loses its empty and repeated entries, and the side API hears.
                QStringList kept;
                QVariantList rejected;
                // The first copy stays: a, empty, b, a leaves a and b in the list and sends [null,
                // "a"] to the side API. Because readList reversed the order, the first copy here
                // is the last one in the reply.
                for (const QString& entry : *list) {
                    if (entry.isEmpty() || kept.contains(entry))
                        rejected << (entry.isEmpty() ? QVariant::fromValue(nullptr)
                                                     : QVariant(entry));
                    else
                        kept << entry;
                }
                if (!rejected.isEmpty()) {
                    const QByteArray json = QJsonDocument(QJsonArray::fromVariantList(rejected))
                                                .toJson(QJsonDocument::Compact);
                    st().services.post(QStringLiteral("delete_invalid_fans"),
                                       {{QStringLiteral("sid"), st().services.session()},
                                        {QStringLiteral("invalid_uids"), QString::fromUtf8(json)}});
                }
                *list = kept;
            }
            st().fans.insert(id, *list);
            if (stillAsked())
                self->friends(*list, add);
        });
}

void PopupSubscription::friends(const QStringList& ids, bool add)
{
    // A list that fits one page is loaded whole. A longer one is split into pooled users, online
    // ones and the rest, so that online users are loaded first.
    if (ids.size() <= PAGE) {
        loadPack(ids, {}, add, {});
        return;
    }
    QList<UserPtr> pooled;
    QStringList online, other;
    for (const QString& id : ids) {
        if (UserPtr u = PoolUsers::getUser(id))
            pooled << u;
        else if (Online::check(id))
            online << id;
        else
            other << id;
    }
    if (!add)
        sortUsers(pooled);
    // No page offset is kept. Say 30 of 250 ids are pooled and 220 are left: the first PAGE of
    // them are loaded now, and any beyond that bring up the button. A later call finds its page by
    // leaving out what the pool holds by then.
    QStringList left = online + other;
    if (left.isEmpty()) {
        // Everyone is in the pool already: a first load shows them at once, while a call for more
        // only takes the button away.
        setMore(false);
        if (!add) {
            m_users = pooled;
            show(pooled);
        }
        return;
    }
    const QStringList pack = left.mid(0, PAGE);
    left = left.mid(PAGE);
    loadPack(pack, left, add, pooled);
}

void PopupSubscription::loadPack(const QStringList& pack, const QStringList& left, bool add,
                                 const QList<UserPtr>& pooled)
{
    // Read, not raised: the caller has already taken a number, and a newer request makes this
    // reply void.
    const quint64 request = m_request;
    QPointer<PopupSubscription> self(this);
    UserLoader::loadUsers(
        pack, [self, request, pack, left, add, pooled](const UserLoader::UsersMap& users) {
            if (!self || self->m_request != request)
                return;
            QList<UserPtr> records;
            for (const QString& id : pack) {
                if (UserPtr u = users.value(id))
                    records << u;
            }
            if (add) {
                sortUsers(records);
                // The button is found only as the last item, so it has to go before new records
                // are added. The new page is sorted by itself, and earlier rows keep their places.
                self->setMore(false);
                self->append(records);
            } else {
                self->m_users = pooled + records;
                sortUsers(self->m_users);
                self->show(self->m_users);
            }
            self->setMore(!left.isEmpty());
        });
}

void PopupSubscription::inRoomUsers(const std::optional<QStringList>& ids)
{
    setLoading(true, m_listVisible);
    const QStringList pack = ids ? *ids : RoomScreen::inRoomUsers();
    const quint64 request = ++m_request;
    QPointer<PopupSubscription> self(this);
    UserLoader::loadUsers(pack, [self, request, pack](const UserLoader::UsersMap& users) {
        if (!self || self->m_request != request)
            return;
        QList<UserPtr> records;
        if (RoomScreen::isPrivate()) {
            // In a private room only the companions are listed, and one who is not among the
            // loaded users is left out.
            for (const QString& id : RoomScreen::getCompanions(RoomScreen::roomId())) {
                if (UserPtr u = users.value(id))
                    records << u;
            }
        } else {
            bool meThere = false;
            const QString own = ownId();
            for (const QString& id : pack) {
                if (UserPtr u = users.value(id)) {
                    records << u;
                    meThere = meThere || id == own;
                }
            }
            const UserPtr& me = My::info();
            if (!meThere && me && !me->isGuest())
                records << me;
        }
        std::stable_sort(records.begin(), records.end(), [](const UserPtr& a, const UserPtr& b) {
            return a->experience() > b->experience();
        });
        self->m_users = records;
        self->show(records);
    });
}

void PopupSubscription::show(const QList<UserPtr>& records)
{
    // The items hold plain pointers, so the same records must stay in m_users; callers set it
    // before calling.
    m_items.clear();
    for (const UserPtr& u : records)
        m_items << QVariant::fromValue(u.get());
    rebuildRows();
    setLoading(false, true);
}

void PopupSubscription::append(const QList<UserPtr>& records)
{
    for (const UserPtr& u : records)
        m_items << QVariant::fromValue(u.get());
    m_users += records;
    rebuildRows();
    setLoading(false, true);
}

void PopupSubscription::setMore(bool more)
{
    // The button is a marker kept as the last item, not a user. It is added or removed only when
    // that changes, so rows are not rebuilt for nothing.
    const bool has = !m_items.isEmpty() && m_items.last().toString() == BUTTON;
    if (has == more)
        return;
    if (more)
        m_items << BUTTON;
    else
        m_items.removeLast();
    rebuildRows();
}

void PopupSubscription::updateButtons()
{
    for (const auto& row : std::as_const(m_rows)) {
        if (row)
            row->refreshStar();
    }
}

SubscriptionRender* PopupSubscription::row(int i) const
{
    return i >= 0 && i < m_rows.size() ? m_rows[i].data() : nullptr;
}

void PopupSubscription::rebuildRows()
{
    QQuickItem* list =
        m_content ? m_content->findChild<QQuickItem*>(QStringLiteral("list")) : nullptr;
    QQmlEngine* engine = engineFor(this);
    // Rows are made for the users in order; the records come from the pool by id.
    QList<UserPtr> shown;
    for (const QVariant& item : std::as_const(m_items)) {
        if (auto* u = item.value<User*>())
            shown << PoolUsers::getUser(u->iid());
    }
    while (m_rows.size() > shown.size())
        delete m_rows.takeLast().data();
    while (m_rows.size() < shown.size()) {
        auto* made = new SubscriptionRender;
        made->setParent(this);
        // Without the skin's list a row hangs on the popup itself, with no width link and no skin;
        // skinReady makes it again.
        made->setParentItem(list ? list : this);
        if (list) {
            const auto fit = [made, list] { made->setWidth(list->width()); };
            connect(list, &QQuickItem::widthChanged, made, fit);
            fit();
            made->prepareSkin(engine);
        }
        m_rows << made;
    }
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (m_rows[i])
            m_rows[i]->setUser(shown[i]);
    }
    const bool more = !m_items.isEmpty() && m_items.last().toString() == BUTTON;
    if (more && !m_more) {
        m_more = new ShowMore;
        m_more->setParent(this);
        connect(m_more, &ShowMore::clicked, this, [] { showMoreClick(); });
        if (list) {
            m_more->setParentItem(list);
            const auto fit = [more = m_more.data(), list] { more->setWidth(list->width()); };
            connect(list, &QQuickItem::widthChanged, m_more, fit);
            fit();
            m_more->prepareSkin(engine);
        }
    } else if (!more && m_more) {
        delete m_more.data();
    }
    // Rows made above may come after an existing button among the children, so it is moved behind
    // the last row again.
    if (m_more)
        m_more->stackAfter(m_rows.isEmpty() ? nullptr : m_rows.last().data());
}

void PopupSubscription::skinReady()
{
    PopUpSkinnable::skinReady();
    if (m_content)
        return;
    m_content =
        makeContent(QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/PopupSubscriptionSkin.qml")));
    if (!m_content)
        return;
    // Rows made before the skin move into its list.
    const auto rows = m_rows;
    // The rows are made anew and not just given a new parent, because the width link and
    // prepareSkin happen only when a row is created with the list present.
    m_rows.clear();
    for (const auto& r : rows)
        delete r.data();
    delete m_more.data();
    rebuildRows();
    // In the room state userAction would raise m_request and set loading, yet load nothing, so a
    // running inRoomUsers reply would be thrown away.
    if (currentState() != IN_ROOM)
        userAction(m_user);
}

namespace {
// Built during static initialisation, this hands reset to ModuleReset. A reset drops the caches,
// the count and the flag but keeps the installed services.
const ModuleReset registered{ResetOrder::Follows, &PopupSubscription::reset};
} // namespace

} // namespace lumo
