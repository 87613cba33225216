// Byte-level tests of the handshake, the chunk reader and writer, and the session's housekeeping.
#include "platform/rtmp/Chunk.h"
#include "platform/rtmp/Handshake.h"
#include "platform/rtmp/Session.h"

#include <vector>

#include <gtest/gtest.h>

namespace zb::rtmp {
namespace {

// Takes ints so that a test can list values above 0x7F, such as 0xAA, without casts; char(b) keeps
// the low eight bits of each.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

// Byte i holds the low eight bits of i * 7 + 1, so the data starts 1, 8, 15. As 7 is odd, the
// values repeat only after 256 bytes, and a payload joined with a 128-byte piece lost or out of
// place fails the comparison.
QByteArray pattern(int n)
{
    QByteArray out(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        out[i] = char(i * 7 + 1);
    return out;
}

// ---------------------------------------------------------------- handshake

struct HandshakeCase {
    const char* name;
    bool clientDigest;
    bool serverDigest;
    // What both ends must report in peerUsedDigest(). In the listed cases it is true just where
    // both ends offer the digest; if one end is plain, the other has to fall back.
    bool expectDigest;
};

class HandshakeTest : public ::testing::TestWithParam<HandshakeCase> {};

// Runs both sides, delivering bytes in slices of `step` to show reads may split anywhere. The
// client's first chunk bytes follow C2 at once and must be left over for the chunk layer.
TEST_P(HandshakeTest, CompletesOverAnySplit)
{
    const QByteArray firstChunk = bytes({0x02, 0x00, 0x00});
    // Step 1 cuts between all bytes, 7 cuts inside fields, 1537 is the version byte plus one
    // 1536-byte packet, and 5000 is more than either side ever has waiting, so everything pending
    // arrives in one read.
    for (int step : {1, 7, 1537, 5000}) {
        Handshake client(Handshake::Role::Client, GetParam().clientDigest);
        Handshake server(Handshake::Role::Server, GetParam().serverDigest);
        QByteArray toServer = client.start();
        QByteArray toClient;
        QByteArray leftAtServer;
        // The round limit turns a stalled handshake into a failed assertion instead of a hang. One
        // byte a round, strictly in turn, takes 1537 rounds there, 3073 back and 1539 for C2 with
        // the first chunk: 6149, well inside 10000. The loop also waits for toServer to drain, so
        // that the chunk bytes reach the server.
        for (int round = 0; round < 10000 && !(client.done() && toServer.isEmpty()); ++round) {
            if (!toServer.isEmpty()) {
                const QByteArray slice = toServer.left(step);
                toServer.remove(0, slice.size());
                // A finished server is not fed again: from here on the bytes belong to the chunk
                // layer.
                if (server.done()) {
                    leftAtServer += slice;
                } else {
                    // feed() returns how many bytes the handshake took. The slice that ends it may
                    // hold more: with step 5000, C2 and the chunk bytes come together as 1539
                    // bytes, 1536 are used and mid(1536) keeps the last three.
                    const qsizetype used = server.feed(slice, toClient);
                    leftAtServer += slice.mid(used);
                }
            }
            if (!toClient.isEmpty()) {
                const QByteArray slice = toClient.left(step);
                toClient.remove(0, slice.size());
                QByteArray reply;
                // The server sends nothing after its handshake packets, so the client has to use
                // up each slice whole.
                EXPECT_EQ(client.feed(slice, reply), slice.size());
                toServer += reply;
                // Appended after the reply, so C2 stays in front. The client becomes done on its
                // last incoming slice, after which toClient stays empty and this branch is not
                // reached again; otherwise the chunk bytes would be added twice.
                if (client.done())
                    toServer += firstChunk;
            }
        }
        ASSERT_TRUE(client.done()) << "step " << step;
        ASSERT_TRUE(server.done()) << "step " << step;
        EXPECT_EQ(leftAtServer, firstChunk) << "step " << step;
        EXPECT_EQ(client.peerUsedDigest(), GetParam().expectDigest);
        EXPECT_EQ(server.peerUsedDigest(), GetParam().expectDigest);
        EXPECT_TRUE(client.peerVerified());
    }
}

// The generator turns each case's name into the test's suffix. GoogleTest wants such names unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Forms, HandshakeTest,
                         ::testing::Values(HandshakeCase{"DigestBoth", true, true, true},
                                           HandshakeCase{"PlainClient", false, true, false},
                                           HandshakeCase{"PlainServer", true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// findDigest() gives the offset of a digest that verifies under the key, or -1. That offset must
// equal the one digestOffset() works out from the packet's own bytes, so the digest is both valid
// and in the expected place.
TEST(Handshake, ClientC1CarriesPlayerDigest)
{
    Handshake client(Handshake::Role::Client);
    const QByteArray c0c1 = client.start();
    ASSERT_EQ(c0c1.size(), 1 + Handshake::kPacketSize);
    EXPECT_EQ(c0c1[0], char(3));
    const QByteArray c1 = c0c1.mid(1);
    QByteArray key("Genuine Adobe Flash Player 001");
    EXPECT_EQ(Handshake::findDigest(c1, key), Handshake::digestOffset(c1.constData(), 0));
    // Any changed byte outside the digest breaks it.
    QByteArray tampered = c1;
    // XOR with 1 flips a bit whatever the random byte was; storing a fixed value could by chance
    // leave the packet unchanged.
    tampered[1500] = char(tampered[1500] ^ 1);
    EXPECT_EQ(Handshake::findDigest(tampered, key), -1);
}

TEST(Handshake, RefusesOtherVersions)
{
    // A full 1536-byte packet follows the version byte, so the server is not merely waiting for
    // more input when it refuses. It must also have written no answer.
    for (int version : {0, 6, 0x30}) {
        Handshake server(Handshake::Role::Server);
        QByteArray out;
        server.feed(QByteArray(QByteArray(1, char(version)) + QByteArray(1536, '\0')), out);
        EXPECT_TRUE(server.failed()) << version;
        EXPECT_TRUE(out.isEmpty());
    }
}

// ---------------------------------------------------------------- chunk reader

struct Collect {
    // The handler keeps a pointer to this object, so a Collect must stay where it is while its
    // reader is being fed. Messages are copied in the order they complete, and control messages
    // such as Set Chunk Size are among them, which is why some tests count one more than they
    // sent.
    std::vector<Message> messages;
    void attach(ChunkReader& r)
    {
        r.setHandler([this](Message& m) { messages.push_back(m); });
    }
};

// Type 0 header for csid 3, stream 1, type 20.
QByteArray type0(quint32 csid, quint32 ts, quint32 length, quint8 type, quint32 sid)
{
    // The top two bits of the first byte stay 0 for type 0. Ids up to 63 fit in that byte; up to
    // 319 a 0 is followed by csid - 64; above that a 1 is followed by csid - 64 with the low byte
    // first. So 319 becomes 00 FF, 320 becomes 01 00 01 and 65599 becomes 01 FF FF.
    QByteArray out;
    if (csid < 64)
        out.append(char(csid));
    else if (csid < 320)
        out.append(char(0)).append(char(csid - 64));
    else
        out.append(char(1)).append(char((csid - 64) & 0xFF)).append(char((csid - 64) >> 8));
    // The field has 24 bits, and 0xFFFFFF in it means that the real timestamp follows the header
    // in four bytes. The value 0xFFFFFF itself therefore needs the long form too.
    const quint32 field = ts >= 0xFFFFFF ? 0xFFFFFF : ts;
    out.append(char(field >> 16)).append(char(field >> 8)).append(char(field));
    out.append(char(length >> 16)).append(char(length >> 8)).append(char(length));
    out.append(char(type));
    // The message stream id goes out low byte first, unlike the other multi-byte fields of this
    // header.
    out.append(char(sid)).append(char(sid >> 8)).append(char(sid >> 16)).append(char(sid >> 24));
    if (ts >= 0xFFFFFF)
        out.append(char(ts >> 24)).append(char(ts >> 16)).append(char(ts >> 8)).append(char(ts));
    return out;
}

TEST(ChunkReader, BasicHeaderForms)
{
    // The first and last ids of the one-byte, two-byte and three-byte forms, where an off-by-one
    // in the 64 offset would show.
    for (quint32 csid : {2u, 63u, 64u, 319u, 320u, 65599u}) {
        ChunkReader reader;
        Collect got;
        got.attach(reader);
        const QByteArray payload = pattern(10);
        ASSERT_TRUE(reader.feed(QByteArray(type0(csid, 5, 10, 9, 1) + payload)))
            << reader.error().toStdString();
        ASSERT_EQ(got.messages.size(), 1u) << csid;
        EXPECT_EQ(got.messages[0].csid, csid);
        EXPECT_EQ(got.messages[0].payload, payload);
        EXPECT_EQ(got.messages[0].streamId, 1u);
        EXPECT_EQ(got.messages[0].timestamp, 5u);
    }
}

TEST(ChunkReader, HeaderTypesCarryDeltas)
{
    ChunkReader reader;
    Collect got;
    got.attach(reader);
    // The top two bits of a first byte give the header type and the low six the chunk stream, so
    // 0x44, 0x84 and 0xC4 are types 1, 2 and 3 on stream 4. The times add up as 1000, + 20, + 30,
    // + 30. What a shorter header leaves out, here the length 3, type 9 and stream 1, comes from
    // the header before it.
    QByteArray in = type0(4, 1000, 2, 8, 1) + bytes({0xAA, 0xBB});
    in +=
        bytes({0x44, 0, 0, 20, 0, 0, 3, 9}) + bytes({1, 2, 3}); // type 1: delta 20, length 3, video
    in += bytes({0x84, 0, 0, 30}) + bytes({4, 5, 6});           // type 2: delta 30
    in += bytes({0xC4}) + bytes({7, 8, 9});                     // type 3 start: delta 30 again
    ASSERT_TRUE(reader.feed(in));
    ASSERT_EQ(got.messages.size(), 4u);
    const quint32 want[] = {1000, 1020, 1050, 1080};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(got.messages[i].timestamp, want[i]) << i;
    EXPECT_EQ(got.messages[1].type, 9);
    EXPECT_EQ(got.messages[3].payload, bytes({7, 8, 9}));
    EXPECT_EQ(got.messages[3].streamId, 1u);
}

TEST(ChunkReader, ExtendedTimestampRepeatsInContinuations)
{
    ChunkReader reader;
    Collect got;
    got.attach(reader);
    const quint32 ts = 0x01000005;
    const QByteArray payload = pattern(300);
    // At the default chunk size of 128 the 300 bytes go as 128, 128 and 44. Both continuations
    // repeat the four extended bytes; a reader that took them for payload would shift all that
    // follows.
    QByteArray in = type0(6, ts, 300, 9, 1) + payload.left(128);
    const QByteArray ext = bytes({0x01, 0x00, 0x00, 0x05});
    in += bytes({0xC6}) + ext + payload.mid(128, 128);
    in += bytes({0xC6}) + ext + payload.mid(256);
    ASSERT_TRUE(reader.feed(in)) << reader.error().toStdString();
    ASSERT_EQ(got.messages.size(), 1u);
    EXPECT_EQ(got.messages[0].timestamp, ts);
    EXPECT_EQ(got.messages[0].payload, payload);
}

// A type-3 chunk that starts a new message after an extended header carries the extended
// field too, and adds it as the delta (after type 0, the first timestamp is the delta).
TEST(ChunkReader, Type3StartAfterAnExtendedHeader)
{
    ChunkReader reader;
    Collect got;
    got.attach(reader);
    const QByteArray ext = bytes({0x01, 0x00, 0x00, 0x00});
    QByteArray in = type0(6, 0x1000000, 2, 9, 1) + bytes({1, 2});
    in += bytes({0xC6}) + ext + bytes({3, 4}); // type 3: +0x1000000
    in += bytes({0x86, 0xFF, 0xFF, 0xFF}) + bytes({0x01, 0, 0, 0x10}) +
          bytes({5, 6});                                             // type 2: delta 0x1000010
    in += bytes({0xC6}) + bytes({0x01, 0, 0, 0x10}) + bytes({7, 8}); // type 3: that delta again
    ASSERT_TRUE(reader.feed(in)) << reader.error().toStdString();
    ASSERT_EQ(got.messages.size(), 4u);
    const quint32 want[] = {0x1000000, 0x2000000, 0x3000010, 0x4000020};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(got.messages[i].timestamp, want[i]) << i;
    EXPECT_EQ(got.messages[3].payload, bytes({7, 8}));
}

TEST(ChunkReader, TimestampsAcrossTheExtendedBoundary)
{
    // Writer and reader agree on every timestamp around 0xFFFFFF and around the 32-bit wrap.
    const std::vector<quint32> stamps = {0xFFFFF0,   0xFFFFFE,   0xFFFFFF, 0x1000000, 0x1000021,
                                         0xFFFFFFF0, 0xFFFFFFFF, 0,        33,        0x2000000};
    ChunkWriter writer;
    ChunkReader reader;
    Collect got;
    got.attach(reader);
    QByteArray wire;
    // At the default chunk size 200 bytes take two chunks, so the extended field is tried in a
    // continuation as well as at a message start. All messages share one buffer, so a field
    // misread in one also upsets those after it.
    for (quint32 ts : stamps)
        writer.write(Video, 1, ts, VideoStream, pattern(200), wire);
    ASSERT_TRUE(reader.feed(wire)) << reader.error().toStdString();
    ASSERT_EQ(got.messages.size(), stamps.size());
    for (size_t i = 0; i < stamps.size(); ++i)
        EXPECT_EQ(got.messages[i].timestamp, stamps[i]) << i;
}

TEST(ChunkReader, ChunkSizeChangesMidMessage)
{
    // Set Chunk Size on csid 2 arrives between two chunks of a message on csid 3.
    ChunkReader reader;
    Collect got;
    got.attach(reader);
    const QByteArray payload = pattern(600);
    // The new size holds from the next chunk on, even inside a message begun under the old one:
    // 128 + 256 + 216 = 600. The control message completes first and so is delivered first.
    QByteArray in = type0(3, 0, 600, 20, 0) + payload.left(128);
    in += type0(2, 0, 4, 1, 0) + bytes({0, 0, 0x01, 0x00}); // 256
    in += bytes({0xC3}) + payload.mid(128, 256);
    in += bytes({0xC3}) + payload.mid(384);
    for (char c : in) // one byte at a time
        ASSERT_TRUE(reader.feed(QByteArrayView(&c, 1))) << reader.error().toStdString();
    ASSERT_EQ(got.messages.size(), 2u);
    EXPECT_EQ(got.messages[0].type, SetChunkSize);
    EXPECT_EQ(reader.chunkSize(), 256u);
    EXPECT_EQ(got.messages[1].payload, payload);
}

TEST(ChunkReader, AbortDropsThePartialMessage)
{
    ChunkReader reader;
    Collect got;
    got.attach(reader);
    // The abort's body names chunk stream 5, whose 128 of 300 bytes are thrown away. The same
    // stream must then take a new message from its first byte, and bufferedBytes() must fall back
    // to 0. The abort itself is delivered as messages[0].
    QByteArray in = type0(5, 0, 300, 18, 1) + pattern(128);
    in += type0(2, 0, 4, 2, 0) + bytes({0, 0, 0, 5});
    in += type0(5, 10, 3, 18, 1) + bytes({1, 2, 3});
    ASSERT_TRUE(reader.feed(in));
    ASSERT_EQ(got.messages.size(), 2u);
    EXPECT_EQ(got.messages[1].payload, bytes({1, 2, 3}));
    EXPECT_EQ(reader.bufferedBytes(), 0);
}

struct BadInput {
    const char* name;
    QByteArray bytes;
    const char* errorPart;
};

class ChunkReaderBad : public ::testing::TestWithParam<BadInput> {};

TEST_P(ChunkReaderBad, FailsWithClearError)
{
    // Limits low enough for a few bytes of input to cross them.
    Limits limits;
    limits.maxMessageLength = 1 << 16;
    limits.maxChunkStreams = 4;
    ChunkReader reader(limits);
    Collect got;
    got.attach(reader);
    EXPECT_FALSE(reader.feed(GetParam().bytes));
    EXPECT_TRUE(reader.failed());
    EXPECT_TRUE(reader.error().contains(QLatin1String(GetParam().errorPart)))
        << reader.error().toStdString();
    // A failed reader stays failed and reads nothing more.
    const size_t before = got.messages.size();
    EXPECT_FALSE(reader.feed(QByteArray(type0(3, 0, 1, 20, 0) + bytes({5}))));
    EXPECT_EQ(got.messages.size(), before);
}

// Six chunk streams, 3 to 8, against a limit of four. Each message is complete, so the case also
// shows that a stream goes on counting after its message has ended.
QByteArray manyStreams()
{
    QByteArray in;
    for (quint32 csid = 3; csid < 9; ++csid)
        in += type0(csid, 0, 5, 9, 1) + pattern(5);
    return in;
}

// Each case pairs its input with a piece of the error text it must cause. HugeLength announces
// 16777215 bytes but brings 128, so the refusal has to come from the announced length, before the
// body is collected. 0xC7 is a type 3 header on stream 7, which has no earlier header to continue.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkReaderBad,
    ::testing::Values(
        BadInput{"ChunkSizeZero", type0(2, 0, 4, 1, 0) + bytes({0, 0, 0, 0}), "chunk size"},
        BadInput{"ChunkSizeTopBit", type0(2, 0, 4, 1, 0) + bytes({0x80, 0, 0x10, 0}), "chunk size"},
        BadInput{"HugeLength", type0(3, 0, 0xFFFFFF, 9, 1) + pattern(128), "over the limit"},
        BadInput{"TooManyChunkStreams", manyStreams(), "chunk streams"},
        BadInput{"ContinuationWithoutHeader", bytes({0xC7, 1, 2, 3}), "without a full header"},
        BadInput{"ShortChunkSize", type0(2, 0, 2, 1, 0) + bytes({0, 1}), "Set Chunk Size"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChunkReader, PeerStoppingMidMessageDeliversNothing)
{
    // Cut a three-chunk message everywhere: nothing is delivered, nothing fails, and the rest
    // completes it.
    ChunkWriter writer;
    QByteArray wire;
    const QByteArray payload = pattern(300);
    writer.write(CommandAmf0, 0, 77, CommandStream, payload, wire);
    // Cut 0 feeds an empty piece first, which must succeed too; the last cut holds back a single
    // byte, so the first part is never a whole message.
    for (qsizetype cut = 0; cut < wire.size(); ++cut) {
        ChunkReader reader;
        Collect got;
        got.attach(reader);
        ASSERT_TRUE(reader.feed(wire.left(cut)));
        EXPECT_TRUE(got.messages.empty()) << cut;
        ASSERT_TRUE(reader.feed(wire.mid(cut)));
        ASSERT_EQ(got.messages.size(), 1u) << cut;
        EXPECT_EQ(got.messages[0].payload, payload);
    }
}

// ---------------------------------------------------------------- chunk writer

TEST(ChunkWriter, PicksTheShortestHeader)
{
    // The header type is read back from the top two bits of the first byte. A type 0 is needed at
    // the start, when the message stream changes, since the shorter headers do not carry its id,
    // and when time goes back from 160 to 10, which is no forward delta.
    ChunkWriter writer;
    QByteArray out;
    writer.write(Audio, 1, 100, AudioStream, pattern(10), out);
    EXPECT_EQ(quint8(out[0]) >> 6, 0);
    out.clear();
    writer.write(Audio, 1, 120, AudioStream, pattern(10), out); // same length and type
    EXPECT_EQ(quint8(out[0]) >> 6, 2);
    out.clear();
    writer.write(Audio, 1, 140, AudioStream, pattern(10), out); // same delta
    EXPECT_EQ(quint8(out[0]) >> 6, 3);
    // One byte of header is all a type 3 chunk costs here, as AudioStream fits the short form and
    // the times need no extended field.
    EXPECT_EQ(out.size(), 1 + 10);
    out.clear();
    writer.write(Audio, 1, 160, AudioStream, pattern(11), out); // new length
    EXPECT_EQ(quint8(out[0]) >> 6, 1);
    out.clear();
    writer.write(Audio, 2, 160, AudioStream, pattern(11), out); // other message stream
    EXPECT_EQ(quint8(out[0]) >> 6, 0);
    out.clear();
    writer.write(Audio, 2, 10, AudioStream, pattern(11), out); // going backwards
    EXPECT_EQ(quint8(out[0]) >> 6, 0);
}

TEST(ChunkWriter, RoundTripsOverChunkSizesAndChunkStreams)
{
    // Size 1 puts each payload byte in a chunk of its own, while 70000 is more than the longest
    // payload here, 19 * 97 = 1843 bytes, so nothing is split.
    for (quint32 size : {1u, 128u, 4096u, 70000u}) {
        ChunkWriter writer;
        writer.setChunkSize(size);
        ChunkReader reader;
        QByteArray setSize;
        const char b[4] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
        // A separate writer, still at the default size, frames the announcement, because the
        // reader changes size only after reading it. The body is the size in four bytes, high byte
        // first.
        ChunkWriter().write(SetChunkSize, 0, 0, ControlStream, QByteArrayView(b, 4), setSize);
        Collect got;
        got.attach(reader);
        ASSERT_TRUE(reader.feed(setSize));
        QByteArray wire;
        std::vector<Message> sent;
        for (int i = 0; i < 20; ++i) {
            Message m;
            m.type = i % 3 ? Video : Audio;
            // Even i use streams 3 to 21 and odd i use 301 to 319, covering the one-byte and
            // two-byte header forms. Message 0 has an empty payload and must be delivered all the
            // same.
            m.csid = i % 2 ? 300 + i : 3 + i;
            m.streamId = 1 + i % 2;
            m.timestamp = quint32(i * 33);
            m.payload = pattern(i * 97 % 5000);
            writer.write(m, wire);
            sent.push_back(m);
        }
        ASSERT_TRUE(reader.feed(wire)) << reader.error().toStdString();
        // The extra message is Set Chunk Size, at index 0, so sent[i] is compared with messages[i
        // + 1].
        ASSERT_EQ(got.messages.size(), sent.size() + 1);
        for (size_t i = 0; i < sent.size(); ++i) {
            const Message& m = got.messages[i + 1];
            EXPECT_EQ(m.payload, sent[i].payload) << size << " " << i;
            EXPECT_EQ(m.timestamp, sent[i].timestamp);
            EXPECT_EQ(m.csid, sent[i].csid);
            EXPECT_EQ(m.streamId, sent[i].streamId);
            EXPECT_EQ(m.type, sent[i].type);
        }
    }
}

// ---------------------------------------------------------------- session housekeeping

struct SessionPair {
    // Two sessions joined by byte buffers. The writers append and do not feed the other side
    // directly, so an answer cannot re-enter a session that is still inside feed(). The lambdas
    // hold a pointer to the pair, so it must not be copied or moved.
    Session a, b;
    std::vector<Message> atA, atB;
    QByteArray aToB, bToA;
    SessionPair()
    {
        a.setWriter([this](QByteArrayView v) { aToB.append(v); });
        b.setWriter([this](QByteArrayView v) { bToA.append(v); });
        a.setHandler([this](Message& m) { atA.push_back(m); });
        b.setHandler([this](Message& m) { atB.push_back(m); });
    }
    void pump()
    {
        // Feeding one side may fill the other buffer, so this goes on until both are empty. Each
        // buffer is emptied before its bytes are fed, leaving it free for answers. A failed
        // assertion here leaves just pump(), not the test that called it.
        while (!aToB.isEmpty() || !bToA.isEmpty()) {
            QByteArray x = std::exchange(aToB, {});
            ASSERT_TRUE(b.feed(x));
            QByteArray y = std::exchange(bToA, {});
            ASSERT_TRUE(a.feed(y));
        }
    }
};

TEST(Session, AnswersPingWithTheSameTimestamp)
{
    SessionPair p;
    p.a.sendUserControl(PingRequest, 0xCAFE1234);
    p.pump();
    ASSERT_EQ(p.atA.size(), 1u);
    const QByteArray& body = p.atA[0].payload;
    ASSERT_EQ(p.atA[0].type, UserControl);
    // Two bytes for the event, 7 being the ping response, then the four bytes of the request
    // unchanged.
    EXPECT_EQ(body, bytes({0, 7, 0xCA, 0xFE, 0x12, 0x34}));
}

TEST(Session, AcknowledgesEachWindow)
{
    SessionPair p;
    p.a.sendWindowAckSize(1000);
    p.pump();
    EXPECT_EQ(p.b.ackWindow(), 1000u);
    for (int i = 0; i < 10; ++i) {
        p.a.send(Video, 1, quint32(i), VideoStream, pattern(300));
        p.pump();
    }
    int acks = 0;
    for (const Message& m : p.atA)
        if (m.type == Acknowledgement)
            ++acks;
    // Ten bodies of 300 bytes pass 2000 bytes on any count, so two acknowledgements is the floor.
    // The exact number depends on where messages end, and none may claim more than b has received.
    EXPECT_GE(acks, 2);
    EXPECT_LE(quint64(p.a.peerAcknowledged()), p.b.bytesIn());
    EXPECT_GT(p.a.peerAcknowledged(), 2000u);
}

// Acknowledgements carry the count of bytes received, which wraps at 2^32; past the wrap
// they keep coming, one per window.
TEST(Session, AcknowledgementsWrapAt32Bits)
{
    Session b;
    ChunkReader acks;
    std::vector<quint32> sequence;
    acks.setHandler([&](Message& m) {
        if (m.type == Acknowledgement && m.payload.size() == 4) {
            const auto* u = reinterpret_cast<const uchar*>(m.payload.constData());
            // The casts make the shifts unsigned; a high byte of 0x80 or more moved up 24 places
            // would not fit an int.
            sequence.push_back(quint32(u[0]) << 24 | quint32(u[1]) << 16 | u[2] << 8 | u[3]);
        }
    });
    b.setWriter([&](QByteArrayView v) { ASSERT_TRUE(acks.feed(v)); });

    constexpr quint32 kWindow = 1u << 30;
    QByteArray setup;
    ChunkWriter w;
    const char win[4] = {char(kWindow >> 24), 0, 0, 0};
    w.write(WindowAckSize, 0, 0, ControlStream, QByteArrayView(win, 4), setup);
    const char size[4] = {0, 0x10, 0, 0};
    w.write(SetChunkSize, 0, 0, ControlStream, QByteArrayView(size, 4), setup);
    // Raised only after the announcement was written, so that b learns the new size, 0x100000,
    // from a chunk framed with the old one.
    w.setChunkSize(1 << 20);
    const QByteArray payload(1 << 20, 'v');
    w.write(Video, 1, 0, VideoStream, payload, setup);
    ASSERT_TRUE(b.feed(setup));
    // Same length, type and delta: every further message is a one-byte type-3 header and its body.
    QByteArray next;
    w.write(Video, 1, 0, VideoStream, payload, next);
    ASSERT_EQ(quint8(next[0]) >> 6, 3);
    quint64 total = setup.size();
    // A type 3 message leaves the reader's header state as it was, so the same buffer can be fed
    // again and again: about 4096 rounds of 1 MiB, without holding 4 GiB. The extra message in the
    // bound makes sure the fourth window has been passed.
    while (total < 4 * quint64(kWindow) + quint64(next.size())) {
        ASSERT_TRUE(b.feed(next)) << b.error().toStdString();
        total += quint64(next.size());
    }
    // The i-th acknowledgement comes within one message past i windows, counted modulo 2^32.
    ASSERT_GE(sequence.size(), 4u);
    // The subtraction is unsigned. For i = 3 the target 4 * 2^30 wraps to 0, so sequence[3] itself
    // must be less than one message; an acknowledgement sent too early would wrap to a huge
    // difference and fail.
    for (size_t i = 0; i < sequence.size(); ++i)
        EXPECT_LT(quint32(sequence[i] - quint32(kWindow) * quint32(i + 1)), quint32(next.size()))
            << i;
    EXPECT_LT(sequence[3], sequence[2]); // past 2^32
}

TEST(Session, PeerBandwidthIsAnsweredWithWindowSize)
{
    SessionPair p;
    p.a.sendPeerBandwidth(2500000, 2);
    p.pump();
    EXPECT_EQ(p.b.peerBandwidth(), 2500000u);
    // Side a never asked for this window itself: the value came back in the message with which b
    // answered.
    EXPECT_EQ(p.a.ackWindow(), 2500000u);
}

// The length field has 24 bits: a longer payload is refused whole instead of going out with a
// cut length that would wreck every later message.
TEST(Session, RefusesAPayloadTooLongToFrame)
{
    SessionPair p;
    const QByteArray tooLong(ChunkWriter::kMaxMessageLength + 1, 'x');
    EXPECT_FALSE(p.a.send(Video, 1, 0, VideoStream, tooLong));
    EXPECT_TRUE(p.aToB.isEmpty());
    EXPECT_EQ(p.a.bytesOut(), 0u);
    // The refused call must leave no trace in the writer. Had its header been remembered, this
    // message could go out as a delta against one the peer never received.
    ASSERT_TRUE(p.a.send(Video, 1, 40, VideoStream, pattern(500)));
    p.pump();
    ASSERT_EQ(p.atB.size(), 1u);
    EXPECT_EQ(p.atB[0].payload, pattern(500));
    EXPECT_EQ(p.atB[0].timestamp, 40u);
}

TEST(Session, OneWritePerMessage)
{
    Session s;
    int writes = 0;
    s.setWriter([&](QByteArrayView) { ++writes; });
    s.setChunkSize(4096);
    // Drops whatever setChunkSize() wrote, so that only the message is counted: 100000 bytes in 25
    // chunks of up to 4096, handed over in one call.
    writes = 0;
    s.send(Video, 1, 0, VideoStream, pattern(100000));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(s.outChunkSize(), 4096u);
}

} // namespace
} // namespace zb::rtmp
