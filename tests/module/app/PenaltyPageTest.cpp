// The penalty page the server demands: asked of the web platform with the session, or the guest
// page without one, and opened in the launcher's web view.
#include "AppFixture.h"
#include "LocalHttpServer.h"
#include "events/EventOpenProfile.h"
#include "module/session/FMSRequest.h"
#include "module/users/PoolUsers.h"
#include "module/users/User.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace lumo;
using namespace Qt::StringLiterals;
using zb::test::LocalHttpServer;

namespace {

// Runs the demand against a local HTTP server and collects the addresses that would be opened, so
// no web view is needed. Derived tests choose the session, the user and the server's answer.
class PenaltyPage : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        english({});
        startApp();
        // The port is known only at run time, so the deployment is built here. The web host is the
        // local server, while the platform host is a different name, which the rows with a page to
        // open rely on.
        const QString web = u"127.0.0.1:%1"_s.arg(server.port());
        zb::config::setDeployment(
            QJsonObject{{u"hosts"_s, QJsonObject{{u"web"_s, web}, {u"platform"_s, u"pay.test"_s}}},
                        {u"paths"_s, QJsonObject{{u"playerPages"_s, u"/players"_s}}}});
        Settings::protocol = u"http"_s;
        zb::events::addListener(stage, zb::events::EventOpenProfile::OPEN_PROFILE, stage,
                                [this](zb::events::Event& e) {
                                    // An event of another type or one that does not bubble is
                                    // noted as "malformed" instead of being skipped, so the
                                    // comparison of the opened list fails on it.
                                    auto* p = qobject_cast<zb::events::EventOpenProfile*>(&e);
                                    opened << (p && p->bubbles() ? p->url() : u"malformed"_s);
                                });
    }
    void signIn(const QString& session) { FMSRequest::setSession(session); }
    void asUser(const QString& id)
    {
        UserPtr me = User::make(id);
        PoolUsers::addUser(me);
        My::setInfo(me);
    }
    // Returns false when the request is still pending at the end of the wait, so callers have to
    // assert it.
    bool settled()
    {
        return LocalHttpServer::waitFor([] { return !UniversalActions::penaltyRequestPending(); });
    }

    LocalHttpServer server;
    QStringList opened;
};

struct ReplyCase {
    const char* name;
    const char* body;
    bool drop;         // the connection closes without an answer
    const char* opens; // empty: nothing opens
};
void PrintTo(const ReplyCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each row is one answer of the platform to the same demand, and the address it should open, if
// any.
class PlatformReply : public PenaltyPage, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(PlatformReply, OpensOnlyAPageItCanUse)
{
    const ReplyCase& c = GetParam();
    if (c.drop)
        server.closeWithoutReply("/api");
    else
        server.reply("/api", c.body);
    signIn(u"s-1"_s);
    // Set to true first, so that the false below shows the demand itself has stopped reconnecting,
    // before any answer is in.
    FMSRequest::setAllowRec(true);
    UniversalActions::toOurSite();
    EXPECT_FALSE(FMSRequest::allowRec()) << "reconnecting stops at once";
    ASSERT_TRUE(settled());
    // Looks at the first character: an empty text stands for an empty list, not for a list with
    // one empty address.
    EXPECT_EQ(opened, *c.opens ? QStringList{QString::fromUtf8(c.opens)} : QStringList());
    // The network layer sends a request again once when its connection drops unanswered.
    const qsizetype sent = server.requests().size();
    // At least one and not exactly one, because the dropped case may be sent twice. The loop below
    // holds a repeated request to the same content.
    ASSERT_GE(sent, 1);
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/api");
        EXPECT_EQ(request.body, UniversalActions::inviteRequestBody(u"qlr"_s, QString(), u"s-1"_s));
    }
    // Nothing waits: the next demand asks again.
    UniversalActions::toOurSite();
    EXPECT_TRUE(LocalHttpServer::waitFor([&] { return server.requests().size() > sent; }));
    EXPECT_TRUE(settled());
}

// A failure that comes after the module was reset belongs to nobody: the new request waits on.
TEST_F(PenaltyPage, FailureFromBeforeAResetChangesNothing)
{
    // Listening on port 0 gets a free port from the system. Once closed again, nothing listens
    // there and a connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 refused = closed.serverPort();
    closed.close();
    zb::config::setDeployment(
        QJsonObject{{u"hosts"_s, QJsonObject{{u"web"_s, u"127.0.0.1:%1"_s.arg(refused)}}}});
    signIn(u"s-1"_s);
    // The request goes out to the closed port and the reset follows at once, before the event loop
    // can deliver the refusal.
    UniversalActions::toOurSite();
    UniversalActions::reset();
    zb::config::setDeployment(
        QJsonObject{{u"hosts"_s, QJsonObject{{u"web"_s, u"127.0.0.1:%1"_s.arg(server.port())}}}});
    // The new request stays unanswered, so it can stop pending only if the old failure is wrongly
    // taken for its own.
    server.hang("/api");
    UniversalActions::toOurSite();
    ASSERT_TRUE(LocalHttpServer::waitFor([this] { return server.requests().size() == 1; }));
    // The refusal of the first request arrives within this wait.
    LocalHttpServer::waitFor([] { return false; }, 200);
    EXPECT_TRUE(UniversalActions::penaltyRequestPending());
}

