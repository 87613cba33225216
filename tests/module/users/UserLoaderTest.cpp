/*
 * Checks how UserLoader gathers profile requests into batches and answers the callers. Guests and
 * pooled users are served at once; other ids are queued and leave together on the next half second
 * through the transport, here a fake that records batches and replies when told to. A reply puts
 * the profiles into the pool and then calls single callbacks and packs. The tests cover
 * duplicates, late requests, refusals, wrong data and a service that is down.
 */
#include "FakeTransport.h"
#include "ModelsFixture.h"

using namespace lumo;
using lumo::test::FakeTransport;
using lumo::test::ModelsTest;
using lumo::test::profile;
using lumo::test::registeredId;

namespace {

// Starts the pool and the loader on the fake transport, so batches[0] is the first one a test
// causes.
class LoaderTest : public ModelsTest {
protected:
    LoaderTest()
    {
        PoolUsers::start();
        UserLoader::start(&transport);
    }

    // Makes a callback that notes its tag with the user's name, or "null" when no profile came.
    // The shared list shows the order of calls as well as their results.
    UserLoader::UserCallback record(const QString& tag)
    {
        return [this, tag](const UserPtr& u) {
            calls.append(tag + u'=' + (u ? u->name() : QStringLiteral("null")));
        };
    }

    FakeTransport transport;
    QStringList calls;
};

TEST_F(LoaderTest, GuestIdsAreMadeLocallyAndCallBackAtOnce)
{
    // An id of 31 characters is taken as a guest's. No server is asked, and the callback has run
    // by the time load() returns.
    const QString guest(31, u'a');
    UserLoader::load(guest, record(QStringLiteral("g")));
    ASSERT_EQ(calls.size(), 1);
    const UserPtr u = PoolUsers::pooled(guest);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->country(), QStringLiteral("en"));
    EXPECT_EQ(u->name(), User::cleanName(User::generateGuestName(guest)));
    // Two full batch periods pass, so a request queued by mistake would have been sent.
    clock.advance(1000);
    EXPECT_TRUE(transport.batches.isEmpty());
}

TEST_F(LoaderTest, PackOfPooledAndGuestIdsByMapKeysIsServedAtOnce)
{
    const UserPtr pooled = User::make(registeredId('p'));
    PoolUsers::addUser(pooled);
    const QString guest = QStringLiteral("g1");
    UserLoader::UsersMap got;
    int packCalls = 0;
    // Given a map, the loader takes the keys as ids and ignores the values, here a number and a
    // text.
    const auto missing = UserLoader::loadUsers(
        QVariant(QVariantMap{{registeredId('p'), 1}, {guest, QStringLiteral("ignored")}}),
        [&](const UserLoader::UsersMap& m) {
            got = m;
            ++packCalls;
        });
    // An empty result means that nothing had to be requested, and the pack callback has already
    // run.
    EXPECT_FALSE(missing);
    EXPECT_EQ(packCalls, 1);
    EXPECT_EQ(got.value(registeredId('p')), pooled);
    ASSERT_TRUE(got.value(guest));
    EXPECT_EQ(got.value(guest)->iid(), guest);
}

TEST_F(LoaderTest, PackListSkipsEntriesThatAreNotTexts)
{
    const QString wanted = registeredId('w');
    UserLoader::UsersMap got;
    // The number is dropped from the list. The returned ids are those that still have to be
    // fetched.
    const auto missing =
        UserLoader::loadUsers(QVariant(QVariantList{42, wanted}), [&](const auto& m) { got = m; });
    ASSERT_TRUE(missing);
    EXPECT_EQ(*missing, QStringList{wanted});
    clock.advance(500);
    ASSERT_EQ(transport.batches.size(), 1);
    EXPECT_EQ(transport.batches[0].ids, QStringList{wanted});
    transport.answer(0, QVariantMap{{wanted, profile(QStringLiteral("Wanda"))}});
    EXPECT_EQ(got.size(), 1);
    EXPECT_EQ(got.value(wanted)->name(), QStringLiteral("Wanda"));
}

