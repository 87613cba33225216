// The session's user data paths (basicData, the online feed, a profile batch), each timed
// alternately with a baseline that touches the same data, with heap allocations per op.
#include "CountingMalloc.h"
#include "Paired.h"
#include "module/channels/MySO.h"
#include "module/core/Settings.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"
#include "module/users/UserLoader.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace lumo;

// Pads the number to 32 hexadecimal digits: 255 becomes thirty zeros and "ff". The pool, the feed
// and the profile batch all build their ids here, so equal numbers name the same user.
QString userId(int i)
{
    return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
}

// Heap allocations per op of one side, counted around the op only.
struct Allocs {
    long long count = 0;
    long long ops = 0;
    // Zero until an op has run, which avoids dividing by zero.
    double perOp() const { return ops ? double(count) / double(ops) : 0; }
    // Wraps a copy of op in a callable that adds the growth of the allocation counter to this
    // object. Three ops with 10, 12 and 14 allocations leave count 36 and ops 3, so perOp gives
    // 12. The callable keeps a pointer to this object, so the Allocs must stay in place until the
    // last call.
    template <class Op> auto counting(Op op)
    {
        return [this, op]() mutable {
            const long long start = zb::bench::allocations();
            op();
            count += zb::bench::allocations() - start;
            ++ops;
        };
    }
};

// Call it after the paired run, when the totals are complete, with the arguments in the order the
// sides were given.
void setAllocCounters(benchmark::State& state, const Allocs& baseline, const Allocs& measured)
{
    state.counters["allocs_baseline"] = baseline.perOp();
    state.counters["allocs_measured"] = measured.perOp();
}

// --- "basicData" with the full tables ---

QVariantMap fullBasicData()
{
    // A rising table of 100 entries, i * i * 50: 0, 50, 200 and so on up to 490,050.
    QVariantList levels;
    for (int i = 0; i < 100; ++i)
        levels.append(i * i * 50);
    QVariantMap bans;
    for (const char* t : {"a", "b", "c", "d", "e"})
        bans.insert(QString::fromLatin1(t),
                    QVariantMap{{QStringLiteral("cost"), 100}, {QStringLiteral("time"), 60}});
    QVariantMap energy;
    for (const char* a : {"SEND_MESSAGE", "PRIVATE_MESSAGE", "SEND_MESSAGE_ROOM", "USE_CARD",
                          "RECOVERY", "CALL_USER", "SEND_LIKE"})
        energy.insert(QString::fromLatin1(a), 3);
    QVariantMap effects, stickers, presents, sets;
    for (int i = 0; i < 40; ++i)
        effects.insert(QString::number(i),
                       QVariantMap{{QStringLiteral("name"), QStringLiteral("fx")},
                                   {QStringLiteral("price"), i}});
    for (int i = 0; i < 20; ++i)
        stickers.insert(QStringLiteral("pack%1").arg(i),
                        QVariantMap{{QStringLiteral("count"), 24}, {QStringLiteral("price"), 100}});
    // The largest table by far: 600 maps of three values each, so it weighs most in both the walk
    // and the apply.
    for (int i = 0; i < 600; ++i)
        presents.insert(QString::number(i), QVariantMap{{QStringLiteral("price"), i},
                                                        {QStringLiteral("type"), 1},
                                                        {QStringLiteral("sale"), 0.5}});
    for (int i = 0; i < 50; ++i)
        sets.insert(QString::number(i),
                    QVariantMap{{QStringLiteral("enabled"), true},
                                {QStringLiteral("priority"), i},
                                {QStringLiteral("fullPrice"), 900},
                                {QStringLiteral("gifts"), QVariantList{1, 2, 3}},
                                {QStringLiteral("bonus"), 10},
                                {QStringLiteral("endDate"), 1.8e12}});
    const QVariantMap settings{{QStringLiteral("expToLvl"), levels},
                               {QStringLiteral("vipCost"), 7300},
                               {QStringLiteral("sellPresentCoof"), 0.5},
                               {QStringLiteral("sellForMoneyGiftCoof"), 0.3},
                               {QStringLiteral("usersBun"), bans},
                               {QStringLiteral("unBunMinnetCost"), 50},
                               {QStringLiteral("mainInRoomCoof"), 0.7},
                               {QStringLiteral("chargeVoteMultiplier"), 3},
                               {QStringLiteral("moneyForPrivateMsg"), 10},
                               {QStringLiteral("vipSupportCost"), 10000},
                               {QStringLiteral("energyCosts"), energy},
                               {QStringLiteral("effectsCost"), effects},
                               {QStringLiteral("stickersPacks"), stickers},
                               {QStringLiteral("presentsInfo"), presents},
                               {QStringLiteral("vidW"), 640},
                               {QStringLiteral("vidH"), 480},
                               {QStringLiteral("specialOffer"), true},
                               {QStringLiteral("coinsMultiplier"), 2}};
    // Three top-level keys: the settings built above, the prices and the gift sets, which lie
    // beside the settings and not inside them.
    return {{QStringLiteral("settings"), settings},
            {QStringLiteral("prices"),
             QVariantMap{{QStringLiteral("and"), QVariantList{1, 2, 3, 4, 5, 6}}}},
            {QStringLiteral("giftSets"), sets}};
}

