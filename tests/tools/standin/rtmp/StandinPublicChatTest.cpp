// The stand-in's public chat, driven by raw clients on the language group's chat object: the
// sender and the rights are the session's, whatever the line says.
#include "RtmpStandin.h"
#include "Wait.h"
#include "platform/rtmp/Connection.h"
#include "platform/rtmp/SharedObject.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using zb::amf::Value;
using zb::standin::RtmpStandin;
using zb::test::waitUntil;

namespace {

const QString kMarta = u"a00000000000000000000000000000a1"_s; // sess-user-1
const QString kModerator = u"c00000000000000000000000000000c1"_s;

// One signed-in client on "en": what its chat object and its message channel heard.
struct Party {
    zb::rtmp::Connection main;
    zb::rtmp::ClientObject client, chat;
    std::vector<QVariantMap> lines;    // `message` envelopes
    std::vector<QVariantMap> messages; // responseFMS
    int arrivals = 0;
    // Null until join() has signed the client in; history() then gives an empty list.
    zb::rtmp::SharedObject* so = nullptr;

    // Two handler sets are kept apart: client answers calls on the connection itself, chat those
    // on the shared object. Both capture this, so a Party must not be moved.
    Party()
    {
        main.setObjectEncoding(zb::rtmp::Encoding::Amf3);
        main.setClient(&client);
        for (const char* name : {"connectedToAms", "loginned"})
            client.add(QString::fromLatin1(name), [this](const zb::rtmp::Args&) {
                ++arrivals;
                return Value();
            });
        client.add(u"responseFMS"_s, [this](const zb::rtmp::Args& a) {
            // A call without arguments is ignored, so a[0] is read only when it exists.
            if (!a.empty())
                messages.push_back(a[0].toVariant().toMap());
            return Value();
        });
        chat.add(u"message"_s, [this](const zb::rtmp::Args& a) {
            if (!a.empty())
                lines.push_back(a[0].toVariant().toMap());
            return Value();
        });
    }
    QVariantList history() const
    {
        return so ? so->value(u"history"_s).toVariant().toList() : QVariantList{};
    }
};

class StandinPublicChat : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(standin.listen());
        ASSERT_TRUE(join(marta, u"sess-user-1"_s));
        ASSERT_TRUE(join(moderator, u"sess-moderator-1"_s));
    }
    // Signs in first, then opens the "en" chat object. It returns false at the first step that
    // fails, and SetUp() then stops the test.
    bool join(Party& p, const QString& session)
    {
        const Value object = Value::object({{u"langGroup"_s, Value("en")},
                                            {u"session"_s, Value(session)},
                                            {u"gen"_s, Value(49.0)},
                                            {u"launcPlatform"_s, Value("and")}});
        p.main.connectTo(standin.mainUrl() + u"nolt"_s, {object});
        if (!waitUntil([&] { return p.arrivals >= 2; }))
            return false;
        p.so = p.main.sharedObject(u"en"_s);
        // The handlers go in before connect(), so the first relayed line already finds them.
        p.so->setClient(&p.chat);
        // A true result from connect() only means the request was made; the object is usable once
        // isConnected() holds.
        return p.so->connect() && waitUntil([&] { return p.so->isConnected(); });
    }
    void send(Party& p, const QString& command, const zb::rtmp::Args& args)
    {
        // Read before the call, since the wait looks for a count above it. A timeout isn't
        // reported here and shows up in the checks that follow.
        const int before = standin.callCount(command);
        p.main.call(command, {}, args);
        waitUntil([&] { return standin.callCount(command) > before; });
    }
    // The from field is only the line's own claim about its sender; by default it is empty.
    static Value line(const QString& text, const QString& from = {})
    {
        return Value::object({{u"text"_s, Value(text)}, {u"from"_s, Value(from)}});
    }

    // Declared before the parties, so it is destroyed after them and outlives their connections.
    RtmpStandin standin;
    Party marta, moderator;
};

TEST_F(StandinPublicChat, LineGoesToEveryMemberWithTheSessionsSenderAndIntoTheHistory)
{
    // The history may already hold lines when a client joins, so the test checks growth by one,
    // not a fixed size.
    const qsizetype before = moderator.history().size();
    // The line claims to come from somebody else.
    send(marta, u"msgToLivingroom"_s, {line(u"hello all"_s, kModerator), Value::null()});
    // The sender gets its own line back as well, exactly once.
    ASSERT_TRUE(waitUntil([&] { return marta.lines.size() == 1 && moderator.lines.size() == 1; }));
    const QVariantMap got = moderator.lines[0].value(u"lastMsg"_s).toMap();
    // The line claimed kModerator; the relayed one names the user of the session that sent it.
    EXPECT_EQ(got.value(u"from"_s).toString(), kMarta);
    EXPECT_EQ(got.value(u"text"_s).toString(), u"hello all"_s);
    EXPECT_FALSE(got.value(u"postId"_s).toString().isEmpty());
    EXPECT_FALSE(moderator.lines[0].contains(u"toRoom"_s)) << "a language group's line";
    ASSERT_TRUE(waitUntil([&] { return moderator.history().size() == before + 1; }));
    // The shared postId proves that the history entry is the relayed line and not another one.
    EXPECT_EQ(moderator.history().last().toMap().value(u"postId"_s), got.value(u"postId"_s));
    EXPECT_EQ(standin.catalogueFaultCount(), 0);
}

