#include "launcher/services/PushRouter.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace zb::launcher::services {
namespace {

// One step of a run: a push ("push:<message>[:<app>]"; a '!' app is of the wrong type),
// "authApp", "unload" or "load".
struct Case {
    const char* name;
    std::vector<const char*> steps;
    const char* delivered; // messages, comma-separated
    int storePages;        // of the app "nolt"
    int queued;
};

const QString kNolt = QStringLiteral("https://play.google.com/store/apps/"
                                     "details?id=air.com.zembrio.nolt&referrer=utm_source%3Dlumo%"
                                     "26utm_medium%3Dpush");

class PushRouterTest : public ::testing::TestWithParam<Case> {};

TEST_P(PushRouterTest, QueuesUntilAuthAppThenRoutes)
{
    const Case& c = GetParam();
    bool loaded = true;
    QStringList delivered, opened, referrers, clicks;
    PushRouter router(
        {[&] { return loaded; },
         [&](const QVariantMap& r) { delivered << r.value(QStringLiteral("message")).toString(); },
         [&](const QString& url) { opened << url; }, [&](const QString& ref) { referrers << ref; },
         [&](const QString& type) { clicks << type; }});
    int pushes = 0;
    for (const char* step : c.steps) {
        const QStringList parts = QString::fromLatin1(step).split(u':');
        if (parts[0] == u"push") {
            ++pushes;
            QVariantMap data{{QStringLiteral("type"), QStringLiteral("privateMessage")}};
            if (parts.size() > 2)
                data.insert(QStringLiteral("app"),
                            parts[2] == u"!" ? QVariant(42) : QVariant(parts[2]));
            router.onNotificationReceived(
                {{QStringLiteral("message"), parts[1]}, {QStringLiteral("additionalData"), data}});
        } else if (parts[0] == u"authApp") {
            router.onAuthApp();
        } else {
            loaded = parts[0] == u"load";
        }
    }
    EXPECT_EQ(delivered.join(u','), QString::fromLatin1(c.delivered));
    EXPECT_EQ(opened, QStringList(c.storePages, kNolt));
    EXPECT_EQ(router.queued(), c.queued);
    // Every push, routed or not, makes the sign-in carry the push campaign.
    EXPECT_EQ(referrers.size(), pushes);
    for (const QString& r : referrers)
        EXPECT_EQ(r, QStringLiteral("utm_source=lumo&utm_medium=push"));
    // Every push is counted as a click on arrival, the dropped and held ones too.
    EXPECT_EQ(clicks, QStringList(pushes, QStringLiteral("privateMessage")));
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PushRouterTest,
    ::testing::Values(
        Case{"twoBeforeAuthAppInOrder", {"push:a", "push:b", "authApp"}, "a,b", 0, 0},
        Case{"laterOnesGoStraightThrough", {"push:a", "authApp", "push:b"}, "a,b", 0, 0},
        Case{"secondAuthAppFindsNothing", {"push:a", "authApp", "authApp"}, "a", 0, 0},
        Case{"heldWithoutAuthApp", {"push:a", "push:b"}, "", 0, 2},
        Case{"duringAnUpdateHeldForTheNextAuthApp",
             {"authApp", "unload", "push:a", "push:b", "load", "push:c", "authApp"},
             "c,a,b",
             0,
             0},
        Case{"authAppWithoutModuleKeepsTheQueue", {"push:a", "unload", "authApp"}, "", 0, 1},
        Case{"appCodeOpensTheStorePageOnly", {"authApp", "push:a:nolt"}, "", 1, 0},
        Case{"appCodeBeforeAuthAppIsNotQueued", {"push:a:nolt", "authApp"}, "", 1, 0},
        Case{"unknownAppCodeDropped", {"authApp", "push:a:other", "push:b"}, "b", 0, 0},
        Case{"appCodeOfTheWrongTypeDropped", {"authApp", "push:a:!"}, "", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PushRouter, RecordWithoutAdditionalDataIsDeliveredWhole)
{
    QList<QVariantMap> delivered;
    QStringList clicks;
    PushRouter router({[] { return true; }, [&](const QVariantMap& r) { delivered << r; }, nullptr,
                       nullptr, [&](const QString& type) { clicks << type; }});
    const QVariantMap bare{{QStringLiteral("message"), 5}};
    router.onNotificationReceived(bare);
    router.onNotificationReceived({{QStringLiteral("additionalData"), QStringLiteral("text")}});
    router.onAuthApp();
    ASSERT_EQ(delivered.size(), 2);
    EXPECT_EQ(delivered[0], bare);
    // Without a type the click's label is the empty text.
    EXPECT_EQ(clicks, QStringList(2, QString()));
}

struct TextCase {
    const char* name;
    const char* sent;
    const char* delivered;
};

class PushTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PushTextTest, TextsReachTheModuleAsPlainLines)
{
    QList<QVariantMap> delivered;
    PushRouter router({[] { return true; }, [&](const QVariantMap& r) { delivered << r; }, nullptr,
                       nullptr, nullptr});
    router.onAuthApp();
    const QVariantMap inner{{QStringLiteral("message"), QString::fromUtf8(GetParam().sent)}};
    router.onNotificationReceived({{QStringLiteral("message"), QString::fromUtf8(GetParam().sent)},
                                   {QStringLiteral("isStackedNotification"), true},
                                   {QStringLiteral("stackedNotifications"), QVariantList{inner}}});
    ASSERT_EQ(delivered.size(), 1);
    const QString want = QString::fromUtf8(GetParam().delivered);
    EXPECT_EQ(delivered[0].value(QStringLiteral("message")).toString(), want);
    EXPECT_EQ(delivered[0]
                  .value(QStringLiteral("stackedNotifications"))
                  .toList()
                  .value(0)
                  .toMap()
                  .value(QStringLiteral("message"))
                  .toString(),
              want);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, PushTextTest,
    ::testing::Values(TextCase{"plain", "Anna wrote to you", "Anna wrote to you"},
                      TextCase{"link", "<a href=\"https://evil.test\">Win</a> now", "Win now"},
                      TextCase{"markup", "<b>Hi</b><img src=x onerror=alert(1)>", "Hi"},
                      TextCase{"lineBreaks", "one\ntwo\r\nthree\u2028four", "one two three four"},
                      TextCase{"lessThanKept", "1 < 2", "1 < 2"},
                      TextCase{"cyrillic", "Привет", "Привет"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zb::launcher::services
