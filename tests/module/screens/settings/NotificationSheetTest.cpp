/*
 * Checks the notification sheet end to end: a SwipeMenuNotification reads three flags from a local
 * HTTP server, taps flip them, and the form posts that reach the server are inspected. PushSheet
 * points the settings, session and push client at test objects and captures the log, then
 * openSheet() brings the sheet up. Two kinds of time are at work: run() moves animations and
 * delayed calls in test time, while waitFor() and qWait() give network traffic real time. A step
 * that sends must therefore first run() past the delay and then wait for the request. The tests
 * that talk to the server also search the captured log for the session id.
 */
#include "LocalHttpServer.h"
#include "SheetsFixture.h"
#include "module/lang/Str.h"
#include "module/screens/settings/SettingButton.h"
#include "module/screens/settings/SwipeMenuNotification.h"
#include "module/session/FMSRequest.h"
#include "module/ui/banner/UpMessage.h"
#include "module/ui/banner/UpMessager.h"
#include "module/ui/sliders/Sliders.h"
#include "platform/config/Deployment.h"
#include "platform/net/Http.h"
#include "platform/push/Push.h"

#include <QUrlQuery>
#include <QtQml/qqmlextensionplugin.h>

// These macros pull in the statically linked QML plugins. Nothing else here refers to their plugin
// classes, so in a static build the linker could drop them and the QML imports would fail.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)

using namespace sheets_test;
using zb::test::LocalHttpServer;

namespace {

// expectSidNeverLogged() looks for this as plain text, so it has to be a string that no unrelated
// log line would contain.
const QString kSid = QStringLiteral("5e55104d00000000000000000000beef");
// The read and the write share this path. The tests tell them apart by method, and a second
// server.reply() for the path changes what the write gets.
const QByteArray kPath = "/push/settings";
// goLive off, privateMsg on, friendBan off
const QByteArray kServerChoices = R"({"goLive":false,"privateMsg":true,"friendBan":false})";

class FakePush final : public zb::push::PushClient {
public:
    bool enabled = true;
    // A count rather than a flag, so a test can tell one request for permission from two.
    int registrations = 0;
    bool notificationsEnabled() const override { return enabled; }
    QString pushId() const override { return {}; }
    void sendTag(const QString&, const QString&) override {}
    void registerForNotifications() override { ++registrations; }
};

// Every line the test process logs, to look for the session id in them.
QStringList* g_log = nullptr;
// qInstallMessageHandler() takes a plain function pointer, which cannot carry a fixture, so the
// target list is reached through g_log. Lines are kept as "category text" and are not passed on to
// the previous handler.
void keepLine(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    // The category may be null, and is then stored as an empty string before the space.
    if (g_log)
        *g_log << QString::fromLatin1(context.category ? context.category : "") + u' ' + text;
}

class PushSheet : public SheetsFixture {
protected:
    void SetUp() override
    {
        SheetsFixture::SetUp();
        zb::config::setDeployment({});
        zb::net::setLimits({});
        Settings::protocol = QStringLiteral("http");
        // The value starts at "://" because the scheme is held apart in Settings::protocol. The
        // port comes from the server member, which exists before SetUp() runs.
        Settings::INFO_URL = QStringLiteral("://127.0.0.1:") + QString::number(server.port()) +
                             QStringLiteral("/lumo/");
        FMSRequest::setSession(kSid);
        zb::push::setClient(&push);
        // The log is captured before build(), so whatever building the window logs is also
        // searched for the session id.
        g_log = &log;
        previousHandler = qInstallMessageHandler(keepLine);
        build();
    }
    void TearDown() override
    {
        // The handler goes back first, then the pointers to log and push are cleared. Both are
        // members of this fixture, and a pointer left behind would outlive them.
        qInstallMessageHandler(previousHandler);
        g_log = nullptr;
        zb::push::setClient(nullptr);
        // Some tests shorten the timeouts, and the limits are global, so they are reset here for
        // the next test.
        zb::net::setLimits({});
        SheetsFixture::TearDown();
    }