TEST_F(StandinPublicChat, HistoryKeepsTheLast25Lines)
{
    for (int i = 0; i < 30; ++i)
        send(marta, u"msgToLivingroom"_s, {line(QString::number(i)), Value::null()});
    ASSERT_TRUE(waitUntil([&] { return moderator.lines.size() == 30; }));
    // Relayed lines and history updates are awaited separately; until "29" is last, the list could
    // still be an earlier state.
    ASSERT_TRUE(waitUntil([&] {
        const QVariantList h = moderator.history();
        return !h.isEmpty() && h.last().toMap().value(u"text"_s) == u"29"_s;
    }));
    const QVariantList h = moderator.history();
    EXPECT_EQ(h.size(), zb::standin::PublicChat::HISTORY_LINES);
    EXPECT_EQ(h.first().toMap().value(u"text"_s).toString(), u"5"_s);
}

TEST_F(StandinPublicChat, SilencedSenderGetsCantMsgAndNothingIsRelayed)
{
    standin.setBanned(kMarta, true);
    send(marta, u"msgToLivingroom"_s, {line(u"shout"_s), Value::null()});
    ASSERT_TRUE(waitUntil([&] { return !marta.messages.empty(); }));
    EXPECT_EQ(marta.messages[0].value(u"type"_s).toString(), u"cantMsg"_s);
    // Nothing should come, so a passing test waits the full 300. The result is dropped because the
    // checks below decide.
    waitUntil([&] { return !moderator.lines.empty(); }, 300);
    EXPECT_TRUE(moderator.lines.empty());
    EXPECT_TRUE(marta.lines.empty());
}

TEST_F(StandinPublicChat, PrivateLineIsNotRelayedInPublic)
{
    // The second argument names a recipient; public lines pass null there. Even that recipient
    // must not get the line through the public chat.
    send(marta, u"msgToLivingroom"_s, {line(u"psst"_s), Value(kModerator)});
    waitUntil([&] { return !moderator.lines.empty(); }, 300);
    EXPECT_TRUE(moderator.lines.empty());
}

TEST_F(StandinPublicChat, OnlyAModeratorDeletesAPostAndEveryClientHearsIt)
{
    // Both senders use the same post, so only their rights differ.
    const Value post = Value::object({{u"postId"_s, Value("p1")}});
    send(marta, u"universalSendAdmin"_s, {post, Value("deletePostId")});
    waitUntil([&] { return !marta.messages.empty() || !moderator.messages.empty(); }, 300);
    EXPECT_TRUE(marta.messages.empty());
    EXPECT_TRUE(moderator.messages.empty());
    // The user's attempt must leave a recorded refusal, which tells it apart from a command that
    // was ignored.
    ASSERT_EQ(standin.refusals().size(), 1u);
    EXPECT_EQ(standin.refusals()[0].command, u"universalSendAdmin"_s);

    send(moderator, u"universalSendAdmin"_s, {post, Value("deletePostId")});
    ASSERT_TRUE(waitUntil([&] { return !marta.messages.empty() && !moderator.messages.empty(); }));
    for (const Party* p : {&marta, &moderator}) {
        // Index 0 is this deletion, because both lists were checked to be empty just before.
        EXPECT_EQ(p->messages[0].value(u"type"_s).toString(), u"deletePostId"_s);
        EXPECT_EQ(p->messages[0].value(u"postId"_s).toString(), u"p1"_s);
    }
    // A client joining later gets the post marked in the history.
    ASSERT_TRUE(waitUntil([&] {
        // An entry with id p1 has to be in the history already, as this test doesn't send it;
        // without one the wait runs out.
        for (const QVariant& e : marta.history())
            if (e.toMap().value(u"postId"_s) == u"p1"_s)
                return e.toMap().value(u"dellByAdm"_s).toBool();
        return false;
    }));
}

TEST_F(StandinPublicChat, EachGroupsHistoryKeepsItsScript)
{
    const std::vector<std::pair<QString, QString>> groups{
        {u"en"_s, u"hello"_s},
        {u"ru"_s, u"privet"_s},
        {u"ar"_s, u"\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u062C\u0645\u064A\u0639"_s},
        {u"ko"_s, u"\uC548\uB155\uD558\uC138\uC694 \uC5EC\uB7EC\uBD84"_s},
    };
    for (const auto& [group, text] : groups) {
        // Names the group in a failure message, as the assertions are the same for each one.
        SCOPED_TRACE(group.toStdString());
        zb::rtmp::SharedObject* so = marta.main.sharedObject(group);
        ASSERT_TRUE(so->connect());
        ASSERT_TRUE(waitUntil([&] { return so->isConnected(); }));
        const QVariantList history = so->value(u"history"_s).toVariant().toList();
        ASSERT_FALSE(history.isEmpty());
        EXPECT_EQ(history.first().toMap().value(u"text"_s).toString(), text);
    }
}

} // namespace
