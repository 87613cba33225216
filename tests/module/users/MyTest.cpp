/*
 * Checks the state that My keeps for the signed-in user: record, money, energy, friends,
 * bandwidth, session cache and own store. The fixture hands My a set of callbacks and listens to
 * its notifier, so a test sets something through My, moves a hand-driven clock and then reads
 * counters and recorded values. Because delayed work runs on that clock, tests step to one
 * millisecond before a deadline and then onto it. Cache and bandwidth tests call My::reset()
 * between writing and reading, so what they read has to come from the store.
 */
#include "ModelsFixture.h"
#include "platform/store/Store.h"

#include <QJsonDocument>

using namespace lumo;
using lumo::test::ModelsTest;
using lumo::test::registeredId;
using zb::store::Store;

namespace {

// Each test gets a fresh fixture, so the counters below start at zero and the callbacks always
// refer to the current object.
class MyTest : public ModelsTest {
protected:
    // Services go in first and signals are connected next, both before the test body, so a signal
    // raised by the first My call is already counted.
    MyTest()
    {
        MyServices s;
        s.firstLocaleIsRu = [this] { return ruLocale; };
        // The reply is given inside the request itself, so money is already updated when the
        // clock.advance() that triggered the request returns.
        s.fetchPartnerBalance = [this](std::function<void(std::optional<QVariantMap>)> done) {
            ++balanceRequests;
            done(balanceReply);
        };
        s.postSideApi = [this](const QString& method, const QVariantMap& params) {
            posts.append({method, params});
        };
        My::installServices(std::move(s));
        const MyNotifier* n = My::notifier();
        // The context object is the receiver of these connections. They end when it is destroyed,
        // which keeps the notifier from calling into a fixture that is gone.
        QObject::connect(n, &MyNotifier::signedInUserChanged, &context,
                         [this] { ++newcomerJoins; });
        QObject::connect(n, &MyNotifier::onlineFriendsStale, &context,
                         [this] { ++friendRefreshes; });
        QObject::connect(n, &MyNotifier::termsConfirmedChanged, &context,
                         [this](bool v) { terms.append(v); });
        QObject::connect(n, &MyNotifier::roomsHistoryDue, &context, [this] { ++roomsLoads; });
        QObject::connect(n, &MyNotifier::roomsHistoryCleared, &context, [this] { ++roomsClears; });
    }

    // The fill 'g' gives the plain id "guest" instead of a registered one; other letters give
    // distinct registered ids, so two users made with different letters count as different people.
    UserPtr user(char fill, bool male, const QString& lang, const QString& country)
    {
        const UserPtr u = User::make(fill == 'g' ? QStringLiteral("guest") : registeredId(fill));
        u->setSex(male);
        u->setLang(lang);
        u->setCountry(country);
        return u;
    }

