#include "SideFixture.h"
#include "module/session/side/AMSClaimer.h"
#include "module/session/side/AMSPreviewer.h"
#include "module/session/side/LoggerClient.h"
#include "platform/rtmp/Connection.h"

#include <QBuffer>
#include <QImageReader>
#include <QSignalSpy>

using namespace lumo;
using zb::amf::Value;
using zb::standin::SideApps;

namespace {

std::vector<SideApps::Seen> seen(SideApps& side, const QString& app, const QString& command)
{
    std::vector<SideApps::Seen> out;
    for (const auto& s : side.calls())
        if (s.app == app && s.command == command)
            out.push_back(s);
    return out;
}

// ---- claims: the lazy connection ----

class Claims : public SideFixture {};

TEST_F(Claims, ElevenWaitingClaimsGoOutInOrderAndATwelfthPushesOutTheFirst)
{
    AMSClaimer claimer;
    QSignalSpy failed(&claimer, &NetConnectionLazy::callFailed);
    side().rejectNext(SideApps::CLAIMS_APP, 1);
    for (int i = 0; i < 12; ++i)
        claimer.sendPreview(QStringLiteral("u%1").arg(i), QByteArray("jpeg"), QString(),
                            Value(QStringLiteral("public")));
    EXPECT_EQ(claimer.waiting(), 11);
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), u"sendPreview");

    ASSERT_TRUE(until([&] { return claimer.retryPending(); }));
    clock.advance(NetConnectionLazy::RETRY_MS);
    ASSERT_TRUE(until([&] {
        return seen(side(), SideApps::CLAIMS_APP, QStringLiteral("sendPreview")).size() == 11;
    }));
    const auto sent = seen(side(), SideApps::CLAIMS_APP, QStringLiteral("sendPreview"));
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(sent[size_t(i)].args.at(2).toString(), QStringLiteral("u%1").arg(i + 1));
    EXPECT_EQ(claimer.waiting(), 0);
}

TEST_F(Claims, ACallBeforeTheIdleCloseKeepsTheConnectionFortySecondsMore)
{
    AMSClaimer claimer;
    claimer.sendPreview(kUser, QByteArray(), QString());
    ASSERT_TRUE(until(
        [&] { return side().count(SideApps::CLAIMS_APP, QStringLiteral("sendPreview")) == 1; }));
    clock.advance(39000);
    claimer.sendPreview(kUser, QByteArray(), QString());
    ASSERT_TRUE(until(
        [&] { return side().count(SideApps::CLAIMS_APP, QStringLiteral("sendPreview")) == 2; }));
    clock.advance(NetConnectionLazy::IDLE_CLOSE_MS - 1);
    EXPECT_TRUE(claimer.actived());
    EXPECT_TRUE(claimer.isConnected());
    clock.advance(1);
    EXPECT_FALSE(claimer.actived());
    EXPECT_FALSE(claimer.isConnected());
}

// Evidence that never reached the service is not thrown away by the idle close.
TEST_F(Claims, CallsStillWaitingAtTheIdleCloseWaitOnAndRetryEveryFiveSeconds)
{
    AMSClaimer claimer;
    QSignalSpy failed(&claimer, &NetConnectionLazy::callFailed);
    side().rejectNext(SideApps::CLAIMS_APP, 1000);
    claimer.sendPreview(kOther, QByteArray("evidence"), QString());
    qint64 waited = 0;
    int attempts = 1;
    while (waited <= NetConnectionLazy::IDLE_CLOSE_MS + NetConnectionLazy::RETRY_MS) {
        ASSERT_TRUE(until([&] { return int(side().connects().size()) == attempts; }));
        ASSERT_TRUE(until([&] { return claimer.retryPending(); }));
        clock.advance(NetConnectionLazy::RETRY_MS - 1);
        EXPECT_TRUE(claimer.retryPending());
        clock.advance(1);
        waited += NetConnectionLazy::RETRY_MS;
        ++attempts;
    }
    EXPECT_TRUE(claimer.actived());
    EXPECT_EQ(claimer.waiting(), 1);
    EXPECT_EQ(failed.count(), 0);

    // The attempt now under way is the first the service takes.
    side().rejectNext(SideApps::CLAIMS_APP, 0);
    ASSERT_TRUE(until(
        [&] { return side().count(SideApps::CLAIMS_APP, QStringLiteral("sendPreview")) == 1; }));
    EXPECT_EQ(claimer.waiting(), 0);

    // An explicit close drops what waits, and says so.
    side().rejectNext(SideApps::CLAIMS_APP, 1000);
    side().dropAll(SideApps::CLAIMS_APP);
    ASSERT_TRUE(until([&] { return !claimer.isConnected(); }));
    claimer.sendPreview(kOther, QByteArray("more"), QString());
    claimer.close();
    EXPECT_EQ(failed.count(), 1);
    EXPECT_EQ(claimer.waiting(), 0);
}

