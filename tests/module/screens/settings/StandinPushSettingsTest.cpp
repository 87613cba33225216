// The stand-in's push settings against the notification sheet that reads and writes them.
#include "SheetsFixture.h"
#include "TestCertificate.h"
#include "http/HttpsServer.h"
#include "module/screens/settings/SettingButton.h"
#include "module/screens/settings/SwipeMenuNotification.h"
#include "module/session/FMSRequest.h"
#include "module/ui/sliders/Sliders.h"
#include "platform/config/Deployment.h"
#include "platform/net/Http.h"
#include "platform/push/Push.h"
#include "sideapi/PushSettingsService.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)

using namespace sheets_test;
using zb::standin::PushSettingsService;

namespace {

const QString kSid = QStringLiteral("a11ce000000000000000000000000001");

class EnabledPush final : public zb::push::PushClient {
public:
    bool notificationsEnabled() const override { return true; }
    QString pushId() const override { return {}; }
    void sendTag(const QString&, const QString&) override {}
    void registerForNotifications() override {}
};

// Runs the notification sheet against the push settings service over a real local TLS connection,
// with a certificate made for the test. Requests pass through the server into the service, whose
// requestSeen entries gather in seen, so tests can check both what the sheet shows and what it
// sent.
class StandinPushSettings : public SheetsFixture {
protected:
    void SetUp() override
    {
        SheetsFixture::SetUp();
        const zb::test::TestCertificate cert = zb::test::makeTestCertificate();
        const QString ca = caDir.filePath(QStringLiteral("ca.pem"));
        QFile file(ca);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cert.certificate.toPem());
        file.close();
        // The test certificate is its own trust anchor here: its PEM is written out and the file
        // closed, the deployment names that file as caFile, and reloadTrust() follows so that the
        // client side takes it up before the first request.
        zb::config::setDeployment(
            QJsonObject{{QStringLiteral("tls"), QJsonObject{{QStringLiteral("caFile"), ca}}}});
        zb::net::reloadTrust();
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(cert.certificate);
        tls.setPrivateKey(cert.key);
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        server = std::make_unique<zb::standin::HttpsServer>(
            tls, [this](const zb::standin::HttpRequest& request, auto reply) {
                if (!service.handle(request, reply))
                    reply->send({404, "text/plain", "no\n"});
            });
        // Port 0 lets the system pick a free port, which is why INFO_URL is built from
        // server->port() after this.
        ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0));
        QObject::connect(&service, &PushSettingsService::requestSeen, &owned,
                         [this](const QJsonObject& entry) { seen << entry; });
        Settings::protocol = QStringLiteral("https");
        Settings::INFO_URL = QStringLiteral("://127.0.0.1:") + QString::number(server->port()) +
                             QStringLiteral("/lumo/");
        FMSRequest::setSession(kSid);
        zb::push::setClient(&push);
        build();
    }
    void TearDown() override
    {
        zb::push::setClient(nullptr);
        SheetsFixture::TearDown();
        server.reset();
        // The deployment names a file in caDir, which goes with the fixture, so both it and the
        // trust loaded from it are reset for the next test.
        zb::config::setDeployment({});
        zb::net::reloadTrust();
    }
    // Plays ms of test time in frames of 16, ticking animations and then deferred calls. The last
    // step is a whole one, so 100 runs 7 frames and covers 112 ms.
    void run(qint64 ms)
    {
        for (; ms > 0; ms -= 16) {
            clock.advance(16);
            FrameTicker::instance().tick();
            FunctionUtils::update();
        }
    }
    SwipeMenuNotification* openSheet()
    {
        auto* sheet = open(new SwipeMenuNotification);
        EXPECT_TRUE(
            waitFor([sheet] { return sheet->currentState() == SwipeMenuNotification::NORMAL; }));
        // The extra time lets the sliders finish their move before a test reads or clicks them.
        run(SliderOneButton::kMoveMs + 100);
        return sheet;
    }

    QTemporaryDir caDir;
    // Only kSid counts as a live session, so switching FMSRequest to another id is enough to be
    // refused.
    PushSettingsService service{[](const QString& sid) { return sid == kSid; }};
    std::unique_ptr<zb::standin::HttpsServer> server;
    EnabledPush push;
    QList<QJsonObject> seen;
};

