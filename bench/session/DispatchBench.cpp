// One server call from the bytes of its message body to the handler's return: the main
// connection's tickGame over a realistic buff list, and the chat object's like. Each is timed
// alternately with decoding the same bytes alone, with heap allocations per op.
#include "CountingMalloc.h"
#include "Paired.h"
#include "module/channels/ChatSO.h"
#include "module/core/ModuleState.h"
#include "module/game/Buffs.h"
#include "module/game/Cards.h"
#include "module/game/EnergyCosts.h"
#include "module/session/FMSResponse.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/Server.h"
#include "module/users/User.h"
#include "platform/rtmp/Messages.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

using namespace lumo;

// The fixed server time of the fixture, on the same millisecond scale as kDay. The buffs begin at
// most 3000 before it, far inside a card's day.
constexpr double kNow = 1.8e12;
constexpr double kDay = 86400000.0;

// The number in hexadecimal, padded with zeros to 32 characters: userId(1000) ends in "3e8".
QString userId(int i)
{
    return QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('0'));
}

// Adds up the allocations of one side of a pair. The tries that size the batches run through the
// same wrapper, so they count in both totals and the mean covers them as well.
struct Allocs {
    long long count = 0;
    long long ops = 0;
    double perOp() const { return ops ? double(count) / double(ops) : 0; }
    // Wraps an op so that the growth of the process-wide counter across the call is added here.
    // The wrapper keeps a pointer to this object, which must outlive it, and allocations by other
    // threads during the call would be counted too. It returns nothing, so paired() times it by
    // the clock.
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

void setAllocCounters(benchmark::State& state, const Allocs& baseline, const Allocs& measured)
{
    state.counters["allocs_baseline"] = baseline.perOp();
    state.counters["allocs_measured"] = measured.perOp();
}

// One default-constructed set of limits, shared by the decoders, so that building it is not part
// of an op.
const zb::amf::Limits& limits()
{
    static const zb::amf::Limits l;
    return l;
}

// A catalogue of 60 cards that last a day, some with energy, and 500 users in a room
// carrying three buffs each; the signed-in user carries four.
void fillGame()
{
    QVariantMap cards;
    for (int c = 1; c <= 60; ++c) {
        QVariantMap card{{QStringLiteral("duration"), kDay},
                         {QStringLiteral("price"), 100},
                         {QStringLiteral("actions"), QVariantList{c}}};
        // Every fifth card has energy: card 5 takes -10 and card 10 gives 10, which makes six of
        // each sign among the 60.
        if (c % 5 == 0)
            card.insert(QStringLiteral("energy"), c % 10 == 0 ? 10 : -10);
        cards.insert(QString::number(c), card);
    }
    Cards::importCards(cards);
    QVariantMap buffs;
    // The offsets 0, 7 and 13 give each user three different cards, wrapping past 60: user 59 has
    // cards 60, 7 and 13.
    for (int u = 0; u < 500; ++u)
        buffs.insert(userId(u), QVariantMap{{QString::number(1 + u % 60), kNow - 1000},
                                            {QString::number(1 + (u + 7) % 60), kNow - 2000},
                                            {QString::number(1 + (u + 13) % 60), kNow - 3000}});
    // Lies outside the 0 to 499 of the room, so this is the 501st entry, the number tickGame
    // checks at its end. Of its four cards, 5 and 10 carry energy.
    const QString me = userId(1000);
    buffs.insert(me, QVariantMap{{QStringLiteral("5"), kNow},
                                 {QStringLiteral("10"), kNow},
                                 {QStringLiteral("22"), kNow},
                                 {QStringLiteral("41"), kNow}});
    Buffs::setLists(buffs, QVariantMap{{QStringLiteral("17"), kNow}});
    Server::setTime(kNow);
    EnergyCosts::RECOVERY = 5;
    const UserPtr user = User::make(me);
    user->setLvl(10);
    PoolUsers::addUser(user);
    My::setInfo(user);
    My::setEnergy(200);
}

// Encodes a command once, ahead of the timing. A failure aborts the program, since there would be
// no bytes to measure.
QByteArray commandBytes(const QString& name, const zb::rtmp::Args& args)
{
    zb::rtmp::Command command;
    command.name = name;
    command.args = args;
    QByteArray out;
    if (!zb::rtmp::encodeCommand(command, zb::rtmp::Encoding::Amf3, out))
        std::abort();
    return out;
}

void tickGame(benchmark::State& state)
{
    fillGame();
    // Must live as long as the pair runs, because the client object used by both sides is obtained
    // from it.
    FMSResponse response;
    const QByteArray bytes = commandBytes(QStringLiteral("tickGame"), {});
    const zb::rtmp::ClientObject* client = response.client();
    Allocs decodeAllocs, dispatchAllocs;
    zb::bench::paired(
        state, zb::bench::Side{"decode the command", decodeAllocs.counting([&] {
                                   auto command = zb::rtmp::decodeCommand(bytes, true, limits());
                                   // The baseline looks the method up as well, so what the
                                   // measured side adds is the handler call itself.
                                   benchmark::DoNotOptimize(client->find(command->name));
                               })},
        zb::bench::Side{"decode and dispatch tickGame", dispatchAllocs.counting([&] {
                            auto command = zb::rtmp::decodeCommand(bytes, true, limits());
                            const zb::rtmp::ClientObject::Method* method =
                                client->find(command->name);
                            benchmark::DoNotOptimize((*method)(command->args));
                        })});
    setAllocCounters(state, decodeAllocs, dispatchAllocs);
    // 500 room users and the signed-in one. A smaller list means that ticks dropped expired buffs,
    // and later ops then had less to do than the first.
    if (Buffs::list().size() != 501)
        state.SkipWithError("the buffs were pruned: the figure is not of the steady state");
    state.counters["buffed_users"] = double(Buffs::list().size());
}
ZB_PAIRED(tickGame)->Name("dispatch/tickGame");

// The chat object's like, as a shared-object message with one send event.
void like(benchmark::State& state)
{
    fillGame();
    const QString from = userId(1), to = userId(2);
    for (const QString& id : {from, to}) {
        const UserPtr u = User::make(id);
        // The same two users serve the whole run, so the supply of likes is made large enough,
        // 1073741824, not to run out between batches.
        u->setLikesLeft(1 << 30);
        PoolUsers::addUser(u);
    }
    zb::rtmp::SoMessage message;
    message.name = QStringLiteral("room-1");
    message.version = 7;
    zb::rtmp::SoEvent send;
    send.type = zb::rtmp::SoEventType::SendMessage;
    send.key = QStringLiteral("like");
    send.args = {zb::amf::Value(from), zb::amf::Value(to)};
    message.events.push_back(send);
    QByteArray bytes;
    if (!zb::rtmp::encodeSoMessage(message, zb::rtmp::Encoding::Amf3, bytes)) {
        state.SkipWithError("no encoding");
        return;
    }
    // The chat object's client method, as the shared object finds it.
    zb::rtmp::ClientObject client;
    // ChatSO::like returns nothing while a client method must return a value, so the wrapper
    // answers with undefined.
    client.add(QStringLiteral("like"), [](const zb::rtmp::Args& a) {
        ChatSO::like(a);
        return zb::amf::Value::undefined();
    });
    Allocs decodeAllocs, dispatchAllocs;
    zb::bench::paired(
        state,
        zb::bench::Side{"decode the message", decodeAllocs.counting([&] {
                            auto decoded = zb::rtmp::decodeSoMessage(bytes, true, limits());
                            benchmark::DoNotOptimize(client.find(decoded->events.front().key));
                        })},
        zb::bench::Side{"decode and dispatch like", dispatchAllocs.counting([&] {
                            // The message is decoded afresh in each op, as in the baseline.
                            // `event` refers into `decoded`, which therefore has to stay alive
                            // until the handler returns.
                            auto decoded = zb::rtmp::decodeSoMessage(bytes, true, limits());
                            const zb::rtmp::SoEvent& event = decoded->events.front();
                            const zb::rtmp::ClientObject::Method* method = client.find(event.key);
                            benchmark::DoNotOptimize((*method)(event.args));
                        })});
    setAllocCounters(state, decodeAllocs, dispatchAllocs);
}
ZB_PAIRED(like)->Name("dispatch/chat like");

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir data;
    // Set before the first reset, so that module code reading the variable finds the temporary
    // directory. `data` removes that directory when main() returns, after the last reset.
    qputenv("ZEMBRIO_DATA_DIR", data.path().toUtf8());
    resetModuleState();
    const int status = zb::bench::run(argc, argv);
    resetModuleState();
    return status;
}
