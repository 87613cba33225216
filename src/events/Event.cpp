/*
 * Delivers typed events to listeners registered on any QObject, and defines the event classes that
 * travel this way. Listeners sit in one process-wide registry with two maps, target to entries and
 * id to target, which must change together. A dispatch starts at the target, runs the listeners
 * there and, if the event bubbles, climbs through the parents. Destroying a target or a listener's
 * context removes the entries that depend on it. There is no locking around the registry.
 */
#include "events/Event.h"

#include "events/AccountsEvent.h"
#include "events/AuthEvent.h"
#include "events/EventOpenProfile.h"
#include "events/MyCustomEvent.h"
#include "events/NotificationEvent.h"

#include <memory>
#include <vector>

#include <QHash>
#include <QPointer>
#include <QQuickItem>

namespace zb::events {

namespace {
struct Entry {
    int id;
    QString type;
    // Becomes null once the context is gone, which runListeners checks before it picks the entry.
    QPointer<QObject> context;
    // Shared so that a listener which removes itself while running does not destroy the function
    // being executed.
    std::shared_ptr<Listener> listener;
};

struct Registry {
    QHash<QObject*, std::vector<Entry>> byTarget;
    // Also tells whether an id is still registered: runListeners asks it just before each call.
    QHash<int, QObject*> targetOf;
    int nextId = 1;
};

Registry& registry()
{
    static Registry r;
    return r;
}

// Runs from the target's destroyed signal, so the pointer serves only as a key and is not
// dereferenced. It may run more than once for one target, since addListener connects again
// whenever the list has become empty; the later calls find nothing and return.
void dropTarget(QObject* target)
{
    Registry& r = registry();
    const auto it = r.byTarget.find(target);
    if (it == r.byTarget.end())
        return;
    for (const Entry& e : *it)
        r.targetOf.remove(e.id);
    r.byTarget.erase(it);
}

// A Quick item climbs by its visual parent, which can differ from its QObject parent. An item
// without a visual parent, and any other object, goes on to the QObject parent.
QObject* parentOf(QObject* o)
{
    if (auto* item = qobject_cast<QQuickItem*>(o))
        return item->parentItem() ? static_cast<QObject*>(item->parentItem()) : item->parent();
    return o->parent();
}

// Copies the matching listeners first and calls them afterwards, because a call may alter the list
// or the map being read. With A and B due, if A removes B then B is skipped; a listener that A
// adds waits for a later dispatch.
void runListeners(QObject* target, Event& event)
{
    Registry& r = registry();
    const auto it = r.byTarget.constFind(target);
    if (it == r.byTarget.constEnd())
        return;
    // A listener may add or remove listeners; run the ones present now, still registered.
    std::vector<std::pair<int, std::shared_ptr<Listener>>> due;
    for (const Entry& e : *it)
        if (e.type == event.type() && e.context)
            due.emplace_back(e.id, e.listener);
    for (const auto& [id, fn] : due)
        if (registry().targetOf.contains(id))
            (*fn)(event);
}
} // namespace

Event::Event(const QString& type, bool bubbles, bool cancelable)
    : m_type(type), m_bubbles(bubbles), m_cancelable(cancelable)
{
}

Event::~Event() = default;

// The clones here carry the type and payload but not the flags, which fall back to the
// constructor's defaults: an AuthEvent copy bubbles, an AccountsEvent copy does not.
Event* Event::clone() const
{
    return new Event(m_type);
}

// Returns the id that removeListener takes. Ids start at 1 and are not reused. Registering the
// same function twice gives two entries, and both are called.
int addListener(QObject* target, const QString& type, QObject* context, Listener listener)
{
    Q_ASSERT(target && context);
    Registry& r = registry();
    const int id = r.nextId++;
    auto& list = r.byTarget[target];
    if (list.empty())
        QObject::connect(target, &QObject::destroyed, [target] { dropTarget(target); });
    list.push_back({id, type, context, std::make_shared<Listener>(std::move(listener))});
    r.targetOf.insert(id, target);
    // When the context is the target itself, dropTarget already clears the entry. Otherwise the
    // target is the receiver of this connection, so the connection goes away if the target dies
    // first.
    if (context != target)
        QObject::connect(context, &QObject::destroyed, target, [id] { removeListener(id); });
    return id;
}

// Unknown or already removed ids are ignored, so calling this twice does no harm. Taking the id
// out of targetOf also stops a dispatch in progress from calling that listener.
void removeListener(int id)
{
    Registry& r = registry();
    QObject* target = r.targetOf.take(id);
    if (!target)
        return;
    auto& list = r.byTarget[target];
    std::erase_if(list, [id](const Entry& e) { return e.id == id; });
}

// Counts the entries of every event type together, on this target alone and not on its parents.
int listenerCount(QObject* target)
{
    const auto it = registry().byTarget.constFind(target);
    return it == registry().byTarget.constEnd() ? 0 : int(it->size());
}

void dispatch(QObject* target, Event& event)
{
    if (!target)
        return;
    // An event object makes one trip. Sending it again delivers a clone, so the original keeps its
    // first target, and changes that listeners make to the copy do not reach the caller's object.
    if (event.m_dispatched) {
        std::unique_ptr<Event> copy(event.clone());
        dispatch(target, *copy);
        return;
    }
    event.m_dispatched = true;
    event.m_target = target;
    // A listener may delete the object being visited. The guarded pointer then reads null and the
    // climb ends instead of asking a dead object for its parent.
    QPointer<QObject> at = target;
    while (at) {
        event.m_currentTarget = at;
        runListeners(at, event);
        if (!event.m_bubbles || !at)
            break;
        at = parentOf(at);
    }
    // Only the current target is cleared; the original target stays readable after the dispatch.
    event.m_currentTarget = nullptr;
}

// --- AuthEvent

const QString AuthEvent::LOG_IN = QStringLiteral("logIn");
const QString AuthEvent::LOG_OUT = QStringLiteral("logOut");
const QString AuthEvent::UPDATE = QStringLiteral("update");
const QString AuthEvent::FACEBOOK = QStringLiteral("fb");
const QString AuthEvent::VK = QStringLiteral("vk");
const QString AuthEvent::GOOGLE = QStringLiteral("gg");
const QString AuthEvent::ACCOUNT_KIT = QStringLiteral("ak");
const QString AuthEvent::GUEST = QStringLiteral("gu");
const QString AuthEvent::EMAIL = QStringLiteral("email");
const QString AuthEvent::PHONE = QStringLiteral("phone");

AuthEvent::AuthEvent(const QString& type, const QString& social, bool bubbles, bool cancelable)
    : Event(type, bubbles, cancelable), m_social(social)
{
}
AuthEvent::~AuthEvent() = default;
Event* AuthEvent::clone() const
{
    return new AuthEvent(type(), m_social);
}

// --- AccountsEvent

const QString AccountsEvent::ON_AUTH_SUCCESS = QStringLiteral("onAuthSuccess");
const QString AccountsEvent::ON_AUTH_FAILED = QStringLiteral("onAuthFailed");

AccountsEvent::AccountsEvent(const QString& type, const QString& session_id, double timestamp,
                             const QString& social, bool bubbles, bool cancelable)
    : Event(type, bubbles, cancelable), m_sessionId(session_id), m_timestamp(timestamp),
      m_social(social)
{
}
AccountsEvent::~AccountsEvent() = default;
Event* AccountsEvent::clone() const
{
    return new AccountsEvent(type(), m_sessionId, m_timestamp, m_social);
}

// --- EventOpenProfile

const QString EventOpenProfile::OPEN_PROFILE = QStringLiteral("openProfile");
const QString EventOpenProfile::CLOSE_PROFILE = QStringLiteral("closeProfile");
const QString EventOpenProfile::CLOSE_FINE = QStringLiteral("closeFine");

EventOpenProfile::EventOpenProfile(const QString& type, const QString& url, double x, double y,
                                   bool bubbles, bool cancelable)
    : Event(type, bubbles, cancelable), m_url(url), m_x(x), m_y(y)
{
}
EventOpenProfile::~EventOpenProfile() = default;
Event* EventOpenProfile::clone() const
{
    return new EventOpenProfile(type(), m_url, m_x, m_y);
}

// --- NotificationEvent

const QString NotificationEvent::NOTIFICATION = QStringLiteral("notification");

NotificationEvent::NotificationEvent(const QString& type, const QVariantMap& notification,
                                     bool bubbles, bool cancelable)
    : Event(type, bubbles, cancelable), m_notification(notification)
{
}
NotificationEvent::~NotificationEvent() = default;
Event* NotificationEvent::clone() const
{
    return new NotificationEvent(type(), m_notification);
}

// --- MyCustomEvent

const QString MyCustomEvent::DONE = QStringLiteral("done");
const QString MyCustomEvent::DELETE = QStringLiteral("delete");
const QString MyCustomEvent::ADD = QStringLiteral("add");
const QString MyCustomEvent::PICS = QStringLiteral("pics");

MyCustomEvent::MyCustomEvent(const QVariantMap& data, const QString& type, bool bubbles,
                             bool cancelable)
    : Event(type, bubbles, cancelable), m_data(data)
{
}
MyCustomEvent::~MyCustomEvent() = default;

} // namespace zb::events
