// Going idle after a minute in the background, and coming back.
#include "AppFixture.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "module/session/FMSRequest.h"
#include "module/ui/menu/PopUper.h"

using namespace lumo;
using namespace Qt::StringLiterals;

namespace {

// Steps: "bg", "fg", "wait:<ms>", "down" (the main connection drops), "alert" (the
// login-elsewhere alert shows).
struct IdleCase {
    // The name becomes part of the test's name through the generator below, so it must be unique
    // and hold letters, digits or underscores only.
    const char* name;
    std::vector<const char*> steps;
    const char* heard; // what the connections were told, comma-separated
    bool allowRec;
};
void PrintTo(const IdleCase& c, std::ostream* os)
{
    *os << c.name;
}

// Plays a list of steps on a manual clock while the connection services are replaced by recorders,
// so the result is the list of calls and the allowRec flag.
class Idle : public AppFixture, public ::testing::WithParamInterface<IdleCase> {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        english({});
        startApp();
        UniversalActions::IdleServices idle;
        // Makes a recorder for one service. The text pointer is captured by value, which is fine
        // because the callers pass string literals.
        const auto note = [this](const char* what) {
            return [this, what] { heard << QString::fromLatin1(what); };
        };
        idle.finishMyBroadcast = note("finishMyBroadcast");
        // Closing also marks the main connection as down, as a real close would. The return to the
        // foreground asks mainConnected, so without this a "fg" after the minute would open
        // nothing.
        idle.closeMain = [this] {
            heard << u"closeMain"_s;
            mainUp = false;
        };
        idle.closeStream = note("closeStream");
        idle.closeProfiles = note("closeProfiles");
        idle.closePreviews = note("closePreviews");
        idle.connectMain = note("connectMain");
        idle.connectStream = note("connectStream");
        idle.connectProfiles = note("connectProfiles");
        idle.connectPreviews = note("connectPreviews");
        idle.mainConnected = [this] { return mainUp; };
        UniversalActions::setIdleServices(std::move(idle));
        // Set to a known value, so that a false at the end must come from going idle.
        FMSRequest::setAllowRec(true);
    }

    QStringList heard;
    bool mainUp = true;
};

TEST_P(Idle, ClosesAfterAMinuteAndReopensOnReturn)
{
    const IdleCase& c = GetParam();
    for (const char* step : c.steps) {
        const QString s = QString::fromLatin1(step);
        if (s == u"bg") {
            UniversalActions::deactivate(true);
        } else if (s == u"fg") {
            UniversalActions::deactivate(false);
        } else if (s == u"down") {
            mainUp = false;
        } else if (s == u"alert") {
            auto* alert = new PopupNewAlert;
            // The parent gives the alert an owner, so the test does not delete it.
            alert->setParent(app);
            alert->setScreenNameP(u"anotherConnection"_s);
            alert->setState(u"anotherConnection"_s);
            PopUper::show(alert);
            // If the alert were not the current popup, the following "fg" would test an ordinary
            // return.
            ASSERT_EQ(PopUper::currentScreen(), alert);
        } else {
            // Whatever is no other step is taken as a wait: the five characters of "wait:" are
            // skipped, so "wait:59000" advances the clock by 59000 ms.
            clock.advance(s.mid(5).toLongLong());
        }
    }
    // Joined in call order, so closing or opening the connections in a different order fails too.
    EXPECT_EQ(heard.join(u','), QString::fromLatin1(c.heard));
    EXPECT_EQ(FMSRequest::allowRec(), c.allowRec);
}

// Macros and not constants, because neighbouring literals are glued together: CLOSED "," OPENED
// becomes one string for the row that closes and reopens.
#define CLOSED "finishMyBroadcast,closeMain,closeStream,closeProfiles,closePreviews"
#define OPENED "connectMain,connectStream,connectProfiles,connectPreviews"

// A second "bg" at 40 s starts the minute anew, so at 80 s only 40 s have counted and nothing
// closes. Coming back at 59 s cancels the timer: another 60 s in the foreground close nothing.
// When logged in elsewhere the return opens nothing, yet allowRec is true again.
INSTANTIATE_TEST_SUITE_P(
    Cases, Idle,
    ::testing::Values(
        IdleCase{"BackAfter59Seconds", {"bg", "wait:59000", "fg", "wait:60000"}, "", true},
        IdleCase{"IdleAt60Seconds", {"bg", "wait:59999", "wait:1"}, CLOSED, false},
        IdleCase{"BackAfter61Seconds", {"bg", "wait:61000", "fg"}, CLOSED "," OPENED, true},
        IdleCase{"SecondDeactivationRestartsTheTimer",
                 {"bg", "wait:40000", "bg", "wait:40000"},
                 "",
                 true},
        IdleCase{"BackWhileTheMainConnectionIsUpOpensNothing", {"bg", "fg"}, "", true},
        IdleCase{"BackWithTheMainConnectionDownOpensAllFour", {"down", "bg", "fg"}, OPENED, true},
        IdleCase{"BackWhileLoggedInElsewhereOpensNothing",
                 {"bg", "wait:61000", "alert", "fg"},
                 CLOSED,
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

#undef CLOSED
#undef OPENED

} // namespace
