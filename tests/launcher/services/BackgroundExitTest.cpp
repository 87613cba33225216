#include "launcher/services/BackgroundExit.h"

#include "ManualClock.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace zb::launcher::services {
namespace {

// Steps: "bg" (deactivation), "fg" (activation), "wait:<ms>", "auth" (a sign-in starts),
// "done" (it ends).
struct Case {
    const char* name;
    std::vector<const char*> steps;
    QStringList heard; // what the module and the process were told, in order
};

class BackgroundExitTest : public ::testing::TestWithParam<Case> {};

TEST_P(BackgroundExitTest, EndsAfterFiveMinutesInTheBackground)
{
    const Case& c = GetParam();
    test::ManualClock clock;
    QStringList heard;
    BackgroundExit exit(
        {[&] { heard << QStringLiteral("onActivate"); },
         [&] { heard << QStringLiteral("closeWebView"); },
         [&] { heard << QStringLiteral("onDeactivate"); },
         [&](int code) { heard << QStringLiteral("exit ") + QString::number(code); }});
    for (const char* step : c.steps) {
        const QString s = QString::fromLatin1(step);
        if (s == u"bg")
            exit.onDeactivate();
        else if (s == u"fg")
            exit.onActivate();
        else if (s == u"auth")
            exit.setAuthenticating(true);
        else if (s == u"done")
            exit.setAuthenticating(false);
        else
            clock.advance(s.mid(5).toLongLong());
    }
    EXPECT_EQ(heard, c.heard);
}

const QStringList kExit{QStringLiteral("closeWebView"), QStringLiteral("onDeactivate"),
                        QStringLiteral("exit 408")};

INSTANTIATE_TEST_SUITE_P(
    Runs, BackgroundExitTest,
    ::testing::Values(
        Case{"backWithinTheLimit", {"bg", "wait:299999", "fg", "wait:600000"}, {}},
        Case{"atTheLimit", {"bg", "wait:299999", "wait:1"}, kExit},
        Case{"eachDeactivationRestartsTheTimer", {"bg", "wait:200000", "bg", "wait:200000"}, {}},
        Case{"signInUnderWayHoldsItOff", {"auth", "bg", "wait:300000", "wait:600000"}, {}},
        Case{"signInEndsLaterNextDeactivationCounts",
             {"auth", "bg", "wait:300000", "done", "fg", "bg", "wait:300000"},
             kExit},
        Case{"activationWhileActiveTellsNobody", {"fg", "bg", "fg"}, {}},
        Case{"afterTheExitAnActivationRestores",
             {"bg", "wait:300000", "fg"},
             kExit + QStringList{QStringLiteral("onActivate")}},
        Case{"noRestoreWhileASignInRuns", {"bg", "wait:300000", "auth", "fg"}, kExit}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zb::launcher::services
