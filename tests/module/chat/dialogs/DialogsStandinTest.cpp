// The dialog store against the in-process stand-in on a loopback port: its pages come from the
// log service of the session's own user, and a private line reaches the addressee live and in
// both users' logs.
#include "ManualClock.h"
#include "RtmpStandin.h"
#include "TempDir.h"
#include "Wait.h"
#include "module/chat/dialogs/SwipeMenuDialog.h"
#include "module/chat/dialogs/SwipeMenuDialogsList.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/session/FMSRequest.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "platform/rtmp/Connection.h"

#include <gtest/gtest.h>

using namespace lumo;
using namespace Qt::StringLiterals;
using zb::amf::Value;
using zb::standin::SideApps;

namespace {

const QString kMarta = u"a00000000000000000000000000000a1"_s; // sess-user-1
const QString kDana = u"d00000000000000000000000000000d1"_s;  // sess-friends-1
const QString kCid = u"c00000000000000000000000000000c1"_s;

class DialogsStandin : public ::testing::Test {
protected:
    DialogsStandin()
    {
        resetModuleState();
        EXPECT_TRUE(standin.listen());
        Settings::FMS_URL = standin.mainUrl();
        FMSRequest::setSession(u"sess-user-1"_s);
        My::setInfo(User::make(kMarta));
    }
    ~DialogsStandin() override { resetModuleState(); }

    // 25 lines: Dana's odd ones in, the rest out to Cid, a second apart.
    void fillLog()
    {
        std::vector<SideApps::LogLine> lines;
        for (int i = 0; i < 25; ++i) {
            // i = 0 to 24 gives Dana the 12 odd lines and Cid the 13 even ones. Dana's newest, i =
            // 23, is incoming; Cid's, i = 24, is outgoing. The tests' counts of 12 lines and one
            // unread dialog follow from this.
            const qint64 t = 1766900000 + i;
            const QString peer = i % 2 ? kDana : kCid;
            lines.push_back({double(t), QString::number(t) + peer + (i % 2 ? u'>' : u'<') +
                                            u" line "_s + QString::number(i)});
        }
        // A user's log is kept under the user's id followed by "_privs".
        standin.side().setLog(kMarta + u"_privs"_s, std::move(lines));
    }
    // Adds up the lines of all dialogs, so a line stored twice shows as a total above what the log
    // holds.
    static size_t stored()
    {
        size_t n = 0;
        for (const auto& lines : SwipeMenuDialog::myDialogs())
            n += lines.size();
        return n;
    }
    // A raw main connection signed in with a session; `calls` takes its responseFMS messages.
    bool signIn(zb::rtmp::Connection& c, zb::rtmp::ClientObject& client, const QString& session,
                std::vector<QVariantMap>& calls)
    {
        // Handlers are added before connecting, so a message sent right after the connection comes
        // up finds them. Messages are appended through a reference to the caller's vector.
        client.add(u"responseFMS"_s, [&calls](const zb::rtmp::Args& args) {
            calls.push_back(args.at(0).toVariant().toMap());
            return Value::undefined();
        });
        client.add(u"loginned"_s, [](const zb::rtmp::Args&) { return Value::undefined(); });
        c.setClient(&client);
        c.setObjectEncoding(zb::rtmp::Encoding::Amf3);
        c.connectTo(standin.mainUrl() + u"nolt"_s,
                    {Value::object({{u"langGroup"_s, Value("en")},
                                    {u"session"_s, Value(session)},
                                    {u"gen"_s, Value(49.0)},
                                    {u"launcPlatform"_s, Value("and")}})});
        // True means that the connection came up and justLogin was sent, not that the server has
        // handled it; a test that needs both users signed in has to wait for that on the server's
        // side.
        if (!zb::test::waitUntil([&] { return c.isConnected(); }))
            return false;
        c.call(u"justLogin"_s, {}, {Value(session)});
        return true;
    }