// Baseline: one walk over every value of the same data.
void walk(const QVariant& v, long long& n)
{
    // Containers count as well as what they hold, so a map of two numbers adds 3. The caller sets
    // n to zero first.
    ++n;
    if (v.typeId() == QMetaType::QVariantMap) {
        // toMap returns an implicitly shared copy and the const iterators do not detach it, so the
        // walk does not duplicate the tables it visits.
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            walk(it.value(), n);
    } else if (v.typeId() == QMetaType::QVariantList) {
        for (const QVariant& e : v.toList())
            walk(e, n);
    }
}

void applyBasicData(benchmark::State& state)
{
    // Built once, outside the ops, so neither side's time or allocations include making the input.
    const QVariantMap data = fullBasicData();
    const QVariant walked = data;
    // Destinations that keep what they get, as the real ones do.
    QVariantMap kept;
    // Ends the four connections when this function returns. It is declared after kept, so it is
    // destroyed first and no handler can write to a dead map. Without it, handlers would pile up
    // if the function is called again, as the library may do.
    QObject context;
    const BasicDataNotifier* n = MySO::notifier();
    QObject::connect(n, &BasicDataNotifier::energyCostsArrived, &context,
                     [&](const QVariantMap& m) { kept = m; });
    QObject::connect(n, &BasicDataNotifier::effectsCostArrived, &context,
                     [&](const QVariantMap& m) { kept = m; });
    QObject::connect(n, &BasicDataNotifier::presentsDataArrived, &context,
                     [&](const QVariantMap& m) { kept = m; });
    // This signal carries an optional; an absent value is stored as an empty map.
    QObject::connect(
        n, &BasicDataNotifier::giftSetsArrived, &context,
        [&](const std::optional<QVariantMap>& m) { kept = m.value_or(QVariantMap()); });
    Allocs walkAllocs, applyAllocs;
    zb::bench::paired(state, zb::bench::Side{"a walk over every value", walkAllocs.counting([&] {
                                                 long long n = 0;
                                                 walk(walked, n);
                                                 benchmark::DoNotOptimize(n);
                                             })},
                      zb::bench::Side{"MySO::applyBasicData", applyAllocs.counting([&] {
                                          // Empties the level table before each apply, so no op
                                          // starts from the table its predecessor set. The call is
                                          // inside the counted op, so its cost belongs to the
                                          // measured side.
                                          User::setExpToLvl({});
                                          benchmark::DoNotOptimize(MySO::applyBasicData(data));
                                      })});
    setAllocCounters(state, walkAllocs, applyAllocs);
}
ZB_PAIRED(applyBasicData)->Name("basicData/apply");

// --- "online": 10,000 users in 1,000 rooms, over a pool of 15,000 records ---

QVariantMap onlineFeed()
{
    QVariantMap rooms;
    for (int r = 0; r < 1000; ++r) {
        // The list opens with the number 10, followed by ten ids, eleven elements in all; readers
        // of the feed must skip the first.
        QVariantList list{10};
        // Room r takes ids r * 10 to r * 10 + 9, so room 3 holds 30 to 39. No id is in two rooms,
        // and all 1,000 rooms together cover 0 to 9,999.
        for (int k = 0; k < 10; ++k)
            list.append(userId(r * 10 + k));
        rooms.insert(QStringLiteral("room%1").arg(r), list);
    }
    return rooms;
}

void fillPool(int count)
{
    // Starts from an empty pool, so records left by an earlier run do not add to the count.
    PoolUsers::reset();
    for (int i = 0; i < count; ++i)
        PoolUsers::addUser(User::make(userId(i)));
}

// Each op is a full update and an empty one, so every op really flips the flags. Baseline: the
// set of ids built straight from the same feed (and an empty set).
void onlineSync(benchmark::State& state)
{
    // The feed names ids 0 to 9,999 only, so the last 5,000 records of the pool are in no room.
    fillPool(15000);
    const QVariantMap feed = onlineFeed();
    Allocs setAllocs, syncAllocs;
    zb::bench::paired(
        state, zb::bench::Side{"a set of ids from the feed", setAllocs.counting([&] {
                                   // Mirrors the two updates of the other side: the full feed,
                                   // then nothing. The set is made anew each time, so its growth
                                   // is counted in every op.
                                   for (const bool full : {true, false}) {
                                       QSet<QString> ids;
                                       if (full) {
                                           for (auto it = feed.cbegin(); it != feed.cend(); ++it) {
                                               const QVariantList list = it.value().toList();
                                               // Starts at 1 to pass over the leading number, which
                                               // is not an id.
                                               for (qsizetype i = 1; i < list.size(); ++i)
                                                   ids.insert(list.at(i).toString());
                                           }
                                       }
                                       benchmark::DoNotOptimize(ids.size());
                                   }
                               })},
        zb::bench::Side{"Online::newUpdateOnlineUsers", syncAllocs.counting([&] {
                            Online::newUpdateOnlineUsers(feed, 1.7e12, 10000, {});
                            Online::newUpdateOnlineUsers(QVariantMap(), 1.7e12, 10000, {});
                        })});
    setAllocCounters(state, setAllocs, syncAllocs);
    // The pool is static state; the next benchmark would otherwise start with these 15,000
    // records.
    PoolUsers::reset();
}
ZB_PAIRED(onlineSync)->Name("online/10k users in 1k rooms, then none");

