/*
 * Sends requests through JSONAPI to a server on the local machine and checks both ends: the
 * method, address, query and form that arrive, and the callback that the reply or failure reaches.
 * The fixture points Settings at the server's port, counts callbacks in a Seen and collects
 * uncaught errors as text. Requests finish on the event loop, so a test prepares the reply, sends,
 * waits, and only then compares. The tests of text conversion and address building at the end need
 * no server.
 */
#include "module/utils/JSONAPI.h"

#include "LocalHttpServer.h"
#include "module/core/Settings.h"
#include "module/utils/FunctionUtils.h"
#include "platform/config/Deployment.h"
#include "platform/net/Http.h"

#include <cmath>

#include <QNetworkRequest>
#include <QTcpServer>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace lumo;

using zb::test::LocalHttpServer;

namespace {

// What the callbacks saw.
struct Seen {
    // Outcomes are counted, not flagged, so a callback that runs twice, or both running for one
    // request, is noticed.
    int successes = 0;
    int errors = 0;
    QVariant value;
    bool done() const { return successes + errors > 0; }
};

// Sets up the process-wide settings, network limits and error handler around each test, and
// supplies callbacks that write into seen.
class JSONAPITest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zb::config::setDeployment({});
        // Must come before the two assignments below, which it would otherwise undo.
        Settings::reset();
        zb::net::setLimits({});
        Settings::protocol = QStringLiteral("http");
        Settings::INFO_URL = QStringLiteral("://127.0.0.1:") + QString::number(server.port()) +
                             QStringLiteral("/lumo/");
        FunctionUtils::setErrorHandler([this](std::exception_ptr e) {
            try {
                // An exception_ptr cannot be read directly; throwing it again is the way to get at
                // its message.
                std::rethrow_exception(e);
            } catch (const std::exception& error) {
                reports.append(QString::fromUtf8(error.what()));
            }
        });
    }
    void TearDown() override
    {
        // The handler holds a pointer to this fixture, so it is removed before the fixture goes
        // away.
        FunctionUtils::setErrorHandler({});
        zb::net::setLimits({});
    }

    JSONAPI::Callback onSuccess()
    {
        return [this](const QVariant& v) {
            ++seen.successes;
            seen.value = v;
        };
    }
    JSONAPI::ErrorCallback onError()
    {
        return [this] { ++seen.errors; };
    }
    // Lets the event loop run on a little after the first outcome, so a second callback
    // would be seen too.
    void settle()
    {
        // Returns as soon as either callback has run. A request given no callback for its outcome
        // never satisfies this, so tests of that kind wait for something else.
        EXPECT_TRUE(LocalHttpServer::waitFor([this] { return seen.done(); }, 10000));
        LocalHttpServer::waitFor([] { return false; }, 50);
    }
    QString url(const char* path) const { return server.base() + QLatin1String(path); }

    LocalHttpServer server;
    Seen seen;
    QStringList reports; // what reached the handler of uncaught errors
};

TEST_F(JSONAPITest, PostSendsAFormToTheSideApiMethod)
{
    server.reply("/lumo/set_lang", "{}");
    // With no success callback nothing in seen would change, so the test waits for the request to
    // reach the server instead of calling settle().
    JSONAPI::POST(QStringLiteral("set_lang"), {},
                  QVariantMap{{QStringLiteral("uid"), QStringLiteral("u 1&x=y")},
                              {QStringLiteral("lang"), QStringLiteral("ru")},
                              {QStringLiteral("country"), QStringLiteral("RU")}});
    ASSERT_TRUE(LocalHttpServer::waitFor([this] { return server.requests().size() == 1; }));
    const auto& req = server.requests().at(0);
    EXPECT_EQ("POST", req.method);
    EXPECT_EQ("/lumo/set_lang", req.target);
    EXPECT_EQ("application/x-www-form-urlencoded", req.headers.value("content-type"));
    const QUrlQuery form(QString::fromLatin1(req.body));
    // The uid holds both & and =. If they were sent unescaped the body would split into more than
    // three items.
    EXPECT_EQ(3, form.queryItems().size());
    EXPECT_EQ(QStringLiteral("u 1&x=y"),
              form.queryItemValue(QStringLiteral("uid"), QUrl::FullyDecoded));
    EXPECT_EQ(QStringLiteral("ru"), form.queryItemValue(QStringLiteral("lang")));
    EXPECT_EQ(QStringLiteral("RU"), form.queryItemValue(QStringLiteral("country")));
}

TEST_F(JSONAPITest, GetPutsVariablesIntoTheQuery)
{
    server.reply("/lumo/get_user_account_data", R"({"email":"a@b.c"})");
    JSONAPI::GET(QStringLiteral("get_user_account_data"), onSuccess(),
                 QVariantMap{{QStringLiteral("user_id"), 42},
                             {QStringLiteral("sid"), QStringLiteral("s+1")}});
    settle();
    ASSERT_EQ(1, server.requests().size());
    EXPECT_EQ("GET", server.requests().at(0).method);
    // The variables go out in key order, so sid precedes user_id although it was given second. The
    // plus sign is written as %2B because a bare + in a query is commonly read back as a space.
    EXPECT_EQ("sid=s%2B1&user_id=42", server.requests().at(0).query);
    EXPECT_TRUE(server.requests().at(0).body.isEmpty());
    EXPECT_EQ(QStringLiteral("a@b.c"),
              seen.value.toMap().value(QStringLiteral("email")).toString());
}

