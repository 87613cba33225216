/*
 * Checks how the module asks for leave to send notifications. Pusher::check returns whether the
 * push client in force has them enabled; if not, it posts a system line through FMSRequest's
 * client object, with a link and an action that ask for registration when run. The fixture puts a
 * fake client in place and collects the posted lines, so a test can run their actions by hand and
 * count the registrations. The client is global and held by pointer, so it has to be withdrawn
 * before the fake is destroyed.
 */
#include "module/session/Pusher.h"

#include "ManualClock.h"
#include "TempDir.h"
#include "module/core/ModuleState.h"
#include "module/session/FMSRequest.h"
#include "module/session/FMSResponse.h"
#include "platform/push/Push.h"

#include <vector>

#include <gtest/gtest.h>

using namespace lumo;

namespace {

// A push client whose permission the test sets; it counts the registrations asked of it.
class FakePush final : public zb::push::PushClient {
public:
    bool enabled = false;
    int registrations = 0;
    bool notificationsEnabled() const override { return enabled; }
    QString pushId() const override { return {}; }
    void sendTag(const QString&, const QString&) override {}
    // Leaves `enabled` as it is, so a request here acts like a prompt the user turned down; a test
    // grants permission by setting the flag itself.
    void registerForNotifications() override { ++registrations; }
};

class PusherTest : public ::testing::Test {
protected:
    PusherTest()
    {
        resetModuleState();
        FMSRequest::start();
        zb::push::setClient(&push);
        QObject::connect(&FMSRequest::nsClient(), &FMSResponse::systemLine, &context,
                         [this](const SystemLine& line) { lines.push_back(line); });
    }
    ~PusherTest() override
    {
        zb::push::setClient(nullptr);
        resetModuleState();
    }

    zb::test::ManualClock clock{1000};
    zb::test::TempDataDir dataDir;
    FakePush push;
    QObject context;
    std::vector<SystemLine> lines;
};

struct CheckRow {
    const char* name;
    bool enabled;
    // No value means check() is given no map at all, which is a different case from an empty one.
    std::optional<QVariantMap> values;
};
void PrintTo(const CheckRow& r, std::ostream* os)
{
    *os << r.name;
}

class PusherCheck : public PusherTest, public ::testing::WithParamInterface<CheckRow> {};

TEST_P(PusherCheck, PostsTheLinkOnlyWhenNotificationsAreOff)
{
    const CheckRow& row = GetParam();
    push.enabled = row.enabled;
    const QString message = QStringLiteral("Follow %user% from anywhere");
    const QString link = QStringLiteral("Allow");
    EXPECT_EQ(Pusher::check(message, row.values, link), row.enabled);
    EXPECT_EQ(push.registrations, 0) << "nothing is asked before a tap";
    if (row.enabled) {
        EXPECT_TRUE(lines.empty());
        return;
    }
    ASSERT_EQ(lines.size(), 1u);
    const SystemLine& line = lines[0];
    // The marker is put on a line of its own after the message, and the entry under the same key
    // in `values` supplies its label.
    EXPECT_EQ(line.text, message + QStringLiteral("\r\n%ok_link%"));
    EXPECT_TRUE(line.text.endsWith(QStringLiteral("%ok_link%")));
    EXPECT_EQ(line.values.value(Pusher::OK_LINK).toMap(),
              (QVariantMap{{QStringLiteral("link"), link}}));
    QVariantMap expected = row.values.value_or(QVariantMap());
    // insert() replaces an entry with the same key, so in ACallersOwnOkLinkIsReplaced the expected
    // map holds the link and not "spoofed".
    expected.insert(Pusher::OK_LINK, line.values.value(Pusher::OK_LINK));
    EXPECT_EQ(line.values, expected) << "the caller's own values go along";

    // Checked first because value() on a missing key would hand back an empty action to call.
    ASSERT_TRUE(line.linkActions.contains(Pusher::OK_LINK));
    line.linkActions.value(Pusher::OK_LINK)();
    EXPECT_EQ(push.registrations, 1) << "a tap on the link";
    ASSERT_TRUE(line.action);
    line.action();
    EXPECT_EQ(push.registrations, 2) << "a tap on the line";
}

INSTANTIATE_TEST_SUITE_P(
    Pusher, PusherCheck,
    ::testing::Values(CheckRow{"EnabledPostsNothing", true,
                               QVariantMap{{QStringLiteral("user"), QStringLiteral("u1")}}},
                      CheckRow{"DisabledPostsTheLinkWithTheValues", false,
                               QVariantMap{{QStringLiteral("user"), QStringLiteral("u1")}}},
                      CheckRow{"DisabledWithoutValuesStillPostsTheLink", false, std::nullopt},
                      CheckRow{
                          "ACallersOwnOkLinkIsReplaced", false,
                          QVariantMap{{QStringLiteral("ok_link"), QStringLiteral("spoofed")}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PusherTest, ARefusedPromptChangesNothingTheNextCheckAsksAgain)
{
    EXPECT_FALSE(Pusher::check(QStringLiteral("m")));
    // The request goes out but permission stays off, so the next check posts a second line;
    // earlier refusals are not remembered.
    lines.back().action();
    EXPECT_FALSE(Pusher::check(QStringLiteral("m")));
    EXPECT_EQ(lines.size(), 2u);
    push.enabled = true;
    EXPECT_TRUE(Pusher::check(QStringLiteral("m")));
    EXPECT_EQ(lines.size(), 2u);
}

TEST_F(PusherTest, AsksThePushClientInForce)
{
    EXPECT_FALSE(Pusher::checkPushNotification());
    push.enabled = true;
    EXPECT_TRUE(Pusher::checkPushNotification());
    Pusher::requestPushPermission();
    EXPECT_EQ(push.registrations, 1);

    zb::push::setClient(nullptr);
    // `push.enabled` is still true here, so the false answer comes from there being no client.
    EXPECT_FALSE(Pusher::checkPushNotification()) << "the desktop has no push service";
    // Without a client the request does nothing, and the count stays at the one registration made
    // before.
    Pusher::requestPushPermission();
    EXPECT_EQ(push.registrations, 1);
}

} // namespace