TEST_F(LoaderTest, OneBatchPerHalfSecondWithEveryCallbackInOrder)
{
    const QString id = registeredId('a');
    // Three loads name two ids. The batch must hold each id once, yet all three callbacks are due.
    UserLoader::load(id, record(QStringLiteral("1")));
    UserLoader::load(id, record(QStringLiteral("2")));
    UserLoader::load(registeredId('b'), record(QStringLiteral("3")));
    clock.advance(499);
    EXPECT_TRUE(transport.batches.isEmpty());
    clock.advance(1);
    ASSERT_EQ(transport.batches.size(), 1);
    EXPECT_EQ(transport.batches[0].ids, (QStringList{id, registeredId('b')}));
    // The batch is still unanswered, and waiting for ten more periods must not send its ids again.
    clock.advance(5000);
    EXPECT_EQ(transport.batches.size(), 1) << "nothing new to send";

    transport.answer(0, QVariantMap{{id, profile(QStringLiteral("Anna"))},
                                    {registeredId('b'), profile(QStringLiteral("Boris"))}});
    EXPECT_EQ(calls, (QStringList{QStringLiteral("1=Anna"), QStringLiteral("2=Anna"),
                                  QStringLiteral("3=Boris")}));
    EXPECT_TRUE(PoolUsers::pooled(id));
}

TEST_F(LoaderTest, LoadMadeWhileTheBatchIsInFlightIsServedByItsReply)
{
    const QString id = registeredId('a');
    UserLoader::load(id, record(QStringLiteral("first")));
    clock.advance(500);
    // The batch with this id has already left. Both late requests wait in the queue and are served
    // by the reply on its way.
    UserLoader::load(id, record(QStringLiteral("late")));
    std::optional<UserLoader::UsersMap> latePack;
    UserLoader::loadUsers(QStringList{id}, [&](const auto& m) { latePack = m; });
    transport.answer(0, QVariantMap{{id, profile(QStringLiteral("Anna"))}});
    EXPECT_EQ(calls, (QStringList{QStringLiteral("first=Anna"), QStringLiteral("late=Anna")}));
    ASSERT_TRUE(latePack);
    EXPECT_EQ(latePack->value(id)->name(), QStringLiteral("Anna"));
    // The reply also has to clear the late entries from the queue, or the next half second would
    // ask for the same id once more.
    EXPECT_EQ(UserLoader::queuedIds(), 0);
    EXPECT_EQ(UserLoader::queuedPacks(), 0);
    clock.advance(500);
    EXPECT_EQ(transport.batches.size(), 1) << "served, not asked again";
}

TEST_F(LoaderTest, ProfilesThatNeverArriveCallBackWithNothing)
{
    const QString known = registeredId('k'), unknown = registeredId('u'),
                  refused = registeredId('r');
    UserLoader::load(known, record(QStringLiteral("k")));
    UserLoader::load(unknown, record(QStringLiteral("u")));
    std::optional<UserLoader::UsersMap> pack;
    UserLoader::loadUsers(QStringList{known, unknown}, [&](const auto& m) { pack = m; });
    clock.advance(500);
    // An explicit null calls the single callback with no user, while the pack is delivered without
    // that id.
    transport.answer(0, QVariantMap{{known, profile(QStringLiteral("Kira"))},
                                    {unknown, QVariant::fromValue(nullptr)}});
    EXPECT_EQ(calls, (QStringList{QStringLiteral("k=Kira"), QStringLiteral("u=null")}));
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->size(), 1);
    EXPECT_FALSE(pack->contains(unknown));

    // A refused or expired batch still answers every caller.
    calls.clear();
    UserLoader::load(refused, record(QStringLiteral("r")));
    std::optional<UserLoader::UsersMap> refusedPack;
    // This pack mixes an id that will be refused with one pooled by the first reply. The failure
    // must not cost the caller the profile that is already there.
    UserLoader::loadUsers(QStringList{refused, known}, [&](const auto& m) { refusedPack = m; });
    clock.advance(500);
    ASSERT_EQ(transport.batches.size(), 2);
    // An empty answer stands for a whole batch that failed. Its ids are given up, so the callers
    // hear of it once and decide for themselves whether to ask again.
    transport.answer(1, std::nullopt);
    EXPECT_EQ(calls, QStringList{QStringLiteral("r=null")});
    ASSERT_TRUE(refusedPack);
    EXPECT_EQ(refusedPack->keys(), QList<QString>{known}) << "the pooled one is still given";
    clock.advance(500);
    EXPECT_EQ(transport.batches.size(), 2) << "a failed batch is not queued again";
}

