// The store's write path and the per-frame deferred-call pass, each timed alternately with a
// baseline.
#include "Paired.h"
#include "module/utils/FunctionUtils.h"
#include "platform/store/Store.h"

#include <map>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

using namespace lumo;

namespace {

QTemporaryDir& dataDir()
{
    static QTemporaryDir dir;
    return dir;
}

// The store's write against the same bytes written to a file and synced, with no encoding
// and no rename.
void storeWrite(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(dataDir().path() + QStringLiteral("/raw"));
    const QByteArray bytes =
        zb::store::codec::encode(QStringLiteral("bench"), {{QStringLiteral("counter"), 1}});
    auto store = zb::store::Store::open(QStringLiteral("bench"));
    int i = 0;
    zb::bench::paired(state,
                      zb::bench::Side{"raw write and fsync",
                                      [&] {
                                          const int fd = ::open(path.constData(),
                                                                O_WRONLY | O_CREAT | O_TRUNC, 0600);
                                          benchmark::DoNotOptimize(
                                              ::write(fd, bytes.constData(), size_t(bytes.size())));
                                          ::fsync(fd);
                                          ::close(fd);
                                      }},
                      zb::bench::Side{"Store::setValue", [&] {
                                          benchmark::DoNotOptimize(
                                              store->setValue(QStringLiteral("counter"), ++i));
                                      }});
}
ZB_PAIRED(storeWrite)->Name("store/setValue");

// Reading through a handle that must check the file for changes made by the other copy.
void BM_StoreReadValue(benchmark::State& state)
{
    auto store = zb::store::Store::open(QStringLiteral("bench"));
    store->setValue(QStringLiteral("counter"), 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(store->value(QStringLiteral("counter")));
}
BENCHMARK(BM_StoreReadValue)->Unit(benchmark::kNanosecond);

[[gnu::noinline]] void emptyFrameWork()
{
    benchmark::ClobberMemory();
}

// The per-frame pass with nothing pending, against a call that does nothing.
void updateNothingPending(benchmark::State& state)
{
    FunctionUtils::reset();
    zb::bench::paired(state, zb::bench::Side{"an empty call", [] { emptyFrameWork(); }},
                      zb::bench::Side{"FunctionUtils::update", [] { FunctionUtils::update(); }});
}
ZB_PAIRED(updateNothingPending)->Name("update/nothing pending");

struct Target {
    void run() { ++runs; }
    long runs = 0;
};

// 1000 calls pending and not yet due: the pass looks at each and keeps it. Baseline: walking a
// map of 1000 due times.
void update1000PendingNotDue(benchmark::State& state)
{
    std::map<int, qint64> due;
    for (int i = 0; i < 1000; ++i)
        due[i] = 1000000000;
    FunctionUtils::reset();
    std::vector<Target> targets(1000);
    for (Target& t : targets)
        FunctionUtils::callLater(&t, &Target::run, 1000000000);
    zb::bench::paired(state,
                      zb::bench::Side{"a walk over a map of 1000 due times",
                                      [&] {
                                          int kept = 0;
                                          for (const auto& [k, d] : due)
                                              kept += d >= 0;
                                          benchmark::DoNotOptimize(kept);
                                      }},
                      zb::bench::Side{"FunctionUtils::update", [] { FunctionUtils::update(); }});
    FunctionUtils::reset();
}
ZB_PAIRED(update1000PendingNotDue)->Name("update/1000 pending not due");

// 1000 calls that are due: queueing them and the pass that runs them all.
void BM_Update1000DueCalls(benchmark::State& state)
{
    FunctionUtils::reset();
    std::vector<Target> targets(1000);
    for (auto _ : state) {
        for (Target& t : targets)
            FunctionUtils::callLater(&t, &Target::run, -1);
        FunctionUtils::update();
    }
    benchmark::DoNotOptimize(targets.front().runs);
}
BENCHMARK(BM_Update1000DueCalls)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qputenv("ZEMBRIO_DATA_DIR", QFile::encodeName(dataDir().path()));
    return zb::bench::run(argc, argv);
}