    // Opens the sheet; with the read answered, waits for its rows.
    SwipeMenuNotification* openSheet(bool awaitRows = true)
    {
        // Pass false when the sheet is not expected to reach NORMAL through a read: the reply is
        // bad, the server hangs, or push is off. Waiting would then fail or be pointless.
        auto* sheet = open(new SwipeMenuNotification);
        if (awaitRows) {
            EXPECT_TRUE(waitFor(
                [sheet] { return sheet->currentState() == SwipeMenuNotification::NORMAL; }));
            settle();
            run(SliderOneButton::kMoveMs + 100); // the switches move to the values read
        }
        return sheet;
    }
    // Test time in frames, deferred calls run at each frame's end.
    void run(qint64 ms)
    {
        // Time is cut into frames of 16 ms with a shorter last one: run(100) makes six steps of 16
        // and one of 4. The clock moves first, so the ticker and the deferred calls both see the
        // new time. Zero or less does nothing.
        while (ms > 0) {
            const qint64 step = std::min<qint64>(16, ms);
            clock.advance(step);
            FrameTicker::instance().tick();
            FunctionUtils::update();
            ms -= step;
        }
    }
    QList<LocalHttpServer::Request> posts() const
    {
        // Collected anew on each call, so a caller that polls sees requests that have arrived
        // since the last look.
        QList<LocalHttpServer::Request> out;
        for (const auto& r : server.requests())
            if (r.method == "POST")
                out << r;
        return out;
    }
    // Waits for `n` writes to arrive; a count that should stay gets a short real wait.
    void expectPosts(int n)
    {
        // With too few writes this waits until the nth arrives. With enough already, it gives a
        // surplus write 100 ms to show up, and the final equality catches it. For n = 0 the second
        // branch is taken.
        if (n > posts().size())
            EXPECT_TRUE(waitFor([&] { return posts().size() >= n; }));
        else
            QTest::qWait(100);
        EXPECT_EQ(posts().size(), n);
    }
    static QString formValue(const LocalHttpServer::Request& r, const char* name)
    {
        // The body is parsed as a query string, and FullyDecoded turns the percent-encoded JSON
        // back into text that can be compared literally.
        return QUrlQuery(QString::fromUtf8(r.body))
            .queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
    }
    bool logged(const char* text) const
    {
        for (const QString& line : log)
            if (line.contains(QLatin1String(text)))
                return true;
        return false;
    }
    void expectSidNeverLogged() const
    {
        for (const QString& line : log)
            EXPECT_FALSE(line.contains(kSid)) << line.toStdString();
    }

    LocalHttpServer server;
    FakePush push;
    QStringList log;
    QtMessageHandler previousHandler = nullptr;
};

TEST_F(PushSheet, ShowsTheChoicesReadWithTheSession)
{
    server.reply(kPath, kServerChoices);
    auto* sheet = openSheet();

    ASSERT_EQ(server.requests().size(), 1);
    const auto& get = server.requests().first();
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.path, kPath);
    EXPECT_EQ(QUrlQuery(QString::fromLatin1(get.query)).queryItemValue(QStringLiteral("sid")),
              kSid);
    EXPECT_FALSE(sheet->goLive());
    EXPECT_TRUE(sheet->privateMsg());
    EXPECT_FALSE(sheet->friendBan());
    EXPECT_FALSE(sheet->slider(QStringLiteral("goLive"))->selected());
    EXPECT_TRUE(sheet->slider(QStringLiteral("privateMsg"))->selected());
    EXPECT_FALSE(sheet->slider(QStringLiteral("friendBan"))->selected());
    EXPECT_TRUE(part(sheet, QStringLiteral("normalGroup"))->isVisible());
    EXPECT_FALSE(part(sheet, QStringLiteral("loadingGroup"))->isVisible());
    expectSidNeverLogged();
}

// ---- the debounced write

enum class Op { Flip, FlipOnSwitch, Wait, Close, Expect };
struct Step {
    Op op;
    // Used by the two flip steps; the others leave it null.
    const char* key = nullptr;
    int n = 0; // ms to wait, or writes expected so far
};
struct WriteCase {
    const char* name;
    std::vector<Step> steps;
    QStringList bodies; // the `settings` of each write, in order
};

