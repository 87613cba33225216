// Private dialogs end to end: the module in this process is Marta, signed in on the stand-in
// program; Dana writes to her over a main connection of her own.
#include "InProcessModule.h"
#include "ModuleHarness.h"
#include "TempDir.h"
#include "module/chat/dialogs/SwipeMenuDialog.h"
#include "module/chat/dialogs/SwipeMenuDialogsList.h"
#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/screens/drawer/NavigationDrawer.h"
#include "module/ui/menu/PopUper.h"
#include "platform/config/Deployment.h"
#include "platform/net/Http.h"
#include "platform/rtmp/Connection.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

using namespace zb::e2e;
using zb::amf::Value;

const QString kMarta = QStringLiteral("a00000000000000000000000000000a1"); // sess-user-1
const QString kDana = QStringLiteral("d00000000000000000000000000000d1");  // sess-friends-1

class Dialogs : public ::testing::Test, protected ModuleHarness {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(prepare());
        // Marta's log: two lines with Dana a day ago, Dana's the newest; Dana has a profile.
        const qint64 day = QDateTime::currentSecsSinceEpoch() - 86400;
        // The callback edits the fixture files in the directory it is given. The two edits are
        // joined with &&, so a failed profile edit skips the log edit and the callback returns
        // false.
        config = startStandin([day](const QString& dir) {
            return editJson(QDir(dir).filePath(QStringLiteral("session/profiles.json")),
                            [](QJsonObject& o) {
                                o.insert(kDana, QJsonObject{{QStringLiteral("iid"), kDana},
                                                            {QStringLiteral("name"),
                                                             QStringLiteral("Dana")},
                                                            {QStringLiteral("sex"), false},
                                                            {QStringLiteral("experience"), 100}});
                            }) &&
                   editJson(
                       QDir(dir).filePath(QStringLiteral("side/logs.json")), [day](QJsonObject& o) {
                           // The time goes in twice, as a field and as the prefix of the text.
                           // With t = 1700000000 the first line reads "1700000000", then Dana's
                           // id, then "< hi".
                           const auto line = [](qint64 t, const QString& text) {
                               return QJsonObject{
                                   {QStringLiteral("time"), double(t)},
                                   {QStringLiteral("line"), QString(QString::number(t) + text)}};
                           };
                           // Oldest first, 60 seconds apart: the test expects the "> hello" line
                           // at the back of the dialog.
                           o.insert(kMarta + QStringLiteral("_privs"),
                                    QJsonArray{line(day, kDana + QStringLiteral("< hi")),
                                               line(day + 60, kDana + QStringLiteral("> hello"))});
                       });
        });
        ASSERT_FALSE(config.isEmpty()) << "the stand-in did not start";
        QJsonObject deployment;
        QString error;
        ASSERT_TRUE(zb::config::readFile(config, deployment, error)) << qPrintable(error);
        zb::config::setDeployment(deployment);
        zb::net::reloadTrust();
    }
    void TearDown() override
    {
        // This also runs when an ASSERT in SetUp failed, so the window may still be null. Dana's
        // connection is closed while danaClient, whose address it was given, still exists:
        // danaClient is declared after dana and so is destroyed first.
        dana.close();
        lumo::resetModuleState();
        a.reset();
    }
    // Dana's own main connection, signed in.
    bool connectDana()
    {
        // Both handlers are added before connectTo, so no early call from the server finds them
        // missing. This one sets the flag that the last wait polls.
        danaClient.add(QStringLiteral("loginned"), [this](const zb::rtmp::Args&) {
            danaIn = true;
            return Value::undefined();
        });
        danaClient.add(QStringLiteral("responseFMS"),
                       [](const zb::rtmp::Args&) { return Value::undefined(); });
        dana.setClient(&danaClient);
        dana.setObjectEncoding(zb::rtmp::Encoding::Amf3);
        dana.connectTo(lumo::Settings::FMS_URL + QStringLiteral("nolt"),
                       {Value::object({{QStringLiteral("langGroup"), Value("en")},
                                       {QStringLiteral("session"), Value("sess-friends-1")},
                                       {QStringLiteral("gen"), Value(49.0)},
                                       {QStringLiteral("launcPlatform"), Value("and")}})});
        // qWaitFor keeps the event loop running, which lets the connection make progress in this
        // same thread. The login call goes out only once connected.
        if (!QTest::qWaitFor([&] { return dana.isConnected(); }, 15000))
            return false;
        dana.call(QStringLiteral("justLogin"), {},
                  {Value("sess-friends-1"), Value(false), Value("and")});
        // Nothing sets danaIn back to false, so this wait means something for one sign-in per
        // test.
        return QTest::qWaitFor([&] { return danaIn; }, 15000);
    }
    static int drawerCount()
    {
        lumo::NavigationDrawer* d = lumo::NavigationDrawer::instance();
        // With no drawer the result is -1, so a check for 0 can't pass just because the drawer is
        // missing.
        return d ? d->unreadDialogs() : -1;
    }
    // The dialogs list from the drawer's row, and a tap on Dana's row.
    static bool openDanasDialog()
    {
        lumo::NavigationDrawer* d = lumo::NavigationDrawer::instance();
        if (!d)
            return false;
        d->dialogsClick();
        if (lumo::PopUper::popups().isEmpty())
            return false;
        // The list is expected to be the last popup; anything else there makes the cast null and
        // the result false.
        auto* list =
            qobject_cast<lumo::SwipeMenuDialogsList*>(lumo::PopUper::popups().last()->popupItem());
        // The rows are read only once the list reports "normal", as before that Dana's row may not
        // be there yet.
        if (!list || !QTest::qWaitFor([&] { return list->listState() == u"normal"; }, 5000))
            return false;
        for (const lumo::UserPtr& u : list->rows())
            if (u && u->iid() == kDana) {
                list->rowClicked(u);
                // The loop is left right after this, so neither the list nor the row is touched
                // once the popups are closed.
                lumo::PopUper::closeAll();
                return true;
            }
        return false;
    }

    // Marta's read marks start empty on every run.
    zb::test::TempDataDir data;
    QString config;
    std::unique_ptr<QQuickWindow> a;
    zb::rtmp::Connection dana;
    zb::rtmp::ClientObject danaClient;
    bool danaIn = false;
};

