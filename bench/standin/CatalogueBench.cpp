// The stand-in checks every command the client sends on the main connection against the
// catalogue. One op is one command, the 48 in turn with well-typed arguments made from the
// catalogue, timed alternately with the name lookup alone; and one malformed command, whose
// fault text is made.
#include "Catalogue.h"
#include "Paired.h"

#include <vector>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

using zb::standin::Catalogue;

// A command name with ready-made arguments, so that the ops do not spend time building them.
struct Sent {
    QString name;
    zb::rtmp::Args args;
};

std::vector<Sent> everyCommand()
{
    std::vector<Sent> sent;
    for (const auto& c : Catalogue::builtIn().commands())
        sent.push_back({c.name, Catalogue::builtIn().sampleArgs(c, true)});
    return sent;
}

void checkEachCommand(benchmark::State& state)
{
    const Catalogue& catalogue = Catalogue::builtIn();
    // A catalogue that did not load has no usable commands to take turns with, so its own error
    // text ends the bench first.
    if (!catalogue.error().isEmpty()) {
        state.SkipWithError(qPrintable(catalogue.error()));
        return;
    }
    const std::vector<Sent> sent = everyCommand();
    // Each side has its own index, because their batches differ in size; both go round the same
    // list. With 48 commands, a count of 50 picks index 2.
    size_t i = 0;
    size_t j = 0;
    bool allFit = true;
    zb::bench::paired(state,
                      zb::bench::Side{"the name lookup",
                                      [&] {
                                          const Sent& s = sent[i++ % sent.size()];
                                          benchmark::DoNotOptimize(catalogue.command(s.name));
                                      }},
                      zb::bench::Side{"the catalogue check", [&] {
                                          const Sent& s = sent[j++ % sent.size()];
                                          const QString fault =
                                              catalogue.checkCommand(s.name, s.args);
                                          // Collects the verdict over the whole run, sizing tries
                                          // included. One fault is enough to fail it below, as
                                          // making a fault text is not the work meant to be timed
                                          // here.
                                          allFit &= fault.isEmpty();
                                          benchmark::DoNotOptimize(fault);
                                      }});
    if (!allFit)
        state.SkipWithError("a sample did not fit the catalogue");
    state.counters["commands"] = double(sent.size());
}
ZB_PAIRED(checkEachCommand)->Name("standin/catalogue check per command");

void checkMalformedCommand(benchmark::State& state)
{
    const Catalogue& catalogue = Catalogue::builtIn();
    const auto* ban = catalogue.command(QStringLiteral("usersBun"));
    if (!ban) {
        state.SkipWithError("no usersBun");
        return;
    }
    const zb::rtmp::Args good = catalogue.sampleArgs(*ban, true);
    zb::rtmp::Args bad = catalogue.sampleArgs(*ban, true); // its own containers
    // The third argument must be an object. The fraction replaces a well-typed experience there
    // and leaves the other arguments as sampled, so the two sides differ in this one value. A copy
    // of `good` could share that object, and the insert would then spoil the baseline too.
    bad[2].asObject()->insert(QStringLiteral("experience"), zb::amf::Value(1.5));
    zb::bench::paired(
        state,
        zb::bench::Side{"a well-typed usersBun",
                        [&] { benchmark::DoNotOptimize(catalogue.checkCommand(ban->name, good)); }},
        zb::bench::Side{"one with a fractional experience",
                        [&] { benchmark::DoNotOptimize(catalogue.checkCommand(ban->name, bad)); }});
}
ZB_PAIRED(checkMalformedCommand)->Name("standin/catalogue fault of a malformed command");

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return zb::bench::run(argc, argv);
}
