// String lookup per call: getBase with substitution and getPluralPhrase, each timed
// alternately with a plain hash lookup with QString::arg.
#include "Paired.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/Str.h"
#include "module/lang/StringStore.h"

#include <memory>

#include <QHash>
#include <QJsonObject>

#include <benchmark/benchmark.h>

using namespace lumo;

using lumo::LumoPreloader;
using lumo::Str;
using lumo::StringStore;
using namespace Qt::StringLiterals;

namespace {

// Every benchmark calls fillStore() first and then pairs a Str call with the same baseline from
// hashLookupArg(). The store holds an English bundle with all the keys and a Russian one with the
// even keys only, and the chain asks Russian first. The parity of a key therefore decides whether
// a lookup ends at the first bundle or goes on to the second.
constexpr int BundleKeys = 3000; // about the size of a real string file

QString filler(int i)
{
    return u"key_"_s + QString::number(i);
}

// The store is shared by the whole process and the library may call a benchmark function more than
// once, so the flag makes repeated calls return at once.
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
        // Half the keys, 1500, are left out here, so key_1234 is found in Russian and key_1235
        // only in English.
        if (i % 2 == 0)
            ru.insert(filler(i), u"Русский текст номер {0} из {1}"_s);
    }
    // The phrase holds a place for the number and names the key gifts, whose forms are separated
    // by bars. Russian needs three, as for 1, 2 and 5, where English has two.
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

// A plain hash lookup with QString::arg, the baseline of every lookup below.
auto hashLookupArg()
{
    // Shared ownership keeps the table alive after this function returns, and copying the lambda
    // doesn't copy 3000 entries.
    auto table = std::make_shared<QHash<QString, QString>>();
    for (int i = 0; i < BundleKeys; ++i)
        table->insert(filler(i), u"Some English text number %1 of %2"_s);
    return zb::bench::Side{"a hash lookup with QString::arg", [table, key = filler(1234)] {
                               // The two-argument arg() fills both places in one pass, giving
                               // "Some English text number Ann of 7".
                               QString s = table->value(key).arg(u"Ann"_s, QString::number(7));
                               benchmark::DoNotOptimize(s);
                           }};
}

void getBaseTwoParams(benchmark::State& state)
{
    fillStore();
    const QString key = filler(1234); // held by the first bundle of the chain
    zb::bench::paired(state, hashLookupArg(),
                      zb::bench::Side{"Str::getBase", [&] {
                                          // The same two values as in the baseline; here the 7 is
                                          // passed as a number, so turning it into text is part of
                                          // the call.
                                          QString s = Str::getBase(key, u"Ann"_s, 7);
                                          benchmark::DoNotOptimize(s);
                                      }});
}
ZB_PAIRED(getBaseTwoParams)->Name("getBase/two params");

void getBaseTwoParamsFallback(benchmark::State& state)
{
    fillStore();
    // An odd number, so the even-only Russian bundle misses and the cost of the second step shows
    // against the benchmark above.
    const QString key = filler(1235); // only in English, behind Russian
    zb::bench::paired(state, hashLookupArg(),
                      zb::bench::Side{"Str::getBase", [&] {
                                          QString s = Str::getBase(key, u"Ann"_s, 7);
                                          benchmark::DoNotOptimize(s);
                                      }});
}
ZB_PAIRED(getBaseTwoParamsFallback)->Name("getBase/two params, fallback");

void getPluralPhrase(benchmark::State& state)
{
    fillStore();
    // Runs on from call to call, and the remainder keeps the count within 0 to 999, so the calls
    // go through all the plural forms instead of repeating one.
    qint32 n = 0;
    zb::bench::paired(state, hashLookupArg(),
                      zb::bench::Side{"Str::getPluralPhrase", [&] {
                                          QString s =
                                              Str::getPluralPhrase(u"gifts_count_p"_s, n++ % 1000);
                                          benchmark::DoNotOptimize(s);
                                      }});
}
ZB_PAIRED(getPluralPhrase)->Name("getPluralPhrase");

} // namespace

// No application object is made, as the lookups run without an event loop; the exit code is the
// one the runner returns.
int main(int argc, char** argv)
{
    return zb::bench::run(argc, argv);
}