TEST_F(Dialogs, TheLogLoadsAtSignInANewLineRaisesTheCountAndOpeningTheDialogClearsIt)
{
    a = std::make_unique<QQuickWindow>();
    // An ASSERT inside startInProcess only returns from that function; the wrapper ends the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(startInProcess(*a, QStringLiteral("sess-user-1"), kMarta));
    // The sign-in asks the log for the newest lines; Dana's are in and unread.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return lumo::SwipeMenuDialog::dialog(kDana).size() == 2; }, 15000));
    // The space after "> " in the log belongs to the text, hence " hello".
    EXPECT_EQ(lumo::SwipeMenuDialog::dialog(kDana).back()->text(), QStringLiteral(" hello"));
    ASSERT_TRUE(QTest::qWaitFor([] { return drawerCount() == 1; }, 5000));

    ASSERT_TRUE(openDanasDialog());
    // Read without a wait: the count must have dropped by the time openDanasDialog returns.
    EXPECT_EQ(drawerCount(), 0) << "opening the dialog reads it";

    // Dana writes again, past the read mark's five seconds.
    QTest::qWait(5200);
    ASSERT_TRUE(connectDana());
    dana.call(QStringLiteral("msgToLivingroom"), {},
              {Value::object({{QStringLiteral("text"), Value(" are you there?")},
                              {QStringLiteral("private"), Value(true)}}),
               Value(kMarta)});
    // Two lines from the log and the new one make three.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return lumo::SwipeMenuDialog::dialog(kDana).size() == 3; }, 15000));
    EXPECT_EQ(lumo::SwipeMenuDialog::dialog(kDana).back()->fromId(), kDana);
    // Back from 0 to 1, so the new line counts as unread although the dialog was opened before.
    EXPECT_TRUE(QTest::qWaitFor([] { return drawerCount() == 1; }, 5000));

    ASSERT_TRUE(openDanasDialog());
    EXPECT_EQ(drawerCount(), 0);
}

} // namespace