TEST_F(LoaderTest, ReplyEntriesForIdsNeverAskedAreIgnored)
{
    const QString asked = registeredId('a'), stranger = registeredId('s');
    UserLoader::load(asked, record(QStringLiteral("a")));
    clock.advance(500);
    // Only ids from the request may enter the pool. The reply also offers a stranger and the
    // built-in "n", whose name must stay as it was.
    transport.answer(0, QVariantMap{{asked, profile(QStringLiteral("Anna"))},
                                    {stranger, profile(QStringLiteral("Sneaky"))},
                                    {QStringLiteral("n"), profile(QStringLiteral("Override"))}});
    EXPECT_EQ(calls, QStringList{QStringLiteral("a=Anna")});
    EXPECT_FALSE(PoolUsers::pooled(stranger));
    EXPECT_EQ(PoolUsers::pooled(QStringLiteral("n"))->name(), QStringLiteral("Gst"));
}

TEST_F(LoaderTest, WrongTypedProfileValuesAddNothing)
{
    const QString a = registeredId('a'), b = registeredId('b');
    UserLoader::load(a, record(QStringLiteral("a")));
    UserLoader::load(b, record(QStringLiteral("b")));
    clock.advance(500);
    // A text or a list in place of a profile object has the same effect as null: the callback gets
    // no user and the pool no record.
    transport.answer(0, QVariantMap{{a, QStringLiteral("not an object")}, {b, QVariantList{1, 2}}});
    EXPECT_EQ(calls, (QStringList{QStringLiteral("a=null"), QStringLiteral("b=null")}));
    EXPECT_FALSE(PoolUsers::pooled(a));
}

TEST_F(LoaderTest, RequestsWaitWhileTheServiceIsDown)
{
    transport.connected = false;
    UserLoader::load(registeredId('a'), record(QStringLiteral("a")));
    // Being down is different from being refused. For a whole minute nothing is sent and no
    // callback runs, and the request leaves on the first beat after the service is back.
    clock.advance(60000);
    EXPECT_TRUE(transport.batches.isEmpty());
    EXPECT_TRUE(calls.isEmpty());
    transport.connected = true;
    clock.advance(500);
    ASSERT_EQ(transport.batches.size(), 1);
}

TEST_F(LoaderTest, PackQueuedAfterTheBatchWaitsUntilAllItsIdsArePooled)
{
    const QString a = registeredId('a'), b = registeredId('b');
    // A load without a callback is allowed; it merely brings the profile into the pool.
    UserLoader::load(a, nullptr);
    clock.advance(500);
    std::optional<UserLoader::UsersMap> pack;
    // Queued after the first batch left with a alone, so that batch's reply can satisfy only half
    // of this pack.
    UserLoader::loadUsers(QStringList{a, b}, [&](const auto& m) { pack = m; });
    transport.answer(0, QVariantMap{{a, profile(QStringLiteral("Anna"))}});
    EXPECT_FALSE(pack) << "b is still missing";
    clock.advance(500);
    ASSERT_EQ(transport.batches.size(), 2);
    // Ids of a waiting pack are asked for as a whole, so a is requested again although it is
    // pooled by now.
    EXPECT_EQ(transport.batches[1].ids, (QStringList{a, b}));
    // The second reply holds b alone. The pack still gets two users because a is taken from the
    // pool.
    transport.answer(1, QVariantMap{{b, profile(QStringLiteral("Boris"))}});
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->size(), 2);
}

