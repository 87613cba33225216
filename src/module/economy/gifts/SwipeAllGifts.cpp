/*
 * Holds users' received gifts in one static cache and shows a user's list as a sheet that grows
 * page by page. goLoad takes the list from the cache or fetches it through loadUserGifts;
 * showMoreGifts then adds a page of thumbnails, and scrolling near the end adds the next. The
 * signed-in user's gifts live in My::presents and the cache only marks them as stored, while other
 * users' lists lie in the cache itself. After a change GiftManager goes through the open popups
 * and refreshes those that show the user.
 */
#include "module/economy/gifts/SwipeAllGifts.h"

#include "module/core/ModuleState.h"
#include "module/economy/gifts/SwipeGiftShop.h"
#include "module/economy/gifts/UserMenuPresentsBlock.h"
#include "module/lang/Str.h"
#include "module/ui/ShellServices.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/utils/JSONAPI.h"
#include "platform/time/Timer.h"

#include <cmath>

#include <QHash>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSet>

namespace lumo {

namespace {

const QUrl kContent(QStringLiteral("qrc:/Lumo/Economy/skins/SwipeAllGiftsSkin.qml"));

// A key in pending marks a request in flight. The stored field counts store operations, not lists,
// so storing one user twice adds 2. The generation rises on reset, which tells replies to earlier
// requests apart.
struct Cache {
    QHash<QString, QVariantList> lists; // everybody but the signed-in user
    QString ownStored;                  // his id once My::presents counts as his stored list
    qint32 stored = 0;
    QHash<QString, QList<std::function<void()>>> pending;
    quint64 generation = 0;
};

Cache& cache()
{
    static Cache c;
    return c;
}

QString myId()
{
    return My::info() ? My::info()->iid() : QString();
}

// The check for empty matters when nobody is signed in: myId is then empty and would equal an
// empty uid.
bool isMine(const QString& uid)
{
    return !uid.isEmpty() && uid == myId();
}

// A date may be text or a number; both become a double, so "1500" and 1500 compare equal. Text
// that is no number gives none.
std::optional<double> dateValue(const QVariant& v)
{
    bool ok = false;
    const double d =
        v.typeId() == QMetaType::QString ? v.toString().toDouble(&ok) : v.toDouble(&ok);
    return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

QVariantList idsOf(const QVariantList& gifts)
{
    QVariantList ids;
    for (const QVariant& g : gifts)
        ids.append(g.toMap().value(QStringLiteral("id")));
    return ids;
}

} // namespace

SwipeAllGifts::SwipeAllGifts(QQuickItem* parent) : SwipeSkinContainer(parent)
{
    setScreenNameP(QStringLiteral("myPresents"));
    m_pageTimer = new zb::time::Timer(this);
    m_pageTimer->setSingleShot(true);
    m_pageTimer->setInterval(PAGE_PAUSE_MS);
    connect(m_pageTimer, &zb::time::Timer::timeout, this, [this] { setState(NORMAL); });
}

SwipeAllGifts::~SwipeAllGifts()
{
    // The skin goes first, so its bindings never see the sheet half gone.
    delete content();
    // The thumbnails have the sheet as QObject parent, so deleting the skin leaves them alive and
    // they are deleted here.
    for (const auto& t : m_thumbs)
        delete t.data();
}

// ---- the cache ----

QVariantList SwipeAllGifts::getUserGifts(const QString& uid)
{
    Cache& c = cache();
    if (isMine(uid)) {
        // Reading the own list also marks it as stored, so giftsLoaded then holds for it even when
        // it is empty.
        c.ownStored = uid;
        return My::presents();
    }
    return c.lists[uid];
}

bool SwipeAllGifts::giftsLoaded(const QString& uid)
{
    // Own gifts that arrived before any fetch make a stored list too.
    if (isMine(uid))
        return cache().ownStored == uid || !My::presents().isEmpty();
    // A held list counts even when empty, so a user without gifts is not fetched again on the next
    // visit.
    return cache().lists.contains(uid);
}

void SwipeAllGifts::addPresentsToPool(QVariantList gifts, const QString& uid)
{
    for (QVariant& g : gifts) {
        QVariantMap record = g.toMap();
        record.insert(QStringLiteral("toId"), uid);
        g = record;
    }
    Cache& c = cache();
    if (isMine(uid)) {
        c.ownStored = uid;
        My::setPresents(gifts);
    } else {
        c.lists.insert(uid, gifts);
    }
    ++c.stored;
}

void SwipeAllGifts::clearUserCash(const QString& uid)
{
    Cache& c = cache();
    // For the signed-in user only the mark goes; a My::presents with gifts in it still counts as
    // loaded.
    if (isMine(uid))
        c.ownStored.clear();
    else
        c.lists.remove(uid);
}

void SwipeAllGifts::removeMyGift(const QString& giftId, const QString& fromId, const QVariant& date)
{
    Q_UNUSED(fromId) // one sender may give the same gift twice in a moment: the date decides
    const QString me = myId();
    if (!giftsLoaded(me))
        return;
    QVariantList gifts = My::presents();
    const std::optional<double> want = dateValue(date);
    // An unreadable date skips the loop, and a record without a readable date matches nothing. At
    // most one record goes, even if two share gift and date.
    for (qsizetype i = 0; want && i < gifts.size(); ++i) {
        const QVariantMap r = gifts.at(i).toMap();
        if (r.value(QStringLiteral("id")).toString() == giftId &&
            dateValue(r.value(QStringLiteral("date"))) == want) {
            gifts.removeAt(i);
            break;
        }
    }
    My::setPresents(gifts);
    const UserPtr me_ = My::info();
    if (!me_)
        return;
    // The user's showcase is validated first, because the refresh after it passes user->showcase()
    // to the open blocks.
    me_->validateShowcase();
    GiftManager::validateShowcase(me_);
}

void SwipeAllGifts::cacheCleaner()
{
    Cache& c = cache();
    // With a limit of 20 the lists survive 20 stores and go at the first call after the 21st.
    if (c.stored <= CACHE_LIMIT)
        return;
    // The own list stays: gifts that arrived since it was fetched live only there.
    c.lists.clear();
    c.stored = 0;
}

int SwipeAllGifts::storedSinceDrop()
{
    return cache().stored;
}

std::optional<QVariantList> SwipeAllGifts::giftsFromReply(const QVariant& reply)
{
    if (reply.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap result = reply.toMap().value(QStringLiteral("result")).toMap();
    const QVariant presents = result.value(QStringLiteral("presents"));
    QVariantList out;
    // A map without a list of presents gives an empty list, which gets stored; a reply that is no
    // map gives none, and nothing is stored.
    if (presents.typeId() != QMetaType::QVariantList)
        return out;
    const QVariantList records = presents.toList();
    // Walked from the back to get the newest first: records a, b, c come out as c, b, a.
    for (auto it = records.crbegin(); it != records.crend(); ++it) {
        if (it->typeId() != QMetaType::QVariantMap)
            continue;
        QVariantMap record = it->toMap();
        const QVariant id = record.value(QStringLiteral("id"));
        // A record without a gift id has no picture or details to show.
        const bool usable = (id.typeId() == QMetaType::QString && !id.toString().isEmpty()) ||
                            ((id.typeId() == QMetaType::Double || id.typeId() == QMetaType::Int ||
                              id.typeId() == QMetaType::LongLong) &&
                             std::isfinite(id.toDouble()));
        if (!usable)
            continue;
        // Numeric ids become text, 12 turning into "12", the form in which removeMyGift compares
        // them.
        record.insert(QStringLiteral("id"), id.toString());
        out.append(record);
    }
    return out;
}

void SwipeAllGifts::loadUserGifts(const QString& uid, std::function<void()> done)
{
    Cache& c = cache();
    // One request per user; later askers wait for it.
    const bool inFlight = c.pending.contains(uid);
    c.pending[uid].append(std::move(done));
    if (inFlight)
        return;
    const quint64 gen = c.generation;
    JSONAPI::load(
        JSONAPI::methodUrl(QStringLiteral("get_presents")),
        [uid, gen](const QVariant& reply) {
            Cache& c = cache();
            if (gen != c.generation)
                return;
            // Taken out before any call runs, so a call that drops the list and asks again starts
            // a new request instead of waiting on a finished one. If the reply is no map, the
            // calls are dropped unrun.
            const QList<std::function<void()>> calls = c.pending.take(uid);
            const std::optional<QVariantList> gifts = giftsFromReply(reply);
            if (!gifts)
                return;
            addPresentsToPool(*gifts, uid);
            for (const auto& call : calls)
                if (call)
                    call();
        },
        QStringLiteral("POST"), QVariantMap{{QStringLiteral("uid"), uid}}, true, true,
        [uid, gen] {
            // Frees the uid and drops its waiting calls unrun, so the next ask sends a new
            // request. After a reset the entry may belong to a newer request and is left alone.
            if (gen == cache().generation)
                cache().pending.remove(uid);
        });
}

void SwipeAllGifts::userGiftIds(const QString& uid,
                                std::function<void(std::optional<QVariantList>)> done)
{
    // With the list held, done runs before this function returns; otherwise it runs after the
    // fetch, and not at all if nothing gets stored.
    if (giftsLoaded(uid)) {
        done(idsOf(getUserGifts(uid)));
        return;
    }
    loadUserGifts(uid, [uid, done] { done(idsOf(getUserGifts(uid))); });
}

void SwipeAllGifts::reset()
{
    Cache& c = cache();
    c.lists.clear();
    c.ownStored.clear();
    c.stored = 0;
    c.pending.clear();
    // Requests already out carry the old number, so their replies cannot fill the cache after the
    // reset.
    ++c.generation;
}

// ---- the sheet ----

void SwipeAllGifts::setUser(UserPtr user)
{
    m_user = std::move(user);
    goLoad();
}

void SwipeAllGifts::goLoad()
{
    if (!m_user)
        return;
    const QString uid = m_user->iid();
    if (giftsLoaded(uid)) {
        showMoreGifts();
        return;
    }
    setState(LOADING);
    QPointer<SwipeAllGifts> self(this);
    loadUserGifts(uid, [self, uid] {
        // By the time the list arrives the sheet may be gone or show another user.
        if (self && self->m_user && self->m_user->iid() == uid)
            self->showMoreGifts();
    });
}

void SwipeAllGifts::updatePresents(const std::optional<QVariantList>& gifts)
{
    if (!m_user)
        return;
    const QString uid = m_user->iid();
    // None drops the cached list and empties the sheet without fetching; a caller that wants a new
    // list calls goLoad next, as GiftManager does.
    if (!gifts) {
        m_presentsNum = 0;
        clearUserCash(uid);
        clearThumbnails();
        return;
    }
    m_presentsNum = int(gifts->size());
    addPresentsToPool(*gifts, uid);
    // showMoreGifts continues after the thumbnails present, so the old ones must go first for the
    // new list to start at its first gift.
    clearThumbnails();
    showMoreGifts();
}

void SwipeAllGifts::showMoreGifts()
{
    if (!m_user)
        return;
    setState(LOAD_MORE);
    const QVariantList gifts = getUserGifts(m_user->iid());
    // The number of thumbnails is also the index of the next gift: 40 gifts come as 16, 16 and 8,
    // after which from equals to and nothing is added.
    const qsizetype from = m_thumbs.size();
    const qsizetype to = std::min<qsizetype>(from + PAGE, gifts.size());
    for (qsizetype i = from; i < to; ++i) {
        auto* thumb = new RenderPresentView(gifts.at(i).toMap());
        thumb->setParent(this);
        m_thumbs.append(thumb);
    }
    attachThumbnails();
    if (to > from)
        emit shownCountChanged();
    // Until this fires the state stays LOAD_MORE, in which onViewportPropertyChange asks for no
    // further page.
    m_pageTimer->start();
}

QList<RenderPresentView*> SwipeAllGifts::thumbnails() const
{
    QList<RenderPresentView*> out;
    for (const auto& t : m_thumbs)
        if (t)
            out.append(t);
    return out;
}

void SwipeAllGifts::giftClicked()
{
    if (!m_user)
        return;
    auto* shop = new SwipeGiftShop;
    shop->setUser(m_user);
    PopUper::show(shop);
}

QString SwipeAllGifts::str(const QString& key) const
{
    return Str::getBase(key);
}

void SwipeAllGifts::setState(const QString& state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit currentStateChanged();
}

void SwipeAllGifts::clearThumbnails()
{
    const bool had = !m_thumbs.isEmpty();
    for (const auto& t : m_thumbs)
        delete t.data();
    m_thumbs.clear();
    if (had)
        emit shownCountChanged();
}

void SwipeAllGifts::attachThumbnails()
{
    QQuickItem* grid =
        content() ? content()->findChild<QQuickItem*>(QStringLiteral("presentList")) : nullptr;
    // Before the skin is made there is no grid; skinReady calls this again once the content
    // exists.
    if (!grid)
        return;
    for (const auto& t : m_thumbs)
        if (t && t->parentItem() != grid)
            t->setParentItem(grid);
}

double SwipeAllGifts::getPaddingTop() const
{
    if (isSide())
        return 0;
    // A fifth of the height, rounded down, but at least 16: a height of 803 gives 160, one of 60
    // gives 16.
    return std::max(16.0, std::floor(0.2 * shell::H()));
}

bool SwipeAllGifts::nearEnd() const
{
    QQuickItem* vp = viewport();
    if (!vp)
        return false;
    const double y = vp->property("contentY").toDouble();
    const double contentHeight = vp->property("contentHeight").toDouble();
    // At scale 1, with a content height of 2000 and a viewport of 600, this turns true once
    // contentY passes 1260.
    return y + vp->height() > contentHeight - NEAR_END * shell::scale();
}

void SwipeAllGifts::onViewportPropertyChange(const char* property)
{
    if (m_state == NORMAL && qstrcmp(property, "contentY") == 0 && nearEnd()) {
        showMoreGifts();
        return;
    }
    SwipeSkinContainer::onViewportPropertyChange(property);
}

void SwipeAllGifts::skinReady()
{
    SwipeSkinContainer::skinReady();
    if (!content()) {
        QQmlEngine* engine = SkinnableComponent::engineFor(this);
        if (!engine)
            return;
        QQmlComponent component(engine, kContent, QQmlComponent::PreferSynchronous);
        if (!component.isReady()) {
            qWarning().noquote() << "all gifts:" << component.errorString();
            return;
        }
        // hostComponent is set at creation, so the skin's bindings find the sheet when they are
        // first evaluated.
        QObject* made = component.createWithInitialProperties(
            {{QStringLiteral("hostComponent"), QVariant::fromValue(this)}}, engine->rootContext());
        auto* item = qobject_cast<QQuickItem*>(made);
        if (!item) {
            delete made;
            return;
        }
        // Keeps the QML engine from collecting the item, which the sheet's destructor deletes.
        QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
        item->setParent(this);
        setContent(item);
    }
    attachThumbnails();
}

// ---- the refresh ----

void GiftManager::validateShowcase(const UserPtr& user)
{
    if (!user)
        return;
    const QString uid = user->iid();
    const bool mine = isMine(uid);
    // The current screen may also be among popups(); without the check its sheet would be
    // refreshed twice.
    QList<IPopUp*> open;
    if (IPopUp* current = PopUper::currentScreen())
        open.append(current);
    for (IPopUp* p : PopUper::popups())
        if (!open.contains(p))
            open.append(p);
    for (IPopUp* p : open) {
        QQuickItem* item = p->popupItem();
        if (!item)
            continue;
        // The user menu hosts the showcase block; it is found by the block, not the host.
        const auto blocks = item->findChildren<UserMenuPresentsBlock*>();
        for (UserMenuPresentsBlock* block : blocks)
            if (block->user() && block->user()->iid() == uid)
                block->setPresentsAr(user->showcase());
        auto* sheet = qobject_cast<SwipeAllGifts*>(item);
        if (!sheet || !sheet->user() || sheet->user()->iid() != uid)
            continue;
        if (mine) {
            sheet->updatePresents(My::presents());
        } else {
            // Dropping the cached list first makes goLoad fetch it anew. A second sheet of the
            // same user joins the request if it is still in flight.
            sheet->updatePresents(std::nullopt);
            sheet->goLoad();
        }
    }
    // Also covers the case where no sheet of the user is open, so that the next one fetches the
    // changed list.
    if (!mine)
        SwipeAllGifts::clearUserCash(uid);
}

namespace {
const ModuleReset registered{ResetOrder::Gifts, &SwipeAllGifts::reset};
} // namespace

} // namespace lumo
