// The relay's shared blocks: one framing of a message for every player, with the players'
// own headers before and after it still read right.
#include "Wait.h"
#include "platform/rtmp/Chunk.h"
#include "platform/rtmp/Connection.h"
#include "platform/rtmp/Server.h"
#include "platform/rtmp/Stream.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace zb::rtmp {
namespace {

using test::waitUntil;

// A block framed for all, between messages the connection's own writer frames, read back in
// order: the relative headers after the block must lean on it. Timestamps cross the 24-bit
// field, so continuations carry the extended timestamp too.
TEST(RelayBlocks, OwnHeadersAroundASharedBlockReadBack)
{
    struct Sent {
        bool shared;
        quint8 type;
        quint32 streamId, timestamp, csid;
        QByteArray payload;
    };
    const std::vector<Sent> sent{
        {false, Video, 1, 100, VideoStream, QByteArray(5000, 'a')},
        {true, Video, 1, 133, VideoStream, QByteArray(9000, 'b')},
        {false, Video, 1, 166, VideoStream, QByteArray(9000, 'c')}, // same length and type
        {false, Video, 1, 199, VideoStream, QByteArray(9000, 'd')}, // same delta: a bare header
        {true, Audio, 1, 0xFFFFF0, AudioStream, QByteArray(300, 'e')},
        {true, Video, 1, 0x1000010, VideoStream, QByteArray(10000, 'f')},
        {false, Video, 1, 0x1000043, VideoStream, QByteArray(10000, 'g')},
        {true, Video, 2, 0x1000076, VideoStream, QByteArray(20, 'h')}, // another stream id
        {false, Video, 2, 0x1000099, VideoStream, QByteArray(20, 'i')},
    };
    ChunkWriter writer;
    writer.setChunkSize(4096);
    QByteArray wire;
    for (const Sent& s : sent) {
        if (s.shared) {
            QByteArray block;
            ASSERT_TRUE(ChunkWriter::frame(s.type, s.streamId, s.timestamp, s.csid, s.payload, 4096,
                                           block));
            writer.noteFramed(s.type, s.streamId, s.timestamp, s.csid, quint32(s.payload.size()));
            wire += block;
        } else {
            ASSERT_TRUE(writer.write(s.type, s.streamId, s.timestamp, s.csid, s.payload, wire));
        }
    }
    ChunkReader reader;
    std::vector<Message> got;
    reader.setHandler([&](Message& m) { got.push_back(m); });
    QByteArray setSize(4, 0);
    setSize[2] = 0x10; // 4096
    QByteArray control;
    ChunkWriter().write(SetChunkSize, 0, 0, ControlStream, setSize, control);
    ASSERT_TRUE(reader.feed(QByteArray(control + wire))) << qPrintable(reader.error());
    ASSERT_EQ(got.size(), sent.size() + 1);
    for (size_t i = 0; i < sent.size(); ++i) {
        const Message& m = got[i + 1];
        EXPECT_EQ(m.type, sent[i].type) << i;
        EXPECT_EQ(m.streamId, sent[i].streamId) << i;
        EXPECT_EQ(m.timestamp, sent[i].timestamp) << i;
        EXPECT_EQ(m.payload, sent[i].payload) << i;
    }
}

// Four players, two of them on one connection, one joining late: each gets every message of
// the stream in order, the late one from its join on, with the kept headers first.
TEST(RelayBlocks, EveryPlayerGetsEveryMessage)
{
    Server server;
    ASSERT_TRUE(server.listen());
    ServerApp* app = server.addApp(QStringLiteral("live"));
    const QString url = QStringLiteral("rtmp://127.0.0.1:%1/live").arg(server.port());
    auto connect = [&] {
        auto c = std::make_unique<Connection>();
        c->connectTo(url);
        EXPECT_TRUE(waitUntil([&] { return c->isConnected(); }));
        return c;
    };
    auto pub = connect();
    Stream* out = pub->createStream();
    out->publish(QStringLiteral("cam"));
    ASSERT_TRUE(waitUntil([&] { return app->publishedStreams().size() == 1; }));
    const QByteArray avcHeader = QByteArray::fromHex("1700000000014d401fffe1");
    out->sendVideo(0, avcHeader);

    struct Seen {
        std::vector<std::pair<quint32, QByteArray>> video;
        std::vector<quint32> audio;
    };
    std::vector<std::unique_ptr<Connection>> viewers;
    std::vector<Seen> seen(4);
    auto play = [&](Connection& c, Seen& s) {
        Stream* in = c.createStream();
        QObject::connect(in, &Stream::video,
                         [&s](quint32 ts, const QByteArray& b) { s.video.emplace_back(ts, b); });
        QObject::connect(in, &Stream::audio,
                         [&s](quint32 ts, const QByteArray&) { s.audio.push_back(ts); });
        in->play(QStringLiteral("cam"));
    };
    viewers.push_back(connect());
    viewers.push_back(connect());
    play(*viewers[0], seen[0]);
    play(*viewers[1], seen[1]);
    play(*viewers[1], seen[2]); // a second stream on the same connection
    ASSERT_TRUE(waitUntil([&] { return app->playerCount(QStringLiteral("cam")) == 3; }));

    auto frame = [](quint32 i) {
        return QByteArray(QByteArray::fromHex(i % 10 ? "2701" : "1701") +
                          QByteArray(int(3000 + i * 97), char(i)));
    };
    const QByteArray sound = QByteArray::fromHex("b2") + QByteArray(40, 's');
    for (quint32 i = 1; i <= 40; ++i) {
        out->sendVideo(i * 33, frame(i));
        out->sendAudio(i * 33 + 7, sound);
        if (i == 20) {
            ASSERT_TRUE(waitUntil([&] { return seen[0].video.size() == 21; }));
            viewers.push_back(connect());
            play(*viewers[2], seen[3]);
            ASSERT_TRUE(waitUntil([&] { return app->playerCount(QStringLiteral("cam")) == 4; }));
        }
    }
    ASSERT_TRUE(waitUntil([&] {
        return seen[0].video.size() == 41 && seen[1].video.size() == 41 &&
               seen[2].video.size() == 41 && seen[3].video.size() == 21;
    }));
    for (size_t p = 0; p < seen.size(); ++p) {
        const Seen& s = seen[p];
        ASSERT_FALSE(s.video.empty());
        EXPECT_EQ(s.video.front().second, avcHeader) << p;
        const quint32 first = p == 3 ? 21 : 1;
        for (size_t k = 1; k < s.video.size(); ++k) {
            const quint32 i = first + quint32(k) - 1;
            EXPECT_EQ(s.video[k].first, i * 33) << p << " " << k;
            EXPECT_EQ(s.video[k].second, frame(i)) << p << " " << k;
        }
        EXPECT_TRUE(waitUntil([&] { return s.audio.size() == (p == 3 ? 20u : 40u); })) << p;
        EXPECT_EQ(s.audio.back(), 40u * 33 + 7) << p;
    }
    EXPECT_EQ(app->missedByPlayers(QStringLiteral("cam")), 0);
}

} // namespace
} // namespace zb::rtmp