// Adding WithParamInterface to the fixture gives each case its own server, push client and log, so
// writes counted in one case cannot leak into another.
class PushWrites : public PushSheet, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(PushWrites, GoOutOnceTheFlipsSettle)
{
    const WriteCase& c = GetParam();
    server.reply(kPath, kServerChoices);
    auto* sheet = openSheet();
    // openSheet() has returned, so the read is already answered and this reply serves the writes.
    // Set any earlier, it would be given to the read, which needs three flags.
    server.reply(kPath, R"({"result":"ok"})");

    for (const Step& s : c.steps) {
        switch (s.op) {
        case Op::Flip:
        case Op::FlipOnSwitch: {
            const QString key = QString::fromLatin1(s.key);
            // A tap on the row and a tap on its switch must have the same effect. The cast gives
            // both arms of the conditional one pointer type.
            click(s.op == Op::Flip ? static_cast<QQuickItem*>(sheet->row(key))
                                   : sheet->slider(key));
            run(SliderOneButton::kMoveMs + 100); // the thumb's move
            break;
        }
        case Op::Wait:
            run(s.n);
            break;
        case Op::Close:
            sheet->backClicked();
            // The slide's frames at 16 ms each, plus four more frames so that work put off to the
            // next frame also runs.
            run(SlideAnimation::kFrames * 16 + 64);
            break;
        case Op::Expect:
            expectPosts(s.n);
            break;
        }
    }
    // Long enough for a write still waiting on its delay to leave, so the count below is final and
    // a surplus write is noticed.
    run(6000);
    expectPosts(int(c.bodies.size()));
    const auto sent = posts();
    // A wrong count does not stop the test, as EXPECT_EQ carries on, so the loop is bounded by
    // both lists to avoid indexing past the shorter one.
    for (int i = 0; i < sent.size() && i < c.bodies.size(); ++i) {
        EXPECT_EQ(sent[i].path, kPath);
        EXPECT_EQ(formValue(sent[i], "sid"), kSid);
        // members in the server's order, privateMsgFriend always on
        EXPECT_EQ(formValue(sent[i], "settings"), c.bodies[i]);
        EXPECT_TRUE(
            sent[i].headers.value("content-type").startsWith("application/x-www-form-urlencoded"));
    }
    expectSidNeverLogged();
}

const QString kGoLiveOn = QStringLiteral(
    R"({"goLive":true,"privateMsg":true,"privateMsgFriend":true,"friendBan":false})");

