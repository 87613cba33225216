/*
 * Checks that events survive being copied and that dispatching them through a tree of items
 * reaches the right listeners. The first half builds one event per class, clones it and compares
 * the copy with its source, then looks at the defaults of two constructors. The second half nests
 * four QQuickItems, hangs listeners on some and sends events in at different depths, reading the
 * outcome from a list of strings or a counter. Its cases also cover an event sent twice, and
 * listeners, contexts and targets that go away between or during dispatches.
 */
#include "events/AccountsEvent.h"
#include "events/AuthEvent.h"
#include "events/EventOpenProfile.h"
#include "events/MyCustomEvent.h"
#include "events/NotificationEvent.h"

#include <functional>
#include <memory>

#include <QQuickItem>

#include <gtest/gtest.h>

namespace zb::events {
namespace {

struct CloneCase {
    const char* name;
    // The caller owns the returned event; the test takes it into a unique_ptr.
    std::function<Event*()> make; // built as a sender would, bubbling set against the default
    bool defaultBubbles;
    std::function<void(const Event& original, const Event& copy)> sameFields;
};

// GoogleTest finds this by argument-dependent lookup and shows the case by name instead of dumping
// the bytes of the struct.
void PrintTo(const CloneCase& c, std::ostream* os)
{
    *os << c.name;
}

class CloneTest : public ::testing::TestWithParam<CloneCase> {};

TEST_P(CloneTest, KeepsTypeAndFieldsAndTakesTheClassDefaultBubbling)
{
    std::unique_ptr<Event> original(GetParam().make());
    std::unique_ptr<Event> copy(original->clone());
    // Equal meta-objects mean the copy has the same dynamic class, so a subclass whose clone fell
    // back to the base would fail here.
    EXPECT_EQ(copy->metaObject(), original->metaObject());
    EXPECT_EQ(copy->type(), original->type());
    EXPECT_EQ(copy->bubbles(), GetParam().defaultBubbles);
    EXPECT_FALSE(copy->cancelable());
    GetParam().sameFields(*original, *copy);
}

// Reads the property by name through the meta-object. A misspelt name gives an invalid QVariant on
// both sides, which would compare equal, so the validity check is what proves the property exists.
template <typename T> void same(const Event& a, const Event& b, const char* property)
{
    EXPECT_EQ(a.property(property), b.property(property)) << property;
    EXPECT_TRUE(a.property(property).isValid()) << property;
}

INSTANTIATE_TEST_SUITE_P(
    Classes, CloneTest,
    ::testing::Values(
        CloneCase{"AuthEvent",
                  [] { return new AuthEvent(AuthEvent::LOG_IN, AuthEvent::VK, false, true); }, true,
                  [](const Event& a, const Event& b) { same<AuthEvent>(a, b, "social"); }},
        CloneCase{"AccountsEvent",
                  [] {
                      return new AccountsEvent(AccountsEvent::ON_AUTH_SUCCESS,
                                               QStringLiteral("sid"), 1700000000, AuthEvent::GOOGLE,
                                               true);
                  },
                  false,
                  [](const Event& a, const Event& b) {
                      for (const char* p : {"session_id", "timestamp", "social"})
                          same<AccountsEvent>(a, b, p);
                  }},
        CloneCase{"EventOpenProfile",
                  [] {
                      return new EventOpenProfile(EventOpenProfile::OPEN_PROFILE,
                                                  QStringLiteral("https://x/p"), 1, 2, true);
                  },
                  false,
                  [](const Event& a, const Event& b) {
                      for (const char* p : {"url", "x", "y"})
                          same<EventOpenProfile>(a, b, p);
                  }},
        CloneCase{
            "NotificationEvent",
            [] {
                // The nested map makes the comparison go deep: QVariant equality on maps compares
                // the inner "type" entry as well.
                return new NotificationEvent(
                    NotificationEvent::NOTIFICATION,
                    {{QStringLiteral("message"), QStringLiteral("hi")},
                     {QStringLiteral("additionalData"),
                      QVariantMap{{QStringLiteral("type"), QStringLiteral("gift")}}}},
                    false);
            },
            true,
            [](const Event& a, const Event& b) { same<NotificationEvent>(a, b, "notification"); }},
        CloneCase{"PlainEvent", [] { return new Event(QStringLiteral("onDeactivate"), true); },
                  false, [](const Event&, const Event&) {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MyCustomEvent, DefaultIsABubblingDoneWithoutData)
{
    MyCustomEvent e;
    EXPECT_EQ(e.type(), u"done");
    EXPECT_TRUE(e.bubbles());
    EXPECT_FALSE(e.cancelable());
    EXPECT_TRUE(e.data().isEmpty());
    // The map's own "type" key is payload: it stays readable as "init" in data(), while the
    // event's type remains "done".
    MyCustomEvent init({{QStringLiteral("type"), QStringLiteral("init")}});
    EXPECT_EQ(init.type(), u"done");
    EXPECT_EQ(init.data().value(QStringLiteral("type")), QStringLiteral("init"));
}

TEST(AccountsEvent, FailureCarriesTheDefaults)
{
    AccountsEvent failed(AccountsEvent::ON_AUTH_FAILED);
    EXPECT_EQ(failed.session_id(), QString());
    EXPECT_EQ(failed.timestamp(), 0);
    EXPECT_EQ(failed.social(), QString());
    EXPECT_FALSE(failed.bubbles());
}

// host > container > module root > application object, as the two programs nest.
class DispatchTest : public ::testing::Test {
protected:
    // Declared first because the items below are built on it in turn. As their QObject ancestor it
    // also deletes whichever of them are left when the fixture goes.
    QQuickItem host;
    QQuickItem* container = new QQuickItem(&host);
    QQuickItem* root = new QQuickItem(container);
    QQuickItem* appObject = new QQuickItem(root);
    QStringList heard;

    // Each line heard is "name:objectName", the first part fixed at registration and the second
    // read from currentTarget() during the call. "root:root" thus shows that currentTarget was the
    // item whose listener ran.
    void listen(QObject* target, const QString& name, const QString& type = QStringLiteral("t"))
    {
        addListener(target, type, &host, [this, name](Event& e) {
            heard << name + u':' + e.currentTarget()->objectName();
            Q_UNUSED(e)
        });
        target->setObjectName(name);
    }
};

TEST_F(DispatchTest, BubblingEventRisesToTheHostNonBubblingStays)
{
    listen(&host, QStringLiteral("host"));
    listen(root, QStringLiteral("root"));
    Event up(QStringLiteral("t"), true);
    // The event enters at appObject, which has no listener, passes root and container and ends at
    // host. The target must still be appObject after the climb.
    dispatch(appObject, up);
    EXPECT_EQ(heard, (QStringList{QStringLiteral("root:root"), QStringLiteral("host:host")}));
    EXPECT_EQ(up.target(), appObject);
    heard.clear();
    Event stay(QStringLiteral("t"), false);
    dispatch(appObject, stay);
    EXPECT_TRUE(heard.isEmpty());
    // Sent at root itself, the non-bubbling event is heard there, and host, two levels up, stays
    // silent. The temporary lives until the end of the full expression, so it outlasts the
    // dispatch.
    dispatch(root, *std::make_unique<Event>(QStringLiteral("t"), false));
    EXPECT_EQ(heard, QStringList{QStringLiteral("root:root")});
}

TEST_F(DispatchTest, OtherTypesAreNotHeard)
{
    listen(&host, QStringLiteral("host"), QStringLiteral("showApp"));
    Event other(QStringLiteral("initApp"), true);
    dispatch(appObject, other);
    EXPECT_TRUE(heard.isEmpty());
}

TEST_F(DispatchTest, DispatchingAgainHandsOutACopy)
{
    // Kept for comparing addresses, not for reading later. Null would differ from &result too, so
    // it is the session check that proves the listener ran.
    const Event* seen = nullptr;
    QString session;
    addListener(root, AccountsEvent::ON_AUTH_SUCCESS, &host, [&](Event& e) {
        seen = &e;
        session = qobject_cast<AccountsEvent*>(&e)->session_id();
    });
    AccountsEvent result(AccountsEvent::ON_AUTH_SUCCESS, QStringLiteral("s1"), 5,
                         AuthEvent::FACEBOOK);
    dispatch(&host, result); // first dispatch, inside the launcher
    dispatch(root, result);  // forwarded to the module
    EXPECT_NE(seen, &result);
    EXPECT_EQ(session, u"s1");
}

TEST_F(DispatchTest, ListenerGoesWithItsContext)
{
    auto* context = new QObject;
    int calls = 0;
    addListener(root, QStringLiteral("t"), context, [&](Event&) { ++calls; });
    Event e1(QStringLiteral("t"));
    dispatch(root, e1);
    // Deleting the context must take the listener off the target: the second event finds nobody
    // and the listener count falls to zero, although root itself lives on.
    delete context;
    Event e2(QStringLiteral("t"));
    dispatch(root, e2);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(listenerCount(root), 0);
}

TEST_F(DispatchTest, ListenerMayRemoveOthersAndDeleteTheTarget)
{
    int second = 0;
    // Captured by reference, because the first listener is registered before the second one's id
    // exists. It holds the real id by the time the event is sent.
    int secondId = 0;
    addListener(appObject, QStringLiteral("t"), &host, [&](Event&) {
        removeListener(secondId);
        delete appObject;
        // The dispatch is still under way when its target dies here. Neither the listener just
        // removed nor host, which a bubbling event would reach next, may be called afterwards.
        appObject = nullptr;
    });
    secondId = addListener(appObject, QStringLiteral("t"), &host, [&](Event&) { ++second; });
    listen(&host, QStringLiteral("host"));
    Event e(QStringLiteral("t"), true);
    dispatch(appObject, e);
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(heard.isEmpty()) << "the chain ends with the deleted target";
}

} // namespace
} // namespace zb::events