TEST_F(JSONAPITest, LoadKeepsAQueryAlreadyInTheAddressAndSendsAFormRecordAsItIs)
{
    server.reply("/email", "x");
    QUrlQuery record;
    record.addQueryItem(QStringLiteral("sid"), QStringLiteral("abc"));
    // The record goes in as a QUrlQuery rather than a map, and is appended after v=1 with an &.
    // The final false turns JSON parsing off, so the reply "x" counts as a success.
    JSONAPI::load(url("/email?v=1"), onSuccess(), QStringLiteral("GET"),
                  QVariant::fromValue(record), false);
    settle();
    ASSERT_EQ(1, server.requests().size());
    EXPECT_EQ("v=1&sid=abc", server.requests().at(0).query);
}

TEST_F(JSONAPITest, TextRepliesArriveUnparsed)
{
    // The leading spaces and the stray brace show that the text is neither trimmed nor parsed.
    server.reply("/send", "  not json {", 200, "text/plain");
    JSONAPI::load(url("/send"), onSuccess(), QStringLiteral("GET"), {}, false, true, onError());
    settle();
    EXPECT_EQ(1, seen.successes);
    EXPECT_EQ(0, seen.errors);
    EXPECT_EQ(QStringLiteral("  not json {"), seen.value.toString());
}

TEST_F(JSONAPITest, DeleteWithoutCallbackIsSentAndListenedToByNobody)
{
    server.reply("/payouts/7", "not json");
    JSONAPI::load(url("/payouts/7"), {}, QStringLiteral("DELETE"));
    ASSERT_TRUE(LocalHttpServer::waitFor([this] { return server.requests().size() == 1; }));
    EXPECT_EQ("DELETE", server.requests().at(0).method);
    EXPECT_TRUE(server.requests().at(0).body.isEmpty());
    LocalHttpServer::waitFor([] { return false; }, 50); // the reply is taken and dropped
}

// One reply from the server and the outcome it must lead to.
struct ReplyCase {
    const char* name;
    QByteArray body;
    int status;
    bool ok;
    QVariant value;       // when ok
    // Stays false for the error statuses 500 and 404: those reach the error callback but leave
    // nothing with the handler of uncaught errors.
    bool notJson = false; // the parse fails, which is reported as an uncaught error too
};

void PrintTo(const ReplyCase& c, std::ostream* os)
{
    *os << c.name;
}

// Builds on JSONAPITest, so each row runs with its own server, counters and reports.
class JSONAPIReplies : public JSONAPITest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(JSONAPIReplies, ReachExactlyOneCallback)
{
    const ReplyCase c = GetParam();
    server.reply("/r", c.body, c.status);
    JSONAPI::load(url("/r"), onSuccess(), QStringLiteral("POST"),
                  QVariantMap{{QStringLiteral("a"), 1}}, true, true, onError());
    settle();
    EXPECT_EQ(c.ok ? 1 : 0, seen.successes);
    EXPECT_EQ(c.ok ? 0 : 1, seen.errors);
    if (c.ok) {
        // QVariant compares numbers by value across numeric types, so 42 matches whether the
        // parser produced an integer or a double.
        EXPECT_EQ(c.value, seen.value);
    }
    // Checked for successful rows too, which must report nothing. The ASSERT protects the reads of
    // reports[0] below.
    ASSERT_EQ(reports.size(), c.notJson ? 1 : 0) << reports.join(u'\n').toStdString();
    if (c.notJson) {
        EXPECT_TRUE(reports[0].contains(QLatin1String("not JSON"))) << reports[0].toStdString();
        EXPECT_TRUE(reports[0].contains(QLatin1String("/r"))) << "names where the reply came from";
    }
}

TEST_F(JSONAPITest, AReplyThatIsNotJsonIsReportedEvenWithoutAnErrorCallback)
{
    server.reply("/lumo/r", "<html>", 200);
    // No error callback is passed, so neither counter will move. The test waits for the report
    // itself.
    JSONAPI::GET(QStringLiteral("r"), onSuccess());
    EXPECT_TRUE(LocalHttpServer::waitFor([this] { return !reports.isEmpty(); }, 10000));
    EXPECT_EQ(seen.successes, 0);
    EXPECT_EQ(reports.size(), 1);
}

