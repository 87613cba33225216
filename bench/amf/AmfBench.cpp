// AMF0 decode/encode of a connect command and a chat line against librtmp on the same bytes,
// and AMF3 decode/encode of a 1000-user graph.
#include "platform/amf/Amf0.h"
#include "platform/amf/Amf3.h"

#include <benchmark/benchmark.h>
#include <librtmp/amf.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

using namespace zb::amf;

namespace {
QString s(const char* utf8) { return QString::fromUtf8(utf8); }

QByteArray connectCommand()
{
    QByteArray out;
    Amf0Encoder e(out);
    e.writeString(u"connect");
    e.writeNumber(1);
    (void)e.write(Value::object({{s("app"), "lumo/nolt"},
                                 {s("flashVer"), "LNX 11,2,202,235"},
                                 {s("swfUrl"), "app:/lumo.swf"},
                                 {s("tcUrl"), "rtmp://127.0.0.1:1935/lumo/nolt"},
                                 {s("fpad"), false},
                                 {s("capabilities"), 239.0},
                                 {s("audioCodecs"), 3575.0},
                                 {s("videoCodecs"), 252.0},
                                 {s("videoFunction"), 1.0},
                                 {s("objectEncoding"), 0.0}}));
    (void)e.write(Value::object({{s("langGroup"), "en"},
                                 {s("session"), "3f9c2a7e5b1d4c6a8e0f2b4d6a8c0e1f"},
                                 {s("gen"), 49.0},
                                 {s("bandwidth"), 2048.0},
                                 {s("launcPlatform"), "and"}}));
    return out;
}

QByteArray chatLine()
{
    QByteArray out;
    Amf0Encoder e(out);
    e.writeString(u"message");
    e.writeNumber(0);
    e.writeNull();
    (void)e.write(Value::object(
        {{s("toRoom"), "r-100234"},
         {s("lastMsg"), Value::object({{s("private"), true},
                                       {s("postId"), "p-88123"},
                                       {s("card"), 7.0},
                                       {s("text"), s("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, how are you today?")},
                                       {s("from"), "u-77001"},
                                       {s("to"), "u-77002"}})}}));
    return out;
}

const QByteArray& sample(int which)
{
    static const QByteArray connect = connectCommand();
    static const QByteArray chat = chatLine();
    return which == 0 ? connect : chat;
}

void oursDecode(benchmark::State& state)
{
    const QByteArray& bytes = sample(int(state.range(0)));
    for (auto _ : state) {
        Amf0Decoder d(bytes);
        auto values = d.readAll();
        benchmark::DoNotOptimize(values);
        if (!values.ok())
            state.SkipWithError("decode failed");
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void librtmpDecode(benchmark::State& state)
{
    const QByteArray& bytes = sample(int(state.range(0)));
    for (auto _ : state) {
        AMFObject obj;
        const int n = AMF_Decode(&obj, bytes.constData(), int(bytes.size()), 0);
        benchmark::DoNotOptimize(obj);
        if (n != bytes.size())
            state.SkipWithError("librtmp decode failed");
        AMF_Reset(&obj);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void oursEncode(benchmark::State& state)
{
    const QByteArray& bytes = sample(int(state.range(0)));
    Amf0Decoder d(bytes);
    const std::vector<Value> values = d.readAll().value();
    QByteArray out;
    out.reserve(bytes.size() * 2);
    for (auto _ : state) {
        out.resize(0);  // a reused send buffer, like librtmp's caller-provided one
        Amf0Encoder e(out);
        for (const Value& v : values)
            (void)e.write(v);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != bytes)
        state.SkipWithError("our encoding differs from the sample");
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

void librtmpEncode(benchmark::State& state)
{
    const QByteArray& bytes = sample(int(state.range(0)));
    AMFObject obj;
    AMF_Decode(&obj, bytes.constData(), int(bytes.size()), 0);
    std::vector<char> buffer(size_t(bytes.size()) * 2);
    char* end = buffer.data();
    for (auto _ : state) {
        end = buffer.data();
        for (int i = 0; i < obj.o_num && end; ++i)
            end = AMFProp_Encode(&obj.o_props[i], end, buffer.data() + buffer.size());
        benchmark::DoNotOptimize(end);
    }
    if (!end || QByteArray(buffer.data(), end - buffer.data()) != bytes)
        state.SkipWithError("librtmp encoding differs from the sample");
    AMF_Reset(&obj);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

Value users()
{
    std::vector<Value> items;
    items.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        auto o = std::make_shared<Object>(s("User"));
        o->properties = {{s("id"), QString::number(100000 + i)},
                         {s("nick"), QStringLiteral("user_%1").arg(i)},
                         {s("level"), i % 60},
                         {s("coins"), i * 12.25},
                         {s("vip"), i % 7 == 0},
                         {s("lang"), i % 3 ? "en" : "ru"},
                         {s("age"), 18 + i % 40},
                         {s("city"), QStringLiteral("City %1").arg(i % 25)},
                         {s("online"), i % 2 == 0},
                         {s("avatar"), QStringLiteral("https://127.0.0.1/a/%1.jpg").arg(i)}};
        o->sealedCount = 8;  // two of the ten as dynamic members
        items.push_back(Value(std::shared_ptr<Node>(std::move(o))));
    }
    return Value::array(std::move(items));
}

const Value& userGraph()
{
    static const Value v = users();
    return v;
}

const QByteArray& userBytes()
{
    static const QByteArray bytes = [] {
        QByteArray out;
        Amf3Encoder e(out);
        (void)e.write(userGraph());
        return out;
    }();
    return bytes;
}

void amf3DecodeUsers(benchmark::State& state)
{
    const QByteArray& bytes = userBytes();
    for (auto _ : state) {
        Amf3Decoder d(bytes);
        auto v = d.read();
        benchmark::DoNotOptimize(v);
        if (!v.ok())
            state.SkipWithError("decode failed");
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.counters["bytes"] = double(bytes.size());
}

void amf3EncodeUsers(benchmark::State& state)
{
    const Value& v = userGraph();
    QByteArray out;
    out.reserve(userBytes().size());
    for (auto _ : state) {
        out.resize(0);
        Amf3Encoder e(out);
        (void)e.write(v);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != userBytes())
        state.SkipWithError("encoding not stable");
    state.SetBytesProcessed(state.iterations() * out.size());
}

// The same graph through AMF0, as a named baseline for the AMF3 figures.
void amf0DecodeUsers(benchmark::State& state)
{
    static const QByteArray bytes = [] {
        QByteArray out;
        Amf0Encoder e(out);
        (void)e.write(userGraph());
        return out;
    }();
    for (auto _ : state) {
        Amf0Decoder d(bytes);
        auto v = d.read();
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

BENCHMARK(oursDecode)->Name("amf0/decode/ours")->Arg(0)->Arg(1);
BENCHMARK(librtmpDecode)->Name("amf0/decode/librtmp")->Arg(0)->Arg(1);
BENCHMARK(oursEncode)->Name("amf0/encode/ours")->Arg(0)->Arg(1);
BENCHMARK(librtmpEncode)->Name("amf0/encode/librtmp")->Arg(0)->Arg(1);
BENCHMARK(amf3DecodeUsers)->Name("amf3/decode/users1000");
BENCHMARK(amf3EncodeUsers)->Name("amf3/encode/users1000");
BENCHMARK(amf0DecodeUsers)->Name("amf0/decode/users1000");

// Prints our speed relative to librtmp's for every pair measured in this run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
                m_ns[r.benchmark_name()] = r.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const char* samples[] = {"connect command", "chat line"};
        double logSum = 0;
        int pairs = 0;
        struct Pair {
            const char* op;
            const char* ours;
            const char* how;
        };
        // What each side produces, so the ratios are read for what they are.
        std::printf("decode: ours builds an owning Value tree (QString texts, shared containers, the "
                    "reference table); librtmp fills AMFObject property arrays whose texts point into the "
                    "input\n"
                    "encode: ours writes from that Value tree into a reused QByteArray; librtmp writes its "
                    "AMFObject into a reused char buffer; both are checked to give the sample's bytes\n");
        for (const Pair& p : {Pair{"decode", "ours", "to values"}, Pair{"encode", "ours", "from values"}}) {
            for (int arg = 0; arg < 2; ++arg) {
                const std::string ours = std::string("amf0/") + p.op + "/" + p.ours + "/" + std::to_string(arg);
                const std::string theirs = std::string("amf0/") + p.op + "/librtmp/" + std::to_string(arg);
                if (!m_ns.count(ours) || !m_ns.count(theirs))
                    continue;
                const double ratio = m_ns[theirs] / m_ns[ours];
                std::printf("amf0 vs librtmp: %.2f\u00d7 (%s, %s, %s)\n", ratio, p.op, samples[arg], p.how);
                logSum += std::log(ratio);
                ++pairs;
            }
        }
        if (pairs > 0)
            std::printf("amf0 vs librtmp: %.2f\u00d7 (geometric mean of %d)\n", std::exp(logSum / pairs), pairs);
        const std::string a3 = "amf3/decode/users1000", a0 = "amf0/decode/users1000";
        if (m_ns.count(a3) && m_ns.count(a0))
            std::printf("amf3 vs amf0 decode of 1000 users: %.2f\u00d7\n", m_ns[a0] / m_ns[a3]);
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
