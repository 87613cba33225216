// String lookup per call: getBase with substitution and getPluralPhrase, each against a
// plain hash lookup with QString::arg measured in the same run.
#include "module/lang/LumoPreloader.h"
#include "module/lang/Str.h"
#include "module/lang/StringStore.h"

#include <QHash>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

using namespace lumo;

using lumo::LumoPreloader;
using lumo::Str;
using lumo::StringStore;
using namespace Qt::StringLiterals;

namespace {

constexpr int BundleKeys = 3000; // about the size of a real string file

QString filler(int i) { return u"key_"_s + QString::number(i); }

void fillStore()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    QJsonObject en;
    QJsonObject ru;
    for (int i = 0; i < BundleKeys; ++i) {
        en.insert(filler(i), u"Some English text number {0} of {1}"_s);
        if (i % 2 == 0)
            ru.insert(filler(i), u"Русский текст номер {0} из {1}"_s);
    }
    en.insert(u"gifts_count_p"_s, u"{0} %gifts%"_s);
    en.insert(u"gifts"_s, u"gift|gifts"_s);
    ru.insert(u"gifts_count_p"_s, u"{0} %gifts%"_s);
    ru.insert(u"gifts"_s, u"подарок|подарка|подарков"_s);
    StringStore& s = StringStore::instance();
    s.addBundle(u"en"_s, StringStore::BASE, en);
    s.addBundle(u"ru"_s, StringStore::BASE, ru);
    s.setLocaleChain({u"ru"_s, u"en"_s});
    LumoPreloader::setDFLT_LANG(u"ru"_s);
}

void BM_Baseline_HashLookupArg(benchmark::State& state)
{
    QHash<QString, QString> table;
    for (int i = 0; i < BundleKeys; ++i)
        table.insert(filler(i), u"Some English text number %1 of %2"_s);
    const QString key = filler(1234);
    for (auto _ : state) {
        QString s = table.value(key).arg(u"Ann"_s, QString::number(7));
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_Baseline_HashLookupArg);

void BM_GetBase_TwoParams(benchmark::State& state)
{
    fillStore();
    const QString key = filler(1234); // held by the first bundle of the chain
    for (auto _ : state) {
        QString s = Str::getBase(key, u"Ann"_s, 7);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_GetBase_TwoParams);

void BM_GetBase_TwoParamsFallback(benchmark::State& state)
{
    fillStore();
    const QString key = filler(1235); // only in English, behind Russian
    for (auto _ : state) {
        QString s = Str::getBase(key, u"Ann"_s, 7);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_GetBase_TwoParamsFallback);

void BM_GetPluralPhrase(benchmark::State& state)
{
    fillStore();
    qint32 n = 0;
    for (auto _ : state) {
        QString s = Str::getPluralPhrase(u"gifts_count_p"_s, n++ % 1000);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_GetPluralPhrase);

// Prints each benchmark's time per call as a ratio to the baseline.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                m_ns[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto base = m_ns.find("BM_Baseline_HashLookupArg");
        if (base == m_ns.end() || base->second <= 0)
            return;
        std::printf("\nper call, against BM_Baseline_HashLookupArg (%.1f ns):\n", base->second);
        for (const auto& [name, ns] : m_ns)
            std::printf("  %-32s %9.1f ns  x%.2f\n", name.c_str(), ns, ns / base->second);
    }

private:
    std::map<std::string, double> m_ns;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