    QString session = QStringLiteral("sess-1");
    int newcomerJoins = 0;
    int friendRefreshes = 0;
    bool ruLocale = false;
    int balanceRequests = 0;
    // An empty optional plays a failed request, while a map plays an answer, even one whose
    // balance is unusable.
    std::optional<QVariantMap> balanceReply = QVariantMap{{QStringLiteral("balance"), 12.5}};
    QList<std::pair<QString, QVariantMap>> posts;
    QList<bool> terms;
    int roomsLoads = 0;
    int roomsClears = 0;
    // Declared last and therefore destroyed first: the connections are cut before the counters and
    // lists that their lambdas write to.
    QObject context;
};

TEST_F(MyTest, StartsAsNobody)
{
    EXPECT_EQ(My::info()->iid(), QStringLiteral("n"));
    EXPECT_EQ(My::coins(), 0);
    // Unknown money is NaN, not 0, and NaN is unequal to itself, so it has to be tested with
    // isnan.
    EXPECT_TRUE(std::isnan(My::money()));
    EXPECT_EQ(My::bandwidth(), 0);
}

TEST_F(MyTest, EnergyLeftAndAgeCategory)
{
    // With these thresholds 150 experience lies between 100 and 300. That level spans 200 points,
    // and 30 energy taken from it leaves the expected 170.
    User::setExpToLvl({0, 100, 300});
    const UserPtr me = User::make(registeredId());
    me->setExperience(150);
    My::setInfo(me);
    My::setEnergy(30);
    EXPECT_EQ(My::energyLeft(), 170);

    // The pairs sit on both sides of each limit: 24 stays 24, 25 to 30 become 30, and 31 already
    // falls into 99.
    const std::pair<int, int> ages[] = {{24, 24}, {25, 30}, {30, 30}, {31, 99}};
    for (const auto& [age, category] : ages) {
        me->setAge(age);
        EXPECT_EQ(My::ageCategory(), category) << "age " << age;
    }
}

// One row of the balance table: who signs in, whether the interface is Russian, and whether a
// request must follow. The label also becomes the test's name suffix, so it has to be unique and
// made of letters, digits or underscores.
struct BalanceCase {
    const char* label;
    // GoogleTest finds this by argument-dependent lookup and prints the label; otherwise a failure
    // would show the raw bytes of the struct.
    friend void PrintTo(const BalanceCase& c, std::ostream* os) { *os << c.label; }
    char fill;
    bool male;
    const char* lang;
    const char* country;
    bool ruLocale;
    bool expectRequest;
};

class MyPartnerBalance : public MyTest, public ::testing::WithParamInterface<BalanceCase> {};

// A request needs a registered woman with at least one Russian sign: language, country or
// interface. The steps of 1999 and 1 ms pin the delay to exactly 2000 ms.
TEST_P(MyPartnerBalance, OnlyRussianLookingWomenAfter2000ms)
{
    const BalanceCase& c = GetParam();
    // Set before setInfo(), so the locale callback gives this row's answer no matter when My asks
    // for it.
    ruLocale = c.ruLocale;
    My::setInfo(user(c.fill, c.male, QString::fromLatin1(c.lang), QString::fromLatin1(c.country)));
    clock.advance(1999);
    EXPECT_EQ(balanceRequests, 0);
    clock.advance(1);
    EXPECT_EQ(balanceRequests, c.expectRequest ? 1 : 0);
    // Money is checked where a balance arrived and for the guest, who must still have NaN. The
    // other rows only establish that no request went out.
    if (c.expectRequest) {
        EXPECT_EQ(My::money(), 12.5);
    } else if (c.fill == 'g') {
        EXPECT_TRUE(std::isnan(My::money()));
    }
}

// The male and guest rows have all the Russian signs and are still refused. The last three rows
// have one sign each, so each sign is shown to be enough by itself.
INSTANTIATE_TEST_SUITE_P(
    Cases, MyPartnerBalance,
    ::testing::Values(BalanceCase{"Male", 'a', true, "ru", "RU", true, false},
                      BalanceCase{"Guest", 'g', false, "ru", "RU", true, false},
                      BalanceCase{"FemaleEnglishGermany", 'b', false, "en", "DE", false, false},
                      BalanceCase{"FemaleCountryRU", 'c', false, "en", "RU", false, true},
                      BalanceCase{"FemaleLangRu", 'd', false, "ru", "DE", false, true},
                      BalanceCase{"FemaleRussianInterface", 'e', false, "en", "DE", true, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(MyTest, BalanceReplyWithoutNumberReadsZeroAndFailureLeavesMoney)
{
    // An answer that arrives with text in place of a number counts as a balance of 0, unlike a
    // failed request, which changes nothing.
    balanceReply = QVariantMap{{QStringLiteral("balance"), QStringLiteral("lots")}};
    My::setInfo(user('a', false, QStringLiteral("ru"), QStringLiteral("RU")));
    clock.advance(2000);
    EXPECT_EQ(My::money(), 0);

    // The 3 is a marker that must survive the failed request. Signing in with another id starts a
    // new delay, and the count of 2 proves that the second request really was made.
    balanceReply.reset();
    My::setMoney(3);
    My::setInfo(user('b', false, QStringLiteral("ru"), QStringLiteral("RU")));
    clock.advance(2000);
    EXPECT_EQ(balanceRequests, 2);
    EXPECT_EQ(My::money(), 3);
}

TEST_F(MyTest, SignOutBeforeTheBalanceDelayCancelsTheRequest)
{
    My::setInfo(user('a', false, QStringLiteral("ru"), QStringLiteral("RU")));
    clock.advance(1000);
    // Signing out at 1000 ms falls inside the delay. The next 5000 ms run well past the 2000 ms
    // mark, so a timer left alive would show up as a request.
    My::setInfo(User::make(QStringLiteral("n")));
    clock.advance(5000);
    EXPECT_EQ(balanceRequests, 0);
    EXPECT_TRUE(std::isnan(My::money()));
}

TEST_F(MyTest, WritingInfoJoinsNewcomerOrEmptiesFriends)
{
    My::setFriends({{registeredId('f'), QStringLiteral("0")}});
    My::setInfo(user('a', true, QStringLiteral("en"), QStringLiteral("US")));
    EXPECT_EQ(newcomerJoins, 1);
    // Writing back the very same record is not a new sign-in, so the newcomer signal must not be
    // raised again.
    My::setInfo(My::info());
    EXPECT_EQ(newcomerJoins, 1) << "the same record changes nothing";
    // Going back to "n" empties the friends set at the start and raises the one friends refresh of
    // this test.
    My::setInfo(User::make(QStringLiteral("n")));
    EXPECT_TRUE(My::friends().isEmpty());
    EXPECT_EQ(friendRefreshes, 1);
}

TEST_F(MyTest, FriendsListCountsAndReportsInvalidEntries)
{
    const QString a = registeredId('a'), b = registeredId('b');
    // Two good ids, a repeat, a null and a number. The map and the count keep the 2 distinct ids,
    // while friendsArray() keeps all 5 entries as received.
    My::loadedFriendsList(QVariantList{a, b, a, QVariant::fromValue(nullptr), 42}, session);
    EXPECT_EQ(My::friendsCount(), 2);
    EXPECT_EQ(My::friends(), (QVariantMap{{a, QStringLiteral("0")}, {b, QStringLiteral("0")}}));
    EXPECT_EQ(My::friendsArray().size(), 5);
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].first, QStringLiteral("delete_invalid_friends"));
    EXPECT_EQ(posts[0].second.value(QStringLiteral("sid")).toString(), session);
    // The invalid entries travel as JSON text inside one parameter, so they are parsed back before
    // comparing. The second occurrence of a is reported as invalid along with null and 42, in list
    // order.
    const QVariantList invalid =
        QJsonDocument::fromJson(
            posts[0].second.value(QStringLiteral("invalid_uids")).toString().toUtf8())
            .toVariant()
            .toList();
    EXPECT_EQ(invalid, (QVariantList{a, QVariant::fromValue(nullptr), 42}));
    EXPECT_EQ(friendRefreshes, 1);

    My::loadedFriendsList(QVariantList{a, b}, session);
    EXPECT_EQ(posts.size(), 1) << "nothing invalid, nothing posted";
    // A list that failed to load still raises a refresh, the third after the two real lists, but
    // leaves the 2 known friends in place.
    My::loadedFriendsList(std::nullopt, session);
    EXPECT_EQ(friendRefreshes, 3);
    EXPECT_EQ(My::friendsCount(), 2);
}

TEST_F(MyTest, SessionCacheRoundTripsTheOwnRecord)
{
    // The first showcase entry is the total number of presents and the rest are the items shown,
    // hence 9 and the single "g7" expected below.
    const UserPtr me = User::createFromGAE(
        {{QStringLiteral("name"), QStringLiteral("Olga")},
         {QStringLiteral("photo"), QStringLiteral("https://img.example/o_1_640_480.png")},
         {QStringLiteral("experience"), 420},
         {QStringLiteral("sex"), false},
         {QStringLiteral("lang"), QStringLiteral("ru")},
         {QStringLiteral("vip"), 2e12},
         {QStringLiteral("showcase"), QVariantList{9, QStringLiteral("g7")}},
         {QStringLiteral("rq"), QVariantList{2, QStringLiteral("w3"), 1234.0}}},
        registeredId('o'), true);
    My::setInfo(me);
    My::setCoins(77);
    My::setEnergy(12);
    My::setFriends({{registeredId('f'), QStringLiteral("0")}});
    My::setSessionSO(session);

    // Both the own state and the pool are emptied, so the record has to be rebuilt from the
    // session store. The different pointer below confirms that it is a new object.
    My::reset();
    PoolUsers::reset();
    My::getSessionSO(session);
    const UserPtr back = My::info();
    EXPECT_NE(back, me);
    EXPECT_EQ(back->iid(), registeredId('o'));
    EXPECT_EQ(back->name(), QStringLiteral("Olga"));
    EXPECT_EQ(back->photo(), me->photo());
    EXPECT_EQ(back->storedAvatar(), me->storedAvatar());
    EXPECT_EQ(back->experience(), 420);
    EXPECT_FALSE(back->sex());
    EXPECT_EQ(back->vip(), 2e12);
    EXPECT_EQ(back->totalPresents(), 9);
    EXPECT_EQ(back->showcase(), QVariantList{QStringLiteral("g7")});
    // Asserted rather than expected, because the next line dereferences it.
    ASSERT_TRUE(back->rqinfo());
    EXPECT_EQ(*back->rqinfo(), *me->rqinfo());
    EXPECT_EQ(My::coins(), 77);
    EXPECT_EQ(My::energy(), 12);
    EXPECT_EQ(My::friends().size(), 1);
}

TEST_F(MyTest, SessionCacheOfAnotherSessionIsClearedAndNothingRestored)
{
    My::setCoins(50);
    My::setSessionSO(session);
    My::reset();
    // The cache was written under "sess-1". Reading it with another session id must restore
    // nothing and also wipe the whole store, not merely skip it.
    session = QStringLiteral("sess-2");
    My::getSessionSO(session);
    EXPECT_EQ(My::coins(), 0);
    EXPECT_TRUE(Store::open(QStringLiteral("sessionOb"))->keys().isEmpty());
}

TEST_F(MyTest, UpdateExperienceClearsTheCache)
{
    User::setExpToLvl({0, 100, 300});
    My::setInfo(User::make(registeredId()));
    My::setSessionSO(session);
    My::updateExperience(150);
    // 150 experience has reached the thresholds 0 and 100 but not 300, which makes level 2.
    EXPECT_EQ(My::info()->lvl(), 2);
    // The cached copy still holds the old experience, so it is dropped and cannot be restored
    // later.
    EXPECT_FALSE(Store::open(QStringLiteral("sessionOb"))->contains(QStringLiteral("session")));
}

TEST_F(MyTest, StoredBandwidthIsCappedAndMissingReadsZero)
{
    EXPECT_EQ(My::storedBandwidth(), 0);
    // The cap applies on reading: 5000 is stored as it is and comes back as 3500.
    ASSERT_TRUE(Store::open(QStringLiteral("system"))->setValue(QStringLiteral("bandwidth"), 5000));
    EXPECT_EQ(My::storedBandwidth(), 3500);
    // Resetting takes the stored bandwidth as the current one, with the same cap.
    My::reset();
    EXPECT_EQ(My::bandwidth(), 3500);
    My::setBandwidth(900);
    My::saveBandwidth();
    EXPECT_EQ(My::storedBandwidth(), 900);
    // A stored text that is not a number reads like a missing value, as 0.
    Store::open(QStringLiteral("system"))
        ->setValue(QStringLiteral("bandwidth"), QStringLiteral("fast"));
    EXPECT_EQ(My::storedBandwidth(), 0);
}

TEST_F(MyTest, OwnStoreSetsTermsAndLoadsRoomsLater)
{
    const auto store = Store::open(registeredId());
    store->setValue(QStringLiteral("termsConfirmed"), true);
    // Terms are reported during this call, whereas the rooms history is due 2500 ms later, as the
    // steps of 2499 and 1 show.
    My::setLso(store);
    EXPECT_EQ(terms, QList<bool>{true});
    clock.advance(2499);
    EXPECT_EQ(roomsLoads, 0);
    clock.advance(1);
    EXPECT_EQ(roomsLoads, 1);

    // Without a store the terms fall back to unconfirmed and the rooms history is cleared at once,
    // with no delay.
    My::setLso(nullptr);
    EXPECT_EQ(terms, (QList<bool>{true, false}));
    EXPECT_EQ(roomsClears, 1);
}

TEST_F(MyTest, ObservableMembersNotifyOnlyRealChanges)
{
    QStringList seen;
    // The notifier outlives the test: the receiver ends the connection before `seen` goes.
    QObject receiver;
    QObject::connect(My::notifier(), &MyNotifier::fieldChanged, &receiver,
                     [&](const QString& f, const QVariant&, const QVariant&) { seen.append(f); });
    My::setCoins(5);
    My::setCoins(5);
    My::setAdmin(true);
    My::setAdmin(true);
    // Money is NaN from the start. A plain comparison would see NaN as different from NaN and
    // report a change, so "money" must be absent from the list below.
    My::setMoney(std::numeric_limits<double>::quiet_NaN());
    My::setLangGroup(QStringLiteral("ru"));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("coins"), QStringLiteral("admin"),
                                 QStringLiteral("langGroup")}));
}

} // namespace