    zb::test::ManualClock clock{1000};
    zb::test::TempDataDir dataDir;
    zb::standin::RtmpStandin standin;
};

// Runs one scenario with compressed and with plain pages, so both forms must end in the same
// stored lines.
class PageForms : public DialogsStandin,
                  public ::testing::WithParamInterface<SideApps::PageForm> {};

TEST_P(PageForms, TheNewestLinesThenOlderPagesUntilTheLogEnds)
{
    standin.side().setPageForm(GetParam());
    fillLog();
    SwipeMenuDialog::loadPrivs(true);
    // The page count goes up when a reply has been taken in, so waiting for it also makes the
    // checks on stored lines below valid.
    ASSERT_TRUE(zb::test::waitUntil([] { return SwipeMenuDialog::privsPagesLoaded() == 1; }));
    EXPECT_EQ(stored(), 25u);
    EXPECT_EQ(SwipeMenuDialog::dialog(kDana).size(), 12u);
    EXPECT_EQ(int(Settings::unreadDialogs), 1) << "Cid's newest line is Marta's own";

    // Page 1 overlaps what the newest request brought: nothing is stored twice.
    SwipeMenuDialog::loadPrivs();
    ASSERT_TRUE(zb::test::waitUntil([] { return SwipeMenuDialog::privsPagesLoaded() == 2; }));
    EXPECT_EQ(stored(), 25u);
    // The newest lines and page 1 have already brought in the whole log; this request meets its
    // end and sets loadedAll().
    SwipeMenuDialog::loadPrivs();
    ASSERT_TRUE(zb::test::waitUntil([] { return SwipeMenuDialog::loadedAll(); }));
    const auto& dana = SwipeMenuDialog::dialog(kDana);
    // With a strict comparison, lines of equal time pass and a line older than the one before it
    // fails.
    EXPECT_TRUE(std::is_sorted(dana.begin(), dana.end(), [](const auto& a, const auto& b) {
        return a->timestamp() < b->timestamp();
    }));
}

INSTANTIATE_TEST_SUITE_P(
    Forms, PageForms, ::testing::Values(SideApps::PageForm::Compressed, SideApps::PageForm::Plain),
    [](const auto& info) { return info.param == SideApps::PageForm::Plain ? "Plain" : "Zlib"; });

// The request has to reach the server before "nothing stored" means anything. The count of loaded
// pages stays 0, so a bad page does not move paging forward.
TEST_F(DialogsStandin, AnUnreadablePageStoresNothingAndStartsOver)
{
    standin.side().setPageForm(SideApps::PageForm::NotZlib);
    fillLog();
    SwipeMenuDialog::loadPrivs(true);
    ASSERT_TRUE(zb::test::waitUntil(
        [&] { return standin.side().count(SideApps::LOG_APP, u"getNewLogs"_s) == 1; }));
    // The condition never holds, so this is a plain 200 ms wait: there is no event for a reply
    // that must change nothing.
    zb::test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(stored(), 0u);
    EXPECT_EQ(SwipeMenuDialog::privsPagesLoaded(), 0);
}

// The session decides whose log is read: another user's session gets nothing.
TEST_F(DialogsStandin, TheLogIsServedOnlyToItsOwnersSession)
{
    fillLog();
    // The current user stays Marta while the session becomes Dana's. The refusal is awaited first,
    // then a further 200 ms gives any stray reply time to show up.
    FMSRequest::setSession(u"sess-friends-1"_s);
    SwipeMenuDialog::loadPrivs(true);
    ASSERT_TRUE(zb::test::waitUntil([&] { return !standin.side().refusals().empty(); }));
    zb::test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(stored(), 0u);
}

TEST_F(DialogsStandin, APrivateLineReachesTheAddresseeLiveAndInBothLogs)
{
    zb::rtmp::Connection marta, dana;
    zb::rtmp::ClientObject martaClient, danaClient;
    std::vector<QVariantMap> toMarta, toDana;
    ASSERT_TRUE(signIn(marta, martaClient, u"sess-user-1"_s, toMarta));
    ASSERT_TRUE(signIn(dana, danaClient, u"sess-friends-1"_s, toDana));
    // signIn() returns once justLogin is sent; the line can be relayed only when the server knows
    // both users.
    ASSERT_TRUE(zb::test::waitUntil([&] { return standin.mainClients().size() == 2; }));
    // The sender is the session's user, whatever the line claims.
    dana.call(
        u"msgToLivingroom"_s, {},
        {Value::object(
             {{u"from"_s, Value(kCid)}, {u"text"_s, Value(" hi <3")}, {u"private"_s, Value(true)}}),
         Value(kMarta)});
    // One line causes two messages: the addressee gets the line itself and the sender gets the
    // "scss" result.
    ASSERT_TRUE(zb::test::waitUntil([&] { return !toMarta.empty() && !toDana.empty(); }));
    EXPECT_EQ(toMarta[0].value(u"type"_s).toString(), u"privateMsg"_s);
    EXPECT_EQ(toMarta[0].value(u"result"_s).toString(), u"getPrivateMsg"_s);
    const QVariantMap msg = toMarta[0].value(u"msg"_s).toMap();
    EXPECT_EQ(msg.value(u"from"_s).toString(), kDana);
    // The text holds a '<', which is also the sign for an outgoing line in the log, so this line
    // also shows that the text survives the trip through the log further down.
    EXPECT_EQ(msg.value(u"text"_s).toString(), u" hi <3"_s);
    EXPECT_EQ(toDana[0].value(u"result"_s).toString(), u"scss"_s);

    // Marta's store takes the live line, then her log's copy of it is the same line.
    const MessageModelPtr live = MessageModel::fromAMF(msg);
    // The same line now comes in twice, live and from the log; one stored entry shows that the two
    // were matched.
    SwipeMenuDialog::addPrivate(kDana, live);
    SwipeMenuDialog::loadPrivs(true);
    ASSERT_TRUE(zb::test::waitUntil([] { return SwipeMenuDialog::privsPagesLoaded() == 1; }));
    ASSERT_EQ(SwipeMenuDialog::dialog(kDana).size(), 1u);
    EXPECT_EQ(SwipeMenuDialog::dialog(kDana)[0]->text(), u" hi <3"_s);
    // A value equals its own trunc() only when it has no fraction: 5.0 passes, 5.25 does not.
    EXPECT_EQ(SwipeMenuDialog::dialog(kDana)[0]->timestamp(),
              std::trunc(SwipeMenuDialog::dialog(kDana)[0]->timestamp()))
        << "the line took the log's whole-second time";
    EXPECT_EQ(standin.side().newLines(kDana + u"_privs"_s, 0).size(), 1);
    // In Dana's log the peer is Marta and '<' marks the line as outgoing; the text " hi <3"
    // follows with its leading blank.
    EXPECT_TRUE(standin.side().newLines(kDana + u"_privs"_s, 0)[0].endsWith(kMarta + u"< hi <3"_s));

    // A line to oneself, or breaking lines, is refused and relayed nowhere.
    dana.call(u"msgToLivingroom"_s, {},
              {Value::object({{u"text"_s, Value(" a\nb")}}), Value(kMarta)});
    dana.call(u"msgToLivingroom"_s, {}, {Value::object({{u"text"_s, Value(" me")}}), Value(kDana)});
    // Waiting for both refusals makes sure the two lines were handled before the relay count is
    // read; the 1 is the earlier good line.
    ASSERT_TRUE(zb::test::waitUntil([&] { return standin.refusals().size() >= 2; }));
    EXPECT_EQ(standin.privateDesk().relayed(), 1);
}

TEST_F(DialogsStandin, GetFriendsAnswersWhomAUserFollows)
{
    zb::rtmp::Connection dana;
    zb::rtmp::ClientObject danaClient;
    std::vector<QVariantMap> toDana;
    ASSERT_TRUE(signIn(dana, danaClient, u"sess-friends-1"_s, toDana));
    std::vector<Value> replies;
    // A responder is moved into its call, so a fresh one is made for each question. Answers are
    // collected in the order they arrive.
    const auto ask = [&](const QString& uid) {
        zb::rtmp::Responder r;
        r.result = [&](const Value& v) { replies.push_back(v); };
        dana.call(u"getFriends"_s, std::move(r), {Value(uid)});
    };
    ask(kDana);
    ASSERT_TRUE(zb::test::waitUntil([&] { return replies.size() == 1; }));
    EXPECT_TRUE(replies[0].isNull()) << "nobody followed yet";
    // The next question goes out on the same connection without waiting for an answer to
    // friendAdd, so the test relies on the server handling calls in the order they were sent.
    dana.call(u"friendAdd"_s, {}, {Value(kMarta)});
    ask(kDana);
    ASSERT_TRUE(zb::test::waitUntil([&] { return replies.size() == 2; }));
    EXPECT_EQ(replies[1].toVariant().toStringList(), QStringList{kMarta});
}

} // namespace