// The one row that opens has an https address on the platform host, pay.test. The next rows change
// one thing each: another host, http in place of https, or the linkToTolvane parameter on another
// host. The rest give no usable text: an empty result, a number, a body that is not JSON, and no
// answer at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlatformReply,
    ::testing::Values(ReplyCase{"ResultOpensInTheWebView",
                                R"({"result":"https://pay.test/fine?t=1"})", false,
                                "https://pay.test/fine?t=1"},
                      ReplyCase{"PageOnAnotherHostOpensNothing",
                                R"({"result":"https://evil.test/fine?t=1"})", false, ""},
                      ReplyCase{"PlainHttpPageOpensNothing",
                                R"({"result":"http://pay.test/fine?t=1"})", false, ""},
                      ReplyCase{"LinkToTolvaneOpensNothing",
                                R"({"result":"https://x.test/?linkToTolvane=1"})", false, ""},
                      ReplyCase{"EmptyResultOpensNothing", R"({"result":""})", false, ""},
                      ReplyCase{"ResultNotATextOpensNothing", R"({"result":5})", false, ""},
                      ReplyCase{"NoJsonOpensNothing", "<html>busy</html>", false, ""},
                      ReplyCase{"FailedRequestOpensNothing", "", true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PenaltyPage, SecondDemandWhileAskingLeavesTheFlagAlone)
{
    // Without an answer the first demand stays pending for the whole test.
    server.hang("/api");
    signIn(u"s-1"_s);
    UniversalActions::toOurSite();
    ASSERT_TRUE(LocalHttpServer::waitFor([this] { return server.requests().size() == 1; }));
    // The first demand has cleared the flag. Raising it again shows whether the second one touches
    // it.
    FMSRequest::setAllowRec(true);
    UniversalActions::toOurSite();
    EXPECT_TRUE(FMSRequest::allowRec());
    EXPECT_TRUE(UniversalActions::penaltyRequestPending());
    // Gives a wrongly sent second request 100 ms to arrive before the count is checked.
    LocalHttpServer::waitFor([] { return false; }, 100);
    EXPECT_EQ(server.requests().size(), 1);
}

struct GuestCase {
    const char* name;
    // The signed-in user's id, used in the address when the server names no guest id.
    QString ownId;
    QString guestId;
    const char* opens;
};
void PrintTo(const GuestCase& c, std::ostream* os)
{
    *os << c.name;
}

class GuestPage : public PenaltyPage, public ::testing::WithParamInterface<GuestCase> {};

TEST_P(GuestPage, WithoutSessionTheGuestPageOpensWithoutRequest)
{
    const GuestCase& c = GetParam();
    asUser(c.ownId);
    // No session was set, so the address is built locally. It is opened within the call, which is
    // why the checks follow without a wait.
    UniversalActions::toOurSite(u"qlr"_s, true, QString(), c.guestId);
    EXPECT_EQ(opened, QStringList{u"http://127.0.0.1:%1"_s.arg(server.port()) +
                                  QString::fromUtf8(c.opens)});
    EXPECT_TRUE(server.requests().isEmpty());
    // The second argument was true, so reconnecting stops here as well, though no request is sent.
    EXPECT_FALSE(FMSRequest::allowRec());
}

// The id named by the server wins over the own one. It is percent-encoded, so "g&x=1 2" becomes
// g%26x%3D1%202 and cannot add a parameter of its own to the address.
INSTANTIATE_TEST_SUITE_P(Cases, GuestPage,
                         ::testing::Values(GuestCase{"OwnId", u"00ff12"_s, QString(),
                                                     "/players/finepage/lumo?device_id=00ff12"},
                                           GuestCase{
                                               "ServerNamedId", u"00ff12"_s, u"g&x=1 2"_s,
                                               "/players/finepage/lumo?device_id=g%26x%3D1%202"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PenaltyPage, RegisteredUserWithoutSessionAsksForNothing)
{
    asUser(u"a00000000000000000000000000000a1"_s);
    // The second argument is false here, and the flag keeps the true it has after a reset.
    UniversalActions::toOurSite(u"qlr"_s, false);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(FMSRequest::allowRec()) << "the flag stays without the stop";
}

// The body is built by a static function from its arguments, so this test needs neither the server
// nor the fixture.
TEST(PenaltyPageBody, MembersInOrderAndValuesEscaped)
{
    const QString session = u"a\"b\\c"_s;
    const QByteArray body = UniversalActions::inviteRequestBody(u"qlr"_s, u"r/x"_s, session);
    // Compared as bytes, so the order of the members and the lack of spaces count. The quote and
    // the backslash in the session must come out as \" and \\, or the value would end early.
    EXPECT_EQ(body, R"({"jsonrpc":"2.0","method":"getInviteUri","params":{"app":"qlr",)"
                    R"("redirect_uri":"r/x","access_token":"a\"b\\c"},"id":"1"})");
    QJsonParseError error{};
    // Reading the body back shows that the escaped text is valid JSON and gives the session
    // unchanged.
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(doc[u"params"_s][u"access_token"_s].toString(), session);
}

} // namespace