TEST_F(Claims, EvidenceGoesWithTheInstanceTheSessionAndAJpegOfABitmap)
{
    FMSRequest::installServices({[] { return QStringLiteral("nolt_review"); }, {}, {}});
    FMSRequest::setSession(kSession);
    AMSClaimer claimer;
    QImage frame(180, 120, QImage::Format_RGB32);
    frame.fill(Qt::green);
    claimer.sendPreview(kOther, frame, AMSClaimer::streamUrl(kOther),
                        Value(QStringLiteral("private")));
    claimer.sendPreview(kOther, QByteArray(), QString(), Value::object({{QStringLiteral("k"), 1}}));
    ASSERT_TRUE(until(
        [&] { return side().count(SideApps::CLAIMS_APP, QStringLiteral("sendPreview")) == 2; }));

    const auto sent = seen(side(), SideApps::CLAIMS_APP, QStringLiteral("sendPreview"));
    EXPECT_EQ(sent[0].user, kUser);
    ASSERT_EQ(sent[0].args.size(), 6u);
    EXPECT_EQ(sent[0].args[0].toString(), u"lumo");
    EXPECT_EQ(sent[0].args[1].toString(), u"nolt_review");
    EXPECT_EQ(sent[0].args[2].toString(), kOther);
    QByteArray jpeg = sent[0].args[3].toByteArray();
    QBuffer buffer(&jpeg);
    QImageReader reader(&buffer, "jpeg");
    EXPECT_EQ(reader.size(), QSize(180, 120));
    EXPECT_EQ(sent[0].args[4].toString(),
              standin.liveUrl() + QStringLiteral("/") + kOther + QStringLiteral("_flv"));
    EXPECT_EQ(sent[0].args[5].toString(), u"private");
    EXPECT_TRUE(sent[1].args[3].isNull());
    EXPECT_EQ(sent[1].args[5][u"k"].toInteger(), 1);
}

TEST_F(Claims, AvatarMetaCutsTheQueryAndNamesTheReporterOnlyWhenGiven)
{
    struct Row {
        const char* url;
        const char* reporter;
        const char* avatar;
    };
    const Row rows[] = {
        {"https://img.test/a/100.jpg?v=3&x=1", "", "https://img.test/a/100.jpg"},
        {"https://img.test/a/100.jpg", "c00000000000000000000000000000c1",
         "https://img.test/a/100.jpg"},
        {"?only", "", ""},
    };
    AMSClaimer claimer;
    for (const Row& r : rows)
        claimer.avatar(kOther, QStringLiteral("inst"), QString::fromUtf8(r.url),
                       QStringLiteral("12"), true, QString::fromUtf8(r.reporter));
    ASSERT_TRUE(until(
        [&] { return side().count(SideApps::CLAIMS_APP, QStringLiteral("sendPreview")) == 3; }));
    const auto sent = seen(side(), SideApps::CLAIMS_APP, QStringLiteral("sendPreview"));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].url);
        const zb::rtmp::Args& a = sent[i].args;
        EXPECT_EQ(a[1].toString(), u"inst");
        EXPECT_TRUE(a[3].isNull());
        EXPECT_EQ(a[4].toString(), AMSClaimer::streamUrl(kOther));
        const Value meta = a[5];
        EXPECT_EQ(meta[u"avatar"].toString(), QString::fromUtf8(rows[i].avatar));
        EXPECT_EQ(meta[u"userFineType"].toString(), u"12");
        EXPECT_TRUE(meta[u"private"].toBool());
        const bool reporter = *rows[i].reporter != 0;
        EXPECT_EQ(meta.asObject()->contains(u"aboutMeIid"), reporter);
        if (reporter) {
            EXPECT_EQ(meta[u"aboutMeIid"].toString(), QString::fromUtf8(rows[i].reporter));
        }
    }
}

// ---- logs ----

