// The public chat with two clients on one stand-in: A is the module in this process (a
// moderator), B the real launcher with the served module under a private X server, read off
// its state log until the chat list draws the lines.
#include "InProcessModule.h"
#include "ModuleHarness.h"
#include "module/chat/line/MessageModel.h"
#include "module/chat/panel/ChatScreen.h"
#include "module/core/ModuleState.h"
#include "module/session/FMSRequest.h"
#include "platform/config/Deployment.h"
#include "platform/net/Http.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>

#include <gtest/gtest.h>

namespace {

using namespace zb::e2e;
using namespace Qt::StringLiterals;

const QString kModerator = u"c00000000000000000000000000000c1"_s; // sess-moderator-1

// What this process logged, for A's refusal line.
QMutex logMutex;
QStringList& hereLines()
{
    static QStringList lines;
    return lines;
}
QtMessageHandler previous = nullptr;
void keep(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    {
        QMutexLocker lock(&logMutex);
        hereLines() << text;
    }
    if (previous)
        previous(type, context, text);
}

class ChatE2e : public ::testing::Test, protected ModuleHarness {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepare());
        stateLog = true;
        config = startStandin();
        ASSERT_FALSE(config.isEmpty()) << "the stand-in did not start";
        QJsonObject deployment;
        QString error;
        ASSERT_TRUE(zb::config::readFile(config, deployment, error)) << qPrintable(error);
        zb::config::setDeployment(deployment);
        zb::net::reloadTrust();
        QLoggingCategory::setFilterRules(u"lumo.state.info=true"_s);
        previous = qInstallMessageHandler(keep);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previous);
        lumo::resetModuleState();
        a.reset();
    }
    void say(const QString& text, const QString& to = {})
    {
        lumo::MessageModel line;
        line.setFromId(kModerator);
        line.setText(text);
        if (!to.isEmpty())
            line.setToId(to);
        lumo::FMSRequest::call(u"msgToLivingroom"_s, {},
                               {zb::amf::Value::fromVariant(line.toAMF()), zb::amf::Value::null()});
    }
    bool loggedHere(const QString& text, int ms = 10000)
    {
        return waitFor(
            [&] {
                QMutexLocker lock(&logMutex);
                return hereLines().filter(text).size() > 0;
            },
            ms);
    }

    std::unique_ptr<QQuickWindow> a;
};

TEST_F(ChatE2e, HistoryLinesDeletionAndRefusalBetweenTwoClients)
{
    ASSERT_TRUE(startXvfb()) << "Xvfb did not come up";
    const Issued b = freshGuest();
    ASSERT_FALSE(b.uid.isEmpty());
    ASSERT_FALSE(launcherWindow().isEmpty()) << qPrintable(output());

    // Joining "en" renders its history without the post a moderator removed before.
    ASSERT_TRUE(logged(u"chat shows a history of 1 lines"_s)) << qPrintable(output());

    a = std::make_unique<QQuickWindow>();
    ASSERT_NO_FATAL_FAILURE(startInProcess(*a, u"sess-moderator-1"_s, kModerator));
    // A's line reaches B, with A as its sender.
    say(u"hello from A"_s);
    ASSERT_TRUE(logged(u"from "_s + kModerator + u": hello from A"_s)) << qPrintable(output());
    EXPECT_EQ(count(u"chat alert"_s), 0) << "a line to nobody plays no sound";

    // A line addressed to B plays B's addressed-line sound.
    say(u"@guest hi"_s, b.uid);
    ASSERT_TRUE(logged(u"chat alert: addressed"_s)) << qPrintable(output());

    // A deletes the fixture's post; B's chat marks it when the server's message comes back.
    lumo::FMSRequest::deletePostId(u"p1"_s);
    ASSERT_TRUE(logged(u"chat post p1 deleted"_s)) << qPrintable(output());
    EXPECT_TRUE(loggedHere(u"chat post p1 deleted"_s)) << "A's own chat too";

    // Silenced, A's next line is refused with the refusal line and B sees nothing more.
    script(QJsonObject{{u"op"_s, u"silence"_s}, {u"uid"_s, kModerator}, {u"on"_s, true}});
    say(u"still here"_s);
    EXPECT_TRUE(loggedHere(u"chat line: You are banned and can't write in the chat."_s));
    waitFor([] { return false; }, 1500);
    EXPECT_EQ(count(u"still here"_s), 0) << "B never gets the refused line";
}

} // namespace
