// AMF0 decode/encode of a connect command and a chat line, timed alternately with librtmp on
// the same bytes, and AMF3 decode/encode of a 1000-user graph.
#include "Paired.h"
#include "platform/amf/Amf0.h"
#include "platform/amf/Amf3.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include <librtmp/amf.h>

using namespace zb::amf;

namespace {
// The chat text holds two-byte UTF-8 sequences written as escapes, so the conversion has to be
// fromUtf8; Latin-1 would turn each of those bytes into a character of its own.
QString s(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Writes a string, a number and two objects one after another with no container around them. Both
// decoders later read this back as a flat list of four values, and the encode benchmark has to
// reproduce it byte for byte.
QByteArray connectCommand()
{
    QByteArray out;
    Amf0Encoder e(out);
    e.writeString(u"connect");
    // In RTMP the transaction id of a connect command is 1.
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

// Again four top-level values, but the last is an object inside an object, so this sample covers
// nesting, null and text outside ASCII, which the connect command lacks.
QByteArray chatLine()
{
    QByteArray out;
    Amf0Encoder e(out);
    e.writeString(u"message");
    e.writeNumber(0);
    e.writeNull();
    (void)e.write(Value::object(
        {{s("toRoom"), "r-100234"},
         {s("lastMsg"),
          Value::object(
              {{s("private"), true},
               {s("postId"), "p-88123"},
               {s("card"), 7.0},
               {s("text"),
                s("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82, how are you today?")},
               {s("from"), "u-77001"},
               {s("to"), "u-77002"}})}}));
    return out;
}

// Index 0 gives the connect command and every other index the chat line. The reference stays valid
// until the program ends, which matters because librtmp's decoded texts point into these bytes.
const QByteArray& sample(int which)
{
    // Both samples are built on the first call, and the benchmarks call this before their measured
    // lambdas exist, so building them is not part of a measured round.
    static const QByteArray connect = connectCommand();
    static const QByteArray chat = chatLine();
    return which == 0 ? connect : chat;
}

// Our decoder against librtmp's on the same bytes. Neither converts the texts of values: librtmp
// points into the input, ours copies their UTF-8 bytes into the values (the reader converts on
// toString()); member names are QStrings on our side (converted once per thread and name).
void amf0Decode(benchmark::State& state)
{
    const QByteArray& bytes = sample(int(state.range(0)));
    zb::bench::paired(state,
                      zb::bench::Side{"librtmp",
                                      [&] {
                                          AMFObject obj;
                                          // The final 0 tells librtmp to read values without names
                                          // until the input is used up, which matches the flat
                                          // layout of a command. The result is the number of bytes
                                          // consumed, or -1 on an error, so anything but the full
                                          // size counts as a failure.
                                          const int n = AMF_Decode(&obj, bytes.constData(),
                                                                   int(bytes.size()), 0);
                                          benchmark::DoNotOptimize(obj);
                                          if (n != bytes.size())
                                              state.SkipWithError("librtmp decode failed");
                                          // Frees the property arrays within the round. Our side
                                          // pays the same kind of cost, since its values are
                                          // destroyed when the lambda ends.
                                          AMF_Reset(&obj);
                                      }},
                      zb::bench::Side{"ours", [&] {
                                          Amf0Decoder d(bytes);
                                          auto values = d.readAll();
                                          benchmark::DoNotOptimize(values);
                                          if (!values.ok())
                                              state.SkipWithError("decode failed");
                                      }});
}

// Our encoder against librtmp's, each giving the sample's bytes, each from what its own decoder
// made of them: librtmp copies the texts from the input, ours from the bytes its values kept.
void amf0Encode(benchmark::State& state)
{
    const QByteArray& bytes = sample(int(state.range(0)));

    // Decoded once ahead of the rounds, so they measure writing only. The texts in it still point
    // into the sample.
    AMFObject obj;
    AMF_Decode(&obj, bytes.constData(), int(bytes.size()), 0);
    // A correct encoding is exactly as long as the sample, so twice that leaves slack for
    // librtmp's own room checks.
    std::vector<char> buffer(size_t(bytes.size()) * 2);
    // Declared outside the lambda because the comparison after the rounds needs the end of the
    // last encoding.
    char* end = buffer.data();

    Amf0Decoder d(bytes);
    const std::vector<Value> values = d.readAll().value();
    QByteArray out;
    out.reserve(bytes.size() * 2);

    zb::bench::paired(
        state,
        zb::bench::Side{"librtmp",
                        [&] {
                            end = buffer.data();
                            // Encodes property by property because AMF_Encode would wrap them in
                            // an object marker and an end marker that the sample lacks.
                            // AMFProp_Encode returns null when the room runs out, which ends the
                            // loop and leaves end null for the check below.
                            for (int i = 0; i < obj.o_num && end; ++i)
                                end = AMFProp_Encode(&obj.o_props[i], end,
                                                     buffer.data() + buffer.size());
                            benchmark::DoNotOptimize(end);
                        }},
        zb::bench::Side{"ours", [&] {
                            // Setting the size to 0 keeps the reserved memory, so later rounds
                            // write without allocating for the output.
                            out.resize(
                                0); // a reused send buffer, like librtmp's caller-provided one
                            Amf0Encoder e(out);
                            for (const Value& v : values)
                                (void)e.write(v);
                            benchmark::DoNotOptimize(out.data());
                        }});
    // Compares what the last round left behind, outside the measured work. The null test comes
    // first because the length is computed from end.
    if (!end || QByteArray(buffer.data(), end - buffer.data()) != bytes)
        state.SkipWithError("librtmp encoding differs from the sample");
    else if (out != bytes)
        state.SkipWithError("our encoding differs from the sample");
    AMF_Reset(&obj);
}

// Each value derives from i, so every run gets the same graph. For i = 7 the user has id "100007",
// level 7, 85.75 coins, vip true, language "en", age 25, "City 7" and online false. Cities repeat
// after 25 users and languages are only two, which gives AMF3 repeated strings to send as
// references, while id, nick and avatar differ for each user.
Value users()
{
    std::vector<Value> items;
    items.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        // Every object has the same class name and the same member order, so AMF3 can describe the
        // class once and refer back to it afterwards.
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
        o->sealedCount = 8; // two of the ten as dynamic members
        items.push_back(Value(std::shared_ptr<Node>(std::move(o))));
    }
    return Value::array(std::move(items));
}

// Built on first use and shared by the AMF3 benchmarks, so the decode and encode figures concern
// the same data.
const Value& userGraph()
{
    static const Value v = users();
    return v;
}

// Serves both as the input of the AMF3 decode and as the expected output of the AMF3 encode, so
// the two benchmarks depend on the encoder giving the same bytes each time.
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

// The AMF3 decode of the graph, against the same graph through AMF0.
void amf3DecodeUsers(benchmark::State& state)
{
    const QByteArray amf0 = [] {
        QByteArray out;
        Amf0Encoder e(out);
        (void)e.write(userGraph());
        return out;
    }();
    const QByteArray& amf3 = userBytes();
    zb::bench::paired(state,
                      zb::bench::Side{"amf0",
                                      [&] {
                                          Amf0Decoder d(amf0);
                                          auto v = d.read();
                                          benchmark::DoNotOptimize(v);
                                      }},
                      zb::bench::Side{"amf3", [&] {
                                          Amf3Decoder d(amf3);
                                          auto v = d.read();
                                          benchmark::DoNotOptimize(v);
                                          if (!v.ok())
                                              state.SkipWithError("decode failed");
                                      }});
    // The two sides read different numbers of bytes for one graph, so the sizes are reported
    // beside the time ratio.
    state.counters["amf3_bytes"] = double(amf3.size());
    state.counters["amf0_bytes"] = double(amf0.size());
}

void amf3EncodeUsers(benchmark::State& state)
{
    const Value& v = userGraph();
    QByteArray out;
    // This call also builds the graph's expected bytes before the loop, and its size spares the
    // loop from growing the buffer.
    out.reserve(userBytes().size());
    for (auto _ : state) {
        out.resize(0);
        // A new encoder for each pass carries nothing over from the previous one, so each output
        // is a complete message that can equal userBytes().
        Amf3Encoder e(out);
        (void)e.write(v);
        benchmark::DoNotOptimize(out.data());
    }
    if (out != userBytes())
        state.SkipWithError("encoding not stable");
    state.SetBytesProcessed(state.iterations() * out.size());
}

// The argument goes to sample() and becomes the name's suffix, as in "amf0/decode/1". main() looks
// the results up by these exact names, and a renamed one would silently drop out of the mean.
ZB_PAIRED(amf0Decode)->Name("amf0/decode")->Arg(0)->Arg(1);
ZB_PAIRED(amf0Encode)->Name("amf0/encode")->Arg(0)->Arg(1);
ZB_PAIRED(amf3DecodeUsers)->Name("amf3/decode/users1000");
BENCHMARK(amf3EncodeUsers)->Name("amf3/encode/users1000");

} // namespace

int main(int argc, char** argv)
{
    // What each side produces, so the ratios are read for what they are.
    std::printf(
        "amf0 samples: /0 a connect command, /1 a chat line\n"
        "decode: ours builds an owning Value tree (QString member names, text values holding "
        "copies of their UTF-8 bytes, shared containers, the reference table); librtmp fills "
        "AMFObject property arrays whose texts point into the input; neither converts text "
        "values\n"
        "encode: ours writes from that Value tree into a reused QByteArray; librtmp writes its "
        "AMFObject into a reused char buffer; both are checked to give the sample's bytes\n");
    return zb::bench::run(argc, argv, [](const zb::bench::PairReporter& pairs) {
        double logSum = 0;
        int n = 0;
        for (const char* name :
             {"amf0/decode/0", "amf0/decode/1", "amf0/encode/0", "amf0/encode/1"}) {
            // A benchmark left out by a command-line filter has no figures and is passed over. The
            // test for a positive median also keeps log() away from zero.
            if (const zb::bench::Figures* f = pairs.find(name); f && f->median > 0) {
                // Adding logarithms gives the geometric mean, which suits ratios: medians of 0.5,
                // 0.5, 2 and 2 average to 1.0, where an arithmetic mean would say 1.25.
                logSum += std::log(f->median);
                ++n;
            }
        }
        if (n > 0)
            std::printf(
                "amf0, ours against librtmp: time ratio %.3f (geometric mean of the %d medians)\n",
                std::exp(logSum / n), n);
    });
}