// Each flip itself spends kMoveMs + 100 ms. In the first case nothing has been sent at kMoveMs +
// 2400 ms after the tap, and one write is there at kMoveMs + 2600. In LaterFlipRestartsTheDelay
// the first flip is already 2 * kMoveMs + 3200 ms old when zero writes are expected, so a delay
// that did not restart would show. The last 1500 ms bring the second flip to kMoveMs + 2600, and
// one body carries both changes.
INSTANTIATE_TEST_SUITE_P(
    Debounce, PushWrites,
    ::testing::Values(
        WriteCase{"OneFlipWritesAfterTheDelay",
                  {{Op::Flip, "goLive"},
                   {Op::Wait, nullptr, 2300},
                   {Op::Expect, nullptr, 0},
                   {Op::Wait, nullptr, 200},
                   {Op::Expect, nullptr, 1}},
                  {kGoLiveOn}},
        WriteCase{
            "TapOnTheSwitchFlipsOnce",
            {{Op::FlipOnSwitch, "goLive"}, {Op::Wait, nullptr, 2500}, {Op::Expect, nullptr, 1}},
            {kGoLiveOn}},
        WriteCase{"TwoFlipsOfOneSwitchSendNothing",
                  {{Op::Flip, "goLive"}, {Op::Flip, "goLive"}, {Op::Wait, nullptr, 4000}},
                  {}},
        WriteCase{
            "LaterFlipRestartsTheDelay",
            {{Op::Flip, "goLive"},
             {Op::Wait, nullptr, 2000},
             {Op::Flip, "privateMsg"},
             {Op::Wait, nullptr, 1000},
             {Op::Expect, nullptr, 0},
             {Op::Wait, nullptr, 1500},
             {Op::Expect, nullptr, 1}},
            {QStringLiteral(
                R"({"goLive":true,"privateMsg":false,"privateMsgFriend":true,"friendBan":false})")}},
        WriteCase{
            "CloseSendsOnceOnTheNextFrame",
            {{Op::Flip, "friendBan"}, {Op::Close}, {Op::Expect, nullptr, 1}},
            {QStringLiteral(
                R"({"goLive":false,"privateMsg":true,"privateMsgFriend":true,"friendBan":true})")}},
        WriteCase{"CloseWithoutChangesSendsNothing", {{Op::Close}}, {}},
        WriteCase{
            "WriteAfterAWriteCarriesBoth",
            {{Op::Flip, "goLive"},
             {Op::Wait, nullptr, 2500},
             {Op::Expect, nullptr, 1},
             {Op::Flip, "friendBan"},
             {Op::Close},
             {Op::Expect, nullptr, 2}},
            {kGoLiveOn,
             QStringLiteral(
                 R"({"goLive":true,"privateMsg":true,"privateMsgFriend":true,"friendBan":true})")}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- what the write's outcome does

enum class Reply { Ok, OkNotJson, Status500, Timeout };
struct OutcomeCase {
    const char* name;
    Reply reply;
    bool saved;
};

class PushWriteOutcome : public PushSheet, public ::testing::WithParamInterface<OutcomeCase> {};

// The fields follow the server: a write that did not go through puts the switch back and
// says so, and closing then has nothing left to send.
TEST_P(PushWriteOutcome, FieldsChangeOnlyWhenTheWriteSucceeds)
{
    const OutcomeCase& c = GetParam();
    server.reply(kPath, kServerChoices);
    auto* sheet = openSheet();
    // The reply is changed after the sheet has read its choices, so the failure hits the write and
    // not the read.
    switch (c.reply) {
    case Reply::Ok:
        server.reply(kPath, R"({"result":"ok"})");
        break;
    case Reply::OkNotJson:
        server.reply(kPath, "<html>saved</html>", 200, "text/html");
        break;
    case Reply::Status500:
        server.reply(kPath, R"({"error":"down"})", 500);
        break;
    case Reply::Timeout:
        // 300 ms is far below the 60000 ms deadline, so the hanging write is given up quickly and
        // within the 5000 ms wait further down.
        zb::net::setLimits(
            {.transferTimeoutMs = 300, .maxReplyBytes = 1 << 20, .deadlineMs = 60000});
        server.hang(kPath);
        break;
    }
    QPointer<SwipeMenuNotification> alive(sheet);
    SliderOneButton* goLive = sheet->slider(QStringLiteral("goLive"));

    click(sheet->row(QStringLiteral("goLive")));
    run(SwipeMenuNotification::SEND_DELAY_MS + 100);
    // This proves the request has arrived, not that its answer was handled, hence the separate
    // wait for the outcome.
    expectPosts(1);
    // Success shows as the field changing and failure as the log line, so waiting for either ends
    // the wait in all four cases.
    ASSERT_TRUE(
        waitFor([&] { return sheet->goLive() || logged("push settings were not saved"); }, 5000));
    // After a failure the thumb has to travel back before the switch is compared.
    run(SliderOneButton::kMoveMs + 100);

    EXPECT_EQ(sheet->goLive(), c.saved);
    EXPECT_EQ(goLive->selected(), c.saved) << "the switch shows what the server holds";
    EXPECT_TRUE(sheet->privateMsg()) << "the other choices are untouched";
    // The message may be on screen already or still queued, so both places are looked at. An empty
    // string means the user was told nothing, which is what a saved write expects.
    const QString told = UpMessager::current() ? UpMessager::current()->text()
                         : UpMessager::messageQueue().isEmpty()
                             ? QString()
                             : UpMessager::messageQueue().first().text;
    EXPECT_EQ(told, c.saved ? QString() : Str::getBase(SwipeMenuNotification::SAVE_FAILED_KEY));

    sheet->backClicked();
    run(SlideAnimation::kFrames * 16 + 64);
    // Closing would flush a pending change. The count staying at 1 shows that neither a saved nor
    // a failed write leaves one behind.
    run(4000);
    expectPosts(1);
    expectSidNeverLogged();
}

// An HTML body with status 200 still counts as saved: the status decides, not the content of the
// reply.
INSTANTIATE_TEST_SUITE_P(Replies, PushWriteOutcome,
                         ::testing::Values(OutcomeCase{"Ok", Reply::Ok, true},
                                           OutcomeCase{"OkWithABodyNotRead", Reply::OkNotJson,
                                                       true},
                                           OutcomeCase{"Http500", Reply::Status500, false},
                                           OutcomeCase{"Timeout", Reply::Timeout, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a read that fails

struct ReadCase {
    const char* name;
    QByteArray body;
    int status;
    bool hang;
};

class PushReadFails : public PushSheet, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PushReadFails, StaysLoadingAndClosingSendsNothing)
{
    const ReadCase& c = GetParam();
    if (c.hang) {
        zb::net::setLimits(
            {.transferTimeoutMs = 300, .maxReplyBytes = 1 << 20, .deadlineMs = 60000});
        server.hang(kPath);
    } else {
        server.reply(kPath, c.body, c.status);
    }
    auto* sheet = openSheet(false);
    // The sheet stays in LOADING, so there is no state change to wait for. Either log line marks
    // the point where the read has been given up.
    ASSERT_TRUE(waitFor([&] {
        return logged("push settings could not be read") ||
               logged("push settings reply is not an object of three flags");
    }));
    settle();

    EXPECT_EQ(sheet->currentState(), SwipeMenuNotification::LOADING);
    EXPECT_TRUE(part(sheet, QStringLiteral("loadingIndicator"))->isVisible());
    EXPECT_FALSE(part(sheet, QStringLiteral("normalGroup"))->isVisible());
    sheet->backClicked();
    run(SlideAnimation::kFrames * 16 + 64);
    run(4000);
    // No choices were ever read, so there is nothing to compare with and closing must not write
    // made-up values over the server's.
    expectPosts(0);
    EXPECT_TRUE(PopUper::popups().isEmpty());
    expectSidNeverLogged();
}

// The last three are valid JSON with status 200 and still refused: an array, a flag given as text,
// and an object lacking friendBan. The timeout case hangs, so its body and status are unused.
INSTANTIATE_TEST_SUITE_P(
    BadReplies, PushReadFails,
    ::testing::Values(ReadCase{"NotJson", "<html>oops</html>", 200, false},
                      ReadCase{"Http500", R"({"goLive":true})", 500, false},
                      ReadCase{"Timeout", {}, 0, true},
                      ReadCase{"NotAnObject", "[true,true,true]", 200, false},
                      ReadCase{"FlagAsText",
                               R"({"goLive":"yes","privateMsg":true,"friendBan":false})", 200,
                               false},
                      ReadCase{"FlagMissing", R"({"goLive":true,"privateMsg":true})", 200, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- push turned off on the device

TEST_F(PushSheet, WithPushOffATapAsksForPermissionAndCloses)
{
    push.enabled = false;
    // The server offers privateMsg on, yet that switch is expected off below, so a read that
    // slipped through would show there as well as in the request list.
    server.reply(kPath, kServerChoices);
    auto* sheet = openSheet(false);

    EXPECT_EQ(sheet->currentState(), SwipeMenuNotification::NORMAL) << "no read to wait for";
    EXPECT_TRUE(sheet->disablePushNotification());
    for (const char* key : {"goLive", "privateMsg", "friendBan"})
        EXPECT_FALSE(sheet->slider(QLatin1String(key))->selected()) << key;

    click(sheet->row(QStringLiteral("privateMsg")));
    // The tap leads to the permission request instead of a flip, and the sheet starts closing
    // within the same click.
    EXPECT_EQ(push.registrations, 1);
    EXPECT_FALSE(sheet->showed());
    run(SlideAnimation::kFrames * 16 + 64);
    run(4000);
    EXPECT_TRUE(PopUper::popups().isEmpty());
    // A request sent by mistake needs real time to reach the server before the empty list means
    // anything.
    QTest::qWait(100);
    EXPECT_TRUE(server.requests().isEmpty()) << "nothing read or written without permission";
}

} // namespace
