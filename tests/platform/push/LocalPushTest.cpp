/*
 * Checks how LocalPush turns a JSON body into notifications. Each case passes its body to
 * injectJson and compares the return value, the number of signals and the first message; a
 * separate test covers when notifications are enabled.
 */
#include "platform/push/Push.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zb::push {
namespace {

struct Case {
    const char* name;
    const char* body;
    int delivered;            // -1: refused as a whole
    const char* firstMessage; // of the first record delivered
};

class LocalPushTest : public ::testing::TestWithParam<Case> {};

TEST_P(LocalPushTest, DeliversEachObjectOfTheArrayInOrder)
{
    const Case& c = GetParam();
    LocalPush push;
    QSignalSpy spy(&push, &PushClient::notificationReceived);
    EXPECT_EQ(push.injectJson(QByteArray(c.body)), c.delivered);
    // A refused body returns -1 and emits nothing, so -1 is compared as 0 signals.
    ASSERT_EQ(spy.count(), std::max(c.delivered, 0));
    if (c.delivered > 0) {
        EXPECT_EQ(spy.at(0).at(0).toMap().value(QStringLiteral("message")).toString(),
                  QString::fromUtf8(c.firstMessage));
    }
}

// The truncated body begins with a complete object, yet nothing of it may be delivered.
INSTANTIATE_TEST_SUITE_P(
    Bodies, LocalPushTest,
    ::testing::Values(
        Case{"two", R"([{"message":"a"},{"message":"b","additionalData":{"type":"x"}}])", 2, "a"},
        Case{"nonObjectsSkipped", R"([1,"x",null,{"message":"c"}])", 1, "c"},
        Case{"empty", "[]", 0, ""}, Case{"object", R"({"message":"a"})", -1, ""},
        Case{"notJson", "<html>", -1, ""}, Case{"truncated", R"([{"message":"a")", -1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocalPush, EnabledOnlyWithAnEndpoint)
{
    EXPECT_FALSE(LocalPush().notificationsEnabled());
    EXPECT_TRUE(
        LocalPush(QUrl(QStringLiteral("https://127.0.0.1:1/push/pending"))).notificationsEnabled());
}

} // namespace
} // namespace zb::push