class Logs : public SideFixture {
protected:
    std::optional<std::optional<QStringList>> ask(const QString& name, int page = 0)
    {
        std::optional<std::optional<QStringList>> got;
        LoggerClient::getLogs([&](std::optional<QStringList> lines) { got = lines; }, name, page);
        EXPECT_TRUE(until([&] { return got.has_value(); })) << qPrintable(name);
        return got;
    }
};

TEST_F(Logs, APrivateLogIsServedOnlyToTheSessionOfItsUser)
{
    struct Row {
        QString session;
        QString name;
        bool served;
    };
    const Row rows[] = {
        {kSession, kUser + QStringLiteral("_privs"), true},
        {kSession, kOther + QStringLiteral("_privs"), false},
        {QString(), kUser + QStringLiteral("_privs"), false},
        {QStringLiteral("sess-friends-1"), kUser + QStringLiteral("_privs"), false},
        // An action log: its user's and the moderators'.
        {kSession, kOther, false},
        {QStringLiteral("sess-moderator-1"), kOther, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(qPrintable(r.session + u' ' + r.name));
        FMSRequest::setSession(r.session);
        const auto got = ask(r.name);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->has_value(), r.served);
        if (r.served) {
            EXPECT_EQ(**got, side().page(r.name, 0));
        }
    }
    EXPECT_EQ(side().refusals().size(), 4u);
    EXPECT_EQ(side().page(kUser + QStringLiteral("_privs"), 0).size(), 3);
}

TEST_F(Logs, PagesArriveCompressedOrPlainAndABrokenPageGivesNone)
{
    FMSRequest::setSession(kSession);
    const QString name = kUser + QStringLiteral("_privs");
    for (const auto form : {SideApps::PageForm::Compressed, SideApps::PageForm::Plain}) {
        side().setPageForm(form);
        const auto got = ask(name);
        ASSERT_TRUE(got && *got);
        EXPECT_EQ(**got, side().page(name, 0));
    }
    side().setPageForm(SideApps::PageForm::NotZlib);
    const auto broken = ask(name);
    ASSERT_TRUE(broken);
    EXPECT_FALSE(broken->has_value());
}

TEST_F(Logs, NewLinesSinceZeroGoOutAsPageMinusOneAndSinceATimeAsNewLines)
{
    FMSRequest::setSession(kSession);
    const QString name = kUser + QStringLiteral("_privs");
    std::optional<QStringList> sinceZero, sinceTime;
    bool zeroDone = false, timeDone = false;
    LoggerClient::getNewLogs([&](std::optional<QStringList> l) { sinceZero = l, zeroDone = true; },
                             name, 0);
    ASSERT_TRUE(until([&] { return zeroDone; }));
    LoggerClient::getNewLogs([&](std::optional<QStringList> l) { sinceTime = l, timeDone = true; },
                             name, 1766900050.5);
    ASSERT_TRUE(until([&] { return timeDone; }));

    const auto pages = seen(side(), SideApps::LOG_APP, QStringLiteral("getLogs"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].args.at(1).toInteger(), -1);
    // The service's empty page is an empty text: one empty line.
    EXPECT_EQ(sinceZero, QStringList{QString()});
    const auto news = seen(side(), SideApps::LOG_APP, QStringLiteral("getNewLogs"));
    ASSERT_EQ(news.size(), 1u);
    EXPECT_DOUBLE_EQ(news[0].args.at(1).toDouble(), 1766900050.5);
    EXPECT_EQ(sinceTime, side().newLines(name, 1766900050.5));
    EXPECT_EQ(sinceTime->size(), 2);
}

TEST_F(Logs, EachReplyGoesToTheRequestThatAskedForIt)
{
    FMSRequest::setSession(QStringLiteral("sess-moderator-1"));
    const QString mine = kUser;
    side().setLog(mine, {{1766900000, QStringLiteral("1766900000log_x")}});
    std::optional<QStringList> first, second;
    LoggerClient::getLogs([&](std::optional<QStringList> l) { first = l; }, mine);
    LoggerClient::getLogs([&](std::optional<QStringList> l) { second = l; }, kOther);
    EXPECT_EQ(LoggerClient::waiting(), 2);
    ASSERT_TRUE(until([&] { return first && second; }));
    EXPECT_EQ(*first, side().page(mine, 0));
    EXPECT_EQ(*second, side().page(kOther, 0));
    EXPECT_EQ(int(side().connects().size()), 1);
}