// Any single JSON value is accepted, bare numbers and texts included. The row twoValues guards
// against parsing by wrapping the reply in brackets: 1,2 would become the valid array [1,2]. In
// the last two rows the body is valid JSON, yet the status alone makes the request fail.
INSTANTIATE_TEST_SUITE_P(
    Table, JSONAPIReplies,
    ::testing::Values(ReplyCase{"object", R"({"result":{"n":1.5,"list":[1,"x",null]}})", 200, true,
                                QVariantMap{
                                    {QStringLiteral("result"),
                                     QVariantMap{{QStringLiteral("n"), 1.5},
                                                 {QStringLiteral("list"),
                                                  QVariantList{1, QStringLiteral("x"),
                                                               QVariant::fromValue(nullptr)}}}}}},
                      ReplyCase{"array", "[1,2]", 200, true, QVariantList{1, 2}},
                      ReplyCase{"bareNumber", "42", 200, true, 42},
                      ReplyCase{"bareText", R"("ok")", 200, true, QStringLiteral("ok")},
                      ReplyCase{"whitespaceAround", " \n{} \n", 200, true, QVariantMap{}},
                      ReplyCase{"empty", "", 200, false, {}, true},
                      ReplyCase{"html", "<html>oops</html>", 200, false, {}, true},
                      ReplyCase{"truncatedJson", R"({"result":{"n":)", 200, false, {}, true},
                      ReplyCase{"twoValues", "1,2", 200, false, {}, true},
                      ReplyCase{"bracketInjection", "1],[2", 200, false, {}, true},
                      ReplyCase{"serverError", R"({"error":"x"})", 500, false, {}},
                      ReplyCase{"notFound", "{}", 404, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(JSONAPITest, TransportFailuresReachOnlyTheErrorCallbackOnce)
{
    struct Row {
        const char* name;
        std::function<void()> arrange;
        QString address;
    };
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        // Port 0 asks the system for a free port. The listener closes at the end of this block,
        // which leaves a port number where nothing answers.
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    server.closeWithoutReply("/dropped");
    server.truncate("/truncated", R"({"result":)", 1000);
    server.hang("/silent");
    server.huge("/huge", 2 * 1024 * 1024, false);
    // Lowered so that the silent and huge rows fail well within the wait in settle(). The size
    // limit is 524288 bytes, a quarter of the 2097152 that /huge is given.
    zb::net::setLimits({300, 512 * 1024});

    const Row rows[] = {
        {"unreachable", {}, QStringLiteral("http://127.0.0.1:%1/x").arg(closedPort)},
        {"dropped", {}, url("/dropped")},
        {"truncated", {}, url("/truncated")},
        {"timeout", {}, url("/silent")},
        {"huge", {}, url("/huge")},
    };
    for (const Row& r : rows) {
        // Each row starts from zero; otherwise the second row would already count two errors.
        seen = {};
        JSONAPI::load(r.address, onSuccess(), QStringLiteral("GET"), {}, true, true, onError());
        // Also gives a late second callback time to arrive, so it is charged to this row and not
        // to the next.
        settle();
        EXPECT_EQ(0, seen.successes) << r.name;
        EXPECT_EQ(1, seen.errors) << r.name;
    }
}

TEST_F(JSONAPITest, WithoutAnErrorCallbackAFailureEndsSilently)
{
    server.reply("/bad", "not json");
    JSONAPI::POST(QStringLiteral("../bad"), onSuccess());
    // Nothing in seen changes when this works, so the test waits for the request and then a little
    // longer for a callback that must not come.
    ASSERT_TRUE(LocalHttpServer::waitFor([this] { return server.requests().size() == 1; }));
    LocalHttpServer::waitFor([] { return false; }, 100);
    EXPECT_EQ(0, seen.successes);
}

TEST(JSONAPIForm, ValuesAreWrittenAsText)
{
    struct Row {
        QVariant value;
        const char* text;
    };
    // Whole doubles lose their decimal point, 1 << 40 keeps all its digits, and a list becomes its
    // elements joined by commas, without brackets.
    const Row rows[] = {
        {1.0, "1"},
        {1.5, "1.5"},
        {-0.25, "-0.25"},
        {std::nan(""), "NaN"},
        {HUGE_VAL, "Infinity"},
        {42, "42"},
        {qlonglong(1) << 40, "1099511627776"},
        {true, "true"},
        {false, "false"},
        {QStringLiteral("é"), "é"},
        {QVariantList{1, QStringLiteral("a"), 2.5}, "1,a,2.5"},
        {QVariant::fromValue(nullptr), "null"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(QString::fromUtf8(r.text), JSONAPI::toText(r.value)) << r.text;
    // The é is escaped as its two UTF-8 bytes C3 A9, and the space becomes %20 rather than +.
    EXPECT_EQ("a=1&b=%C3%A9%20%26%3D%2B",
              JSONAPI::formEncode(QVariantMap{{QStringLiteral("a"), 1},
                                              {QStringLiteral("b"), QStringLiteral("é &=+")}}));
}

TEST(JSONAPIAddress, IsProtocolThenInfoUrlThenMethod)
{
    Settings::protocol = QStringLiteral("https");
    Settings::INFO_URL = QStringLiteral("://api.test/lumo/");
    EXPECT_EQ(QStringLiteral("https://api.test/lumo/set_lang"),
              JSONAPI::methodUrl(QStringLiteral("set_lang")));
}

} // namespace
