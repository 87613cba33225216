#include "Harness.h"
#include "TempDir.h"
#include "platform/store/Store.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace zb::e2e {
namespace {

const QString kGet = QStringLiteral("GET");
// Logged by the module, so it shows that the sign-in result travelled all the way to it and not
// just to the launcher.
const QString kReceived = QStringLiteral("lumo: received onAuthSuccess");

// Gives an empty map when nothing is stored, which the failure case below relies on.
QVariantMap storedSession()
{
    return store::Store::open(QStringLiteral("app"))->value(QStringLiteral("session")).toMap();
}

// A fresh install signs in as a guest through the stand-in; the next start replays the
// stored session without asking again. Neither the session nor the token ever shows up
// in what the launcher or the stand-in writes out.
TEST(SignInE2e, FreshInstallSignsInAsAGuestAndTheSecondStartReplays)
{
    test::TempDataDir data;
    StandIn standin;
    ASSERT_TRUE(standin.started());
    Launcher launcher(data.path());
    launcher.setEnv(QStringLiteral("LUMO_STUB_RAISE"), QStringLiteral("initApp"));
    // Lower bound for the session's timestamp, so it has to be taken before the launcher starts.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(launcher.start(standin.configPath()));
    ASSERT_TRUE(launcher.waitForLine(kReceived));
    EXPECT_GE(launcher.indexOf(QStringLiteral("social=gu")), 0);
    ASSERT_EQ(standin.count(kGet, QStringLiteral("/oauth/")), 1);

    QJsonObject trade;
    for (const QJsonObject& r : standin.requests())
        if (r.value(QStringLiteral("path")).toString() == u"/oauth/gu")
            trade = r;
    QStringList names;
    QHash<QString, QString> values;
    // The query is a list of [name, value] pairs, such as ["locale", "pt-BR"]. The names are kept
    // in a list because their order is checked too, which the hash would lose.
    for (const QJsonValue& item : trade.value(QStringLiteral("query")).toArray()) {
        names << item.toArray().at(0).toString();
        values.insert(names.last(), item.toArray().at(1).toString());
    }
    EXPECT_EQ(names, (QStringList{QStringLiteral("client_id"), QStringLiteral("v"),
                                  QStringLiteral("mode"), QStringLiteral("response_type"),
                                  QStringLiteral("redirect_uri"), QStringLiteral("locale"),
                                  QStringLiteral("access_token"), QStringLiteral("device_id")}));
    const QString device =
        store::Store::open(QStringLiteral("device"))->value(QStringLiteral("id")).toString();
    ASSERT_EQ(device.size(), 32);
    EXPECT_EQ(values.value(QStringLiteral("access_token")), logFingerprint(device));
    EXPECT_EQ(values.value(QStringLiteral("device_id")), logFingerprint(device));
    EXPECT_EQ(values.value(QStringLiteral("locale")), u"pt-BR");

    QVariantMap session = storedSession();
    const QString sessionId = session.value(QStringLiteral("session_id")).toString();
    EXPECT_TRUE(sessionId.startsWith(u"gu-")) << qPrintable(sessionId);
    EXPECT_EQ(session.value(QStringLiteral("social")).toString(), u"gu");
    const qint64 firstTime = session.value(QStringLiteral("timestamp")).toLongLong();
    EXPECT_GE(firstTime, before);
    // One second of slack, as both times are whole seconds.
    EXPECT_LE(firstTime, QDateTime::currentSecsSinceEpoch() + 1);
    launcher.stop();
    // The first run's lines are copied before the restart and joined with the second run's further
    // down, so the search for secrets covers both.
    QStringList written = launcher.lines();
    EXPECT_GE(written.indexOf(QStringLiteral("zb.launcher: sign-in trade gu")), 0)
        << qPrintable(written.join(u'\n'));

    ASSERT_TRUE(launcher.start(standin.configPath()));
    ASSERT_TRUE(launcher.waitForLine(kReceived));
    EXPECT_GE(launcher.indexOf(QStringLiteral("social=gu")), 0);
    EXPECT_EQ(standin.count(kGet, QStringLiteral("/oauth/")), 1)
        << "the stored session was replayed";
    session = storedSession();
    EXPECT_EQ(session.value(QStringLiteral("session_id")).toString(), sessionId);
    // Not strictly greater, because a quick restart can fall within the same second.
    EXPECT_GE(session.value(QStringLiteral("timestamp")).toLongLong(), firstTime)
        << "the replay stores its own time";
    EXPECT_EQ(store::Store::open(QStringLiteral("device"))->value(QStringLiteral("id")).toString(),
              device)
        << "the device id is made once";
    launcher.stop();
    written << launcher.lines() << standin.lines();

    for (const QString& line : std::as_const(written)) {
        EXPECT_FALSE(line.contains(sessionId)) << qPrintable(line);
        EXPECT_FALSE(line.contains(device)) << qPrintable(line);
    }
}

// Two failed trades are retried at once, each as a full silent sign-in; the third gets
// through. A reply with neither a session nor a page ends as a failed sign-in.
TEST(SignInE2e, FailedTradesAreRetriedAndAnEmptyReplyFails)
{
    // `trades` is the number of sign-in requests expected in total, `heard` the launcher line that
    // marks the end of the case.
    struct Case {
        const char* name;
        QJsonObject script;
        int trades;
        const char* heard;
    };
    // With "oauthTimes" at 2 the first two trades fail and the third succeeds, giving 3. The reply
    // with neither part counts as a final answer and is not retried, giving 1.
    for (const Case& c : {Case{"TwoFailures",
                               {{QStringLiteral("oauth"), QStringLiteral("fail")},
                                {QStringLiteral("oauthTimes"), 2}},
                               3,
                               "launcher: signed in with gu"},
                          Case{"Neither",
                               {{QStringLiteral("oauth"), QStringLiteral("neither")}},
                               1,
                               "launcher: sign-in reply without a session or a page"}}) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, or the session stored by the first would still be there when
        // the second expects none.
        test::TempDataDir data;
        StandIn standin(c.script);
        ASSERT_TRUE(standin.started());
        Launcher launcher(data.path());
        ASSERT_TRUE(launcher.start(standin.configPath()));
        ASSERT_TRUE(launcher.waitForLine(QString::fromLatin1(c.heard)));
        EXPECT_EQ(standin.count(kGet, QStringLiteral("/oauth/gu")), c.trades);
        // Leaves half a second for a surplus request to turn up, and counts any /oauth/ path, not
        // just the guest one.
        EXPECT_FALSE(waitFor(
            [&] { return standin.count(kGet, QStringLiteral("/oauth/")) > c.trades; }, 500));
        // A single trade stands for the failing case here: `trades` of 1 expects no session, 3
        // expects one. A new case that succeeds at the first try would break this shortcut.
        EXPECT_EQ(storedSession().isEmpty(), c.trades == 1) << "only a session is stored";
    }
}

} // namespace
} // namespace zb::e2e
