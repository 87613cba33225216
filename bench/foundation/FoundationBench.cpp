// The store's write path and the per-frame deferred-call pass, each against a baseline
// measured in the same run.
#include "module/utils/FunctionUtils.h"
#include "platform/store/Store.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <string>
#include <unistd.h>

using namespace lumo;

namespace {

QTemporaryDir& dataDir()
{
    static QTemporaryDir dir;
    return dir;
}

// Baseline: the same bytes written to a file and synced, with no encoding and no rename.
void BM_RawWriteAndFsync(benchmark::State& state)
{
    const QByteArray path = QFile::encodeName(dataDir().path() + QStringLiteral("/raw"));
    const QByteArray bytes = zb::store::codec::encode(QStringLiteral("bench"), {{QStringLiteral("counter"), 1}});
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        benchmark::DoNotOptimize(::write(fd, bytes.constData(), size_t(bytes.size())));
        ::fsync(fd);
        ::close(fd);
    }
}
BENCHMARK(BM_RawWriteAndFsync)->Unit(benchmark::kMicrosecond);

void BM_StoreSetSmallValue(benchmark::State& state)
{
    auto store = zb::store::Store::open(QStringLiteral("bench"));
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(store->setValue(QStringLiteral("counter"), ++i));
}
BENCHMARK(BM_StoreSetSmallValue)->Unit(benchmark::kMicrosecond);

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

// Baseline: a call that does nothing.
void BM_EmptyCall(benchmark::State& state)
{
    for (auto _ : state)
        emptyFrameWork();
}
BENCHMARK(BM_EmptyCall);

void BM_UpdateNothingPending(benchmark::State& state)
{
    FunctionUtils::reset();
    for (auto _ : state)
        FunctionUtils::update();
}
BENCHMARK(BM_UpdateNothingPending);

// Baseline for the pass over pending calls: walking a map of 1000 due times.
void BM_MapWalk1000(benchmark::State& state)
{
    std::map<int, qint64> due;
    for (int i = 0; i < 1000; ++i)
        due[i] = 1000000000;
    for (auto _ : state) {
        int kept = 0;
        for (const auto& [k, d] : due)
            kept += d >= 0;
        benchmark::DoNotOptimize(kept);
    }
}
BENCHMARK(BM_MapWalk1000)->Unit(benchmark::kMicrosecond);

struct Target {
    void run() { ++runs; }
    long runs = 0;
};

// 1000 calls pending and not yet due: the pass looks at each and keeps it.
void BM_Update1000PendingNotDue(benchmark::State& state)
{
    FunctionUtils::reset();
    std::vector<Target> targets(1000);
    for (Target& t : targets)
        FunctionUtils::callLater(&t, &Target::run, 1000000000);
    for (auto _ : state)
        FunctionUtils::update();
    FunctionUtils::reset();
}
BENCHMARK(BM_Update1000PendingNotDue)->Unit(benchmark::kMicrosecond);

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
    benchmark::Initialize(&argc, argv);
    zb::bench::RatioReporter reporter({{"BM_StoreSetSmallValue", "BM_RawWriteAndFsync"},
                                  {"BM_UpdateNothingPending", "BM_EmptyCall"},
                                  {"BM_Update1000PendingNotDue", "BM_MapWalk1000"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