// --- a loadUsers batch of 500 ids and its reply ---

class ImmediateTransport final : public ProfileTransport {
public:
    bool isConnected() const override { return true; }
    // Answers from the profiles map before returning, on the caller's stack, so no network wait or
    // event loop enters the timing. The reply is built inside the call, so its cost falls on the
    // loading side.
    void loadUsers(const QStringList& ids,
                   std::function<void(std::optional<QVariantMap>)> done) override
    {
        QVariantMap reply;
        // An id without a profile still gets a key, with an invalid QVariant as its value, so the
        // reply has an entry for every id asked for.
        for (const QString& id : ids)
            reply.insert(id, profiles.value(id));
        // Passes a map every time; the empty optional that the signature allows does not occur
        // here.
        done(reply);
    }
    QVariantMap profiles;
};

// The record depends on i alone, so repeated runs load equal data: i = 7 gives fid "7", name "User
// 7", experience 70 and sex false.
QVariantMap profileOf(int i)
{
    return {{QStringLiteral("fid"), QString::number(i)},
            {QStringLiteral("name"), QStringLiteral("User %1").arg(i)},
            {QStringLiteral("experience"), i * 10},
            {QStringLiteral("lang"), QStringLiteral("ru")},
            {QStringLiteral("country"), QStringLiteral("ru")},
            {QStringLiteral("sex"), i % 2 == 0},
            {QStringLiteral("birthday"), 6.3e11},
            {QStringLiteral("photo"), QStringLiteral("https://img.example/u%1_640_480.jpg").arg(i)},
            {QStringLiteral("vip"), 0},
            {QStringLiteral("storage"),
             QVariantMap{{QStringLiteral("claimRating"), 5},
                         {QStringLiteral("showcase"), QVariantList{3, 1, 2, 3}}}}};
}

// Baseline: 500 records made and named directly, without the server objects.
void loadUsersBatch(benchmark::State& state)
{
    ImmediateTransport transport;
    QStringList ids;
    for (int i = 0; i < 500; ++i) {
        ids.append(userId(i));
        // Filled with the same ids as the request, so each of the 500 lookups finds a full
        // profile.
        transport.profiles.insert(userId(i), profileOf(i));
    }
    // Hands over the address of a local, so nothing may be loaded through this transport once the
    // function has returned.
    UserLoader::setTransport(&transport);
    Allocs makeAllocs, loadAllocs;
    // The pool reset of the second side is passed beside the op and not wrapped by counting, so
    // its allocations stay out of loadAllocs.
    zb::bench::paired(
        state, zb::bench::Side{"500 records made directly", makeAllocs.counting([&] {
                                   QHash<QString, UserPtr> made;
                                   for (int i = 0; i < 500; ++i) {
                                       // Each record gets just an id and a name and is held by
                                       // this hash alone, so all 500 can be freed when the op
                                       // ends.
                                       UserPtr u = User::make(userId(i));
                                       u->setName(QStringLiteral("User %1").arg(i));
                                       made.insert(u->iid(), u);
                                   }
                                   benchmark::DoNotOptimize(made.size());
                               })},
        zb::bench::Side{"UserLoader::loadUsers and sendBatch", loadAllocs.counting([&] {
                            // The callback holds a reference to this local, so it must not run
                            // after the op ends; the transport's immediate answer allows for that.
                            int got = 0;
                            UserLoader::loadUsers(
                                ids, [&](const UserLoader::UsersMap& m) { got = int(m.size()); });
                            // Called in the op itself, so the request does not depend on an event
                            // loop, which main does not run.
                            UserLoader::sendBatch();
                            benchmark::DoNotOptimize(got);
                        }),
                        [] { PoolUsers::reset(); }});
    setAllocCounters(state, makeAllocs, loadAllocs);
    // Clears the loader while the transport still exists, then the pool, so neither carries over
    // into a later run.
    UserLoader::reset();
    PoolUsers::reset();
}
ZB_PAIRED(loadUsersBatch)->Name("loadUsers/batch of 500");

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Set before the benchmarks start, so code that reads the variable during them gets the
    // temporary directory. QTemporaryDir removes it when main returns; encodeName gives the path
    // in the file system's encoding.
    qputenv("ZEMBRIO_DATA_DIR", QFile::encodeName(dir.path()));
    return zb::bench::run(argc, argv);
}