TEST_F(Logs, AFailedConnectionEndsItsRequestsAndTheNextRequestOpensANewOne)
{
    FMSRequest::setSession(QStringLiteral("sess-moderator-1"));
    side().rejectNext(SideApps::LOG_APP, 1);
    bool called = false;
    LoggerClient::getLogs([&](std::optional<QStringList>) { called = true; }, kOther);
    ASSERT_TRUE(until([] { return !LoggerClient::hasConnection(); }));
    settle();
    EXPECT_FALSE(called);
    const auto got = ask(kOther);
    ASSERT_TRUE(got && *got);
    EXPECT_EQ(int(side().connects().size()), 2);
}

// ---- previews: the connection ----

class Previews : public SideFixture {};

TEST_F(Previews, ReconnectWaitsFollowTheFailureCount)
{
    const double r = 0.999;
    zb::test::FixedRandom almostOne{{r}};
    AMSPreviewer::connectToAMS();
    ASSERT_TRUE(until([] { return AMSPreviewer::isConnected(); }));
    // The longest waits: 8000, 12000, 16000, 20000, then 4000 and the cycle again.
    const qint64 longest[] = {8000, 12000, 16000, 20000, 4000, 8000};
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        side().dropAll(SideApps::PREVIEW_APP);
        ASSERT_TRUE(until([] { return AMSPreviewer::reconnectPending(); }));
        EXPECT_EQ(AMSPreviewer::reconnectedCount(), n);
        const qint64 wait = qint64(longest[n - 1] * r);
        clock.advance(wait - 1);
        EXPECT_TRUE(AMSPreviewer::reconnectPending());
        clock.advance(1);
        EXPECT_FALSE(AMSPreviewer::reconnectPending());
        ASSERT_TRUE(until([] { return AMSPreviewer::isConnected(); }));
    }
    FMSRequest::setAllowRec(false);
    side().dropAll(SideApps::PREVIEW_APP);
    ASSERT_TRUE(until([] { return !AMSPreviewer::isConnected(); }));
    settle();
    EXPECT_FALSE(AMSPreviewer::reconnectPending());
    EXPECT_EQ(AMSPreviewer::reconnectedCount(), 6);
}

TEST_F(Previews, ConnectsWithTheSessionAndHandsPushedPreviewsUp)
{
    FMSRequest::setSession(kSession);
    QSignalSpy connected(AMSPreviewer::notifier(), &PreviewNotifier::connected);
    QSignalSpy added(AMSPreviewer::notifier(), &PreviewNotifier::previewAdded);
    AMSPreviewer::connectToAMS();
    ASSERT_TRUE(until([&] { return connected.count() == 1; }));
    ASSERT_FALSE(side().connects().empty());
    EXPECT_EQ(side().connects().back().second.at(0).toString(), kSession);

    side().pushPreview(kOther, QByteArray("\xff\xd8\xff", 3));
    ASSERT_TRUE(until([&] { return added.count() == 1; }));
    EXPECT_EQ(added.at(0).at(0).toString(), kOther);
    EXPECT_EQ(added.at(0).at(1).toByteArray(), QByteArray("\xff\xd8\xff", 3));
}

// A session that arrives after the connection opened gets a connection of its own before the
// next call goes out, so the service sees the call's real sender.
TEST_F(Previews, ACallAfterANewSessionWaitsForAConnectionWithIt)
{
    AMSPreviewer::connectToAMS();
    ASSERT_TRUE(until([] { return AMSPreviewer::isConnected(); }));
    FMSRequest::setSession(kSession);
    bool answered = false;
    zb::rtmp::Responder responder;
    responder.result = [&](const Value&) { answered = true; };
    EXPECT_GE(AMSPreviewer::call(QStringLiteral("loadPreviews"), std::move(responder),
                                 {Value::array({Value(kOther)}), true}),
              0);
    ASSERT_TRUE(until([&] { return answered; }));
    ASSERT_EQ(side().connects().size(), 2u);
    EXPECT_TRUE(side().connects()[0].second.at(0).isNull());
    EXPECT_EQ(side().connects()[1].second.at(0).toString(), kSession);
    EXPECT_EQ(seen(side(), SideApps::PREVIEW_APP, QStringLiteral("loadPreviews")).at(0).user,
              kUser);
}

} // namespace
