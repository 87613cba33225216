// A one-to-one call end to end: the real launcher runs the module for the callee under a
// private X server (Xvfb) and its buttons are clicked where they show; the caller is a
// scripted client signed in on the same stand-in, which relays the call between the two.
#include "ModuleHarness.h"
#include "platform/rtmp/Connection.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using namespace zb::e2e;
using zb::amf::Value;

const QString kMarta = QStringLiteral("a00000000000000000000000000000a1"); // sess-user-1

// The caller: a raw client on the main connection that records the calls it gets.
struct Caller {
    zb::rtmp::Connection main;
    zb::rtmp::ClientObject client;
    QStringList heard;
    int arrivals = 0;

    Caller()
    {
        main.setObjectEncoding(zb::rtmp::Encoding::Amf3);
        main.setClient(&client);
        for (const char* name : {"acceptCall", "cancelCall", "callNotAccepted", "failedCall"})
            client.add(QString::fromLatin1(name), [this, name](const zb::rtmp::Args& a) {
                QStringList args;
                for (const Value& v : a)
                    args << (v.isBool()
                                 ? (v.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                                 : v.toString());
                heard << QString::fromLatin1(name) + u'(' + args.join(QStringLiteral(", ")) + u')';
                return Value();
            });
        for (const char* name : {"connectedToAms", "loginned"})
            client.add(QString::fromLatin1(name), [this](const zb::rtmp::Args&) {
                ++arrivals;
                return Value();
            });
    }
    bool signIn(const QString& url)
    {
        const Value object = Value::object({{QStringLiteral("langGroup"), Value("en")},
                                            {QStringLiteral("session"), Value("sess-user-1")},
                                            {QStringLiteral("gen"), Value(49.0)},
                                            {QStringLiteral("launcPlatform"), Value("and")}});
        main.connectTo(url, {object});
        return waitFor([&] { return arrivals >= 2; }, 15000);
    }
    void callTo(const QString& callee)
    {
        main.call(QStringLiteral("callToUser"), {},
                  {Value(callee), Value(false),
                   Value::object({{QStringLiteral("angle"), Value::integer(0)}})});
    }
    bool heardLast(const QString& call)
    {
        return waitFor([&] { return !heard.isEmpty() && heard.last() == call; }, 15000);
    }
};

class Call : public ::testing::Test, protected ModuleHarness {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepare());
        stateLog = true;
        config = startStandin();
        ASSERT_FALSE(config.isEmpty()) << "the stand-in did not start";
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject runtime = QJsonDocument::fromJson(file.readAll()).object();
        const int port = runtime.value(QStringLiteral("ports"))
                             .toObject()
                             .value(QStringLiteral("media"))
                             .toInt();
        ASSERT_GT(port, 0);
        mainUrl = QStringLiteral("rtmp://127.0.0.1:%1/lumo/nolt").arg(port);
    }

    // The rooms the module went into, in order.
    QStringList roomsEntered()
    {
        QStringList rooms;
        for (const Rtmp& r : calls(QStringLiteral("goInRoom")))
            rooms << r.line.value(QStringLiteral("args")).toArray().at(0).toString();
        return rooms;
    }

    QString mainUrl;
};

TEST_F(Call, DeclinedThenAcceptedBothMeetInTheCalleesRoomAndTheBroadcastsEndShowsTheSummary)
{
    ASSERT_TRUE(startXvfb()) << "Xvfb did not come up";
    const Issued callee = freshGuest();
    ASSERT_FALSE(callee.uid.isEmpty());
    ASSERT_FALSE(launcherWindow().isEmpty()) << qPrintable(output());
    Caller marta;
    ASSERT_TRUE(marta.signIn(mainUrl)) << qPrintable(rtmpText());

    // The first ring is declined with the red button.
    marta.callTo(callee.uid);
    ASSERT_TRUE(logged(QStringLiteral("incoming call from ") + kMarta)) << qPrintable(output());
    const auto decline = buttonOnScreen(kRed, QStringLiteral("e2e-call-incoming.png"));
    ASSERT_TRUE(decline.has_value()) << "no decline button on the call screen";
    ASSERT_TRUE(click(decline->x(), decline->y()));
    EXPECT_TRUE(marta.heardLast(QStringLiteral("callNotAccepted(") + callee.uid + u')'))
        << qPrintable(marta.heard.join(u'\n')) << qPrintable(rtmpText());

    // The second is accepted with the green one: no room of either was offered, so both meet
    // in the callee's own room.
    marta.callTo(callee.uid);
    ASSERT_TRUE(waitFor(
        [&] { return output().count(QStringLiteral("incoming call from ") + kMarta) >= 2; }, 15000))
        << qPrintable(output());
    const auto accept = buttonOnScreen(kGreen, QStringLiteral("e2e-call-incoming-again.png"));
    ASSERT_TRUE(accept.has_value()) << "no accept button on the call screen";
    ASSERT_TRUE(click(accept->x(), accept->y()));
    const QString meeting = QStringLiteral("acceptCall(%1, %1, false)").arg(callee.uid);
    ASSERT_TRUE(marta.heardLast(meeting))
        << qPrintable(marta.heard.join(u'\n')) << qPrintable(rtmpText());
    // The callee's module went in on accepting, the caller on the answer.
    EXPECT_TRUE(waitFor([&] { return roomsEntered().contains(callee.uid); }, 15000))
        << qPrintable(rtmpText());
    marta.main.call(QStringLiteral("goInRoom"), {}, {Value(callee.uid)});
    EXPECT_TRUE(waitFor([&] { return roomsEntered().count(callee.uid) == 2; }, 15000))
        << qPrintable(rtmpText());
    const std::vector<Rtmp> accepted = calls(QStringLiteral("acceptCall"));
    ASSERT_EQ(accepted.size(), 1u) << qPrintable(rtmpText());

    // The broadcast in that room ends: the server's reward brings the summary sheet up.
    script(QJsonArray{QJsonObject{{QStringLiteral("op"), QStringLiteral("push")},
                                  {QStringLiteral("name"), QStringLiteral("broadcastReward")},
                                  {QStringLiteral("args"), QJsonArray{1}}}});
    EXPECT_TRUE(logged(QStringLiteral("broadcast summary: reward card 1"))) << qPrintable(output());
    EXPECT_TRUE(logged(QStringLiteral("overlays: broadcastEnd"))) << qPrintable(output());
    waitFor([] { return false; }, 1500); // the sheet's slide
    const QImage summary = grab();
    ASSERT_FALSE(summary.isNull());
    summary.save(QStringLiteral(ZB_BINARY_DIR) + QStringLiteral("/shots/e2e-call-summary.png"));
}

} // namespace