// What one sheet writes, the next one reads: both ends agree on the format.
TEST_F(StandinPushSettings, ChoicesSurviveAReopening)
{
    SwipeMenuNotification* first = openSheet();
    // Nothing has been saved for this session yet, so these three are the service's starting
    // values.
    EXPECT_TRUE(first->goLive() && first->privateMsg() && first->friendBan());

    click(first->row(QStringLiteral("goLive")));
    run(SliderOneButton::kMoveMs + 100);
    first->backClicked();
    run(400);
    // Entry 0 is the read made on opening; entry 1 is the write that leaving the sheet sends.
    ASSERT_TRUE(waitFor([this] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1].value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
    EXPECT_EQ(seen[1].value(QStringLiteral("status")).toInt(), 200)
        << seen[1].value(QStringLiteral("error")).toString().toStdString();
    settle();

    SwipeMenuNotification* second = openSheet();
    EXPECT_FALSE(second->goLive());
    EXPECT_TRUE(second->privateMsg());
    EXPECT_TRUE(second->friendBan());
    EXPECT_FALSE(second->slider(QStringLiteral("goLive"))->selected());
}

TEST_F(StandinPushSettings, AnUnknownSessionIsRefusedAndTheSheetKeepsLoading)
{
    FMSRequest::setSession(QStringLiteral("b0b00000000000000000000000000002"));
    auto* sheet = open(new SwipeMenuNotification);
    ASSERT_TRUE(waitFor([this] { return !seen.isEmpty(); }));
    EXPECT_EQ(seen[0].value(QStringLiteral("status")).toInt(), 403);
    // Real time is given for the refusal to reach the sheet, so that a wrong change of state would
    // show up before the check.
    QTest::qWait(100);
    EXPECT_EQ(sheet->currentState(), SwipeMenuNotification::LOADING);
    EXPECT_FALSE(seen[0].value(QStringLiteral("sid")).toString().contains(QStringLiteral("b0b0")))
        << "the log holds a fingerprint, not the session";
}

struct SettingsCase {
    const char* name;
    const char* text;
    bool ok;
};

class WrittenSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(WrittenSettings, AreCheckedMemberByMember)
{
    const SettingsCase& c = GetParam();
    QJsonObject choices;
    // checkSettings() answers with the reason for a refusal, and no reason means accepted. An
    // accepted body has four members but yields three choices.
    const QString why = PushSettingsService::checkSettings(QByteArray(c.text), &choices);
    EXPECT_EQ(why.isEmpty(), c.ok) << why.toStdString();
    if (c.ok) {
        EXPECT_EQ(choices.size(), 3);
    }
}

// InOrder is the one accepted body. Sorted holds the same members and values ordered by name, as
// QJsonObject keeps its keys, and is refused, so a writer has to keep the order itself. FriendsOff
// differs from InOrder just in privateMsgFriend, which has to be true. An added member is refused
// as much as a lacking one.
INSTANTIATE_TEST_SUITE_P(
    Bodies, WrittenSettings,
    ::testing::Values(
        SettingsCase{
            "InOrder",
            R"({"goLive":true,"privateMsg":false,"privateMsgFriend":true,"friendBan":false})",
            true},
        SettingsCase{
            "Sorted",
            R"({"friendBan":false,"goLive":true,"privateMsg":false,"privateMsgFriend":true})",
            false},
        SettingsCase{
            "FriendsOff",
            R"({"goLive":true,"privateMsg":false,"privateMsgFriend":false,"friendBan":false})",
            false},
        SettingsCase{
            "TextFlag",
            R"({"goLive":"true","privateMsg":false,"privateMsgFriend":true,"friendBan":false})",
            false},
        SettingsCase{"Missing", R"({"goLive":true,"privateMsg":false,"privateMsgFriend":true})",
                     false},
        SettingsCase{
            "Extra",
            R"({"goLive":true,"privateMsg":false,"privateMsgFriend":true,"friendBan":false,"x":1})",
            false},
        SettingsCase{"NotJson", "goLive=true", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