TEST_F(LoaderTest, CallbacksMayLoadAgainWhileBeingServed)
{
    const QString a = registeredId('a'), b = registeredId('b');
    // The inner load changes the queue while the reply is being worked through. It must be kept
    // and go out with the next batch.
    UserLoader::load(a, [&](const UserPtr&) { UserLoader::load(b, record(QStringLiteral("b"))); });
    clock.advance(500);
    transport.answer(0, QVariantMap{{a, profile(QStringLiteral("Anna"))}});
    clock.advance(500);
    ASSERT_EQ(transport.batches.size(), 2);
    EXPECT_EQ(transport.batches[1].ids, QStringList{b});
}

TEST_F(LoaderTest, UpdateMeOnlyWhileTheMainConnectionIsUp)
{
    bool up = false;
    QStringList sent;
    // The link consists of two functions, one telling whether the main connection is up and one
    // sending a command over it.
    UserLoader::setMainLink({[&] { return up; },
                             [&](const QString& c, const QVariantList& args) {
                                 EXPECT_TRUE(args.isEmpty());
                                 sent.append(c);
                             }});
    // Called while the link is down, this is dropped and not kept for later, so only the second
    // call shows up in the list.
    UserLoader::updateMe();
    up = true;
    UserLoader::updateMe();
    EXPECT_EQ(sent, QStringList{QStringLiteral("uncacheUser")});
}

} // namespace

namespace {

TEST_F(LoaderTest, FloodOfLoadsGoesOutAsOneBatchOfDistinctIdsAndAnswersEveryCaller)
{
    int answered = 0;
    // The index modulo 1000 gives 1000 distinct ids with 20 callbacks each, 20000 answers in all
    // from a single batch.
    for (int i = 0; i < 20000; ++i)
        UserLoader::load(registeredId('f', i % 1000),
                         [&](const UserPtr& u) { answered += u ? 1 : 0; });
    clock.advance(500);
    ASSERT_EQ(transport.batches.size(), 1);
    EXPECT_EQ(transport.batches[0].ids.size(), 1000);
    QVariantMap reply;
    // Iterating over the const view keeps the loop from detaching the shared list.
    for (const QString& id : std::as_const(transport.batches[0].ids))
        reply.insert(id, profile(QStringLiteral("Flo")));
    transport.answer(0, reply);
    EXPECT_EQ(answered, 20000);
}

// The timer wakes only while a request waits, and still on the half seconds counted from
// the start, so the batches leave when they did with a timer that always ran.
TEST_F(LoaderTest, BatchTimerIsArmedOnlyWhileARequestWaits)
{
    EXPECT_FALSE(UserLoader::batchArmed()) << "an idle loader wakes nobody";
    // Whole periods pass without a request, so the clock stands exactly on a half second when the
    // next step begins.
    clock.advance(5000);
    EXPECT_FALSE(UserLoader::batchArmed());

    clock.advance(200); // 200 ms into a half second
    UserLoader::load(registeredId('a'), record(QStringLiteral("a")));
    EXPECT_TRUE(UserLoader::batchArmed());
    // 200 + 299 gives 499 ms into the period. The batch therefore leaves 300 ms after the load, on
    // the beat, and not 500 ms after it.
    clock.advance(299);
    EXPECT_TRUE(transport.batches.isEmpty());
    clock.advance(1);
    ASSERT_EQ(transport.batches.size(), 1);
    EXPECT_FALSE(UserLoader::batchArmed()) << "the queue left with the batch";

    // While the service is down the request waits and the timer keeps its beat.
    transport.connected = false;
    UserLoader::loadUsers(QStringList{registeredId('b')}, [](const UserLoader::UsersMap&) {});
    EXPECT_TRUE(UserLoader::batchArmed());
    // Three beats pass with the request still queued. The timer stays armed, so no new load is
    // needed to get it sent once the service returns.
    clock.advance(1500);
    EXPECT_EQ(transport.batches.size(), 1);
    EXPECT_TRUE(UserLoader::batchArmed());
    transport.connected = true;
    clock.advance(500);
    ASSERT_EQ(transport.batches.size(), 2);
    EXPECT_EQ(transport.batches[1].ids, QStringList{registeredId('b')});
    EXPECT_FALSE(UserLoader::batchArmed());
}

} // namespace
