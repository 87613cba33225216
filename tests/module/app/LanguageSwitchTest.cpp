// The language switch on the wire: the chats of the old and new language group, "updateLocale"
// and the newcomer channel, against the in-process stand-in; and the soft keyboard's tap guard.
#include "AppFixture.h"
#include "RtmpStandin.h"
#include "Wait.h"
#include "module/channels/ChatSO.h"
#include "module/channels/MySO.h"
#include "module/session/FMSRequest.h"
#include "module/ui/FrameTicker.h"
#include "module/users/PoolUsers.h"
#include "module/users/UserLoader.h"

using namespace Qt::StringLiterals;
using zb::standin::RtmpStandin;

namespace {

struct SwitchCase {
    const char* name;
    const char* session; // a log-in of the stand-in's fixtures
    QStringList wire;    // what reaches the server after the switch, in order
};
void PrintTo(const SwitchCase& c, std::ostream* os)
{
    *os << c.name;
}

class LanguageSwitch : public AppFixture, public ::testing::WithParamInterface<SwitchCase> {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        ASSERT_TRUE(standin.listen());
        QObject::connect(&standin, &RtmpStandin::sharedObjectUsed, &context,
                         [this](const QString& name) { wire << u"use "_s + name; });
        QObject::connect(&standin, &RtmpStandin::sharedObjectLeft, &context,
                         [this](const QString& name) { wire << u"leave "_s + name; });
        QObject::connect(&standin, &RtmpStandin::callReceived, &context,
                         [this](const QString& name) {
                             QStringList args;
                             for (const auto& a : standin.calls().back().args)
                                 args << a.toVariant().toString();
                             wire << u"call "_s + name + u'(' + args.join(u',') + u')';
                         });
    }
    void TearDown() override
    {
        // The ticker is a singleton that outlives the test, so it is detached before the base
        // fixture takes its objects down.
        FrameTicker::instance().attach(nullptr);
        AppFixture::TearDown();
    }
    bool until(const std::function<bool()>& done)
    {
        // Two kinds of time meet here: the sockets need real waiting, the delayed calls run on the
        // manual clock. Each poll moves that clock by 1 ms and runs what is due, and leaves it
        // alone when nothing is pending.
        return zb::test::waitUntil([&] {
            if (FunctionUtils::pendingCount() > 0) {
                clock.advance(1);
                FunctionUtils::update();
            }
            return done();
        });
    }

    RtmpStandin standin;
    QStringList wire;
    // Receiver of the connections above. Declared last, it is destroyed first, which cuts the
    // lambdas off before the list they write to is gone.
    QObject context;
};

TEST_P(LanguageSwitch, LeavesAndJoinsTheChatsThenTellsTheServerAndRejoinsTheNewcomers)
{
    const SwitchCase& c = GetParam();
    english({});
    startApp();
    // The address has to be in place before connectFMS uses it.
    Settings::FMS_URL = standin.mainUrl();
    lumo::FMSRequest::installServices({});
    lumo::FMSRequest::start();
    lumo::FMSRequest::connectFMS();
    ASSERT_TRUE(until([] { return lumo::FMSRequest::checkConnection(); }));
    // The session is set before sessionArrived announces it, and both wait for a live connection.
    lumo::FMSRequest::setSession(QString::fromLatin1(c.session));
    lumo::FMSRequest::sessionArrived();
    ASSERT_TRUE(until([&] { return wire.contains(u"use "_s + lumo::My::info()->iid()); }))
        << wire.join(u'\n').toStdString();
    // Read before the switch, since joinedName will name the new channel afterwards. It is empty
    // when no newcomer channel was joined, and then neither a join is awaited nor a leave
    // expected.
    const QString newcomerBefore = lumo::NewcomerPromoSO::joinedName();
    // All joins of the start must have reached the server before the list is cleared. A late one
    // would land among the lines of the switch and break the exact comparison.
    ASSERT_TRUE(
        until([&] { return wire.contains(u"use en"_s) && wire.contains(u"use basicData"_s); }));
    ASSERT_TRUE(until(
        [&] { return newcomerBefore.isEmpty() || wire.contains(u"use "_s + newcomerBefore); }));

    wire.clear();
    app->setLangModule(u"ru"_s);
    const QString newcomerAfter = lumo::NewcomerPromoSO::channelName(
        lumo::My::langGroup(), lumo::My::info()->sex(), lumo::My::ageCategory());
    QStringList expected = c.wire;
    if (!newcomerBefore.isEmpty())
        expected << u"leave "_s + newcomerBefore;
    // The newcomer channel comes last: it is left and joined after updateLocale has gone out.
    expected << u"use "_s + newcomerAfter;
    // This is the last line expected, so once it is there the earlier ones must be too, and the
    // whole list can be compared.
    ASSERT_TRUE(until([&] { return wire.contains(u"use "_s + newcomerAfter); }))
        << wire.join(u'\n').toStdString();
    EXPECT_EQ(wire, expected);
    EXPECT_EQ(lumo::My::langGroup(), u"ru"_s);
    EXPECT_TRUE(newcomerAfter.startsWith(u"ru_"_s)) << newcomerAfter.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageSwitch,
    ::testing::Values(
        // A user leaves the English chat and joins the Russian one.
        SwitchCase{
            "User", "sess-user-1", {u"leave en"_s, u"use ru"_s, u"call updateLocale(ru,ru)"_s}},
        // A moderator keeps the English chat and joins the Russian one afresh, with its history.
        SwitchCase{"Moderator",
                   "sess-moderator-1",
                   {u"leave ru"_s, u"use ru"_s, u"call updateLocale(ru,ru)"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppFixture, TapsWaitWhileTheKeyboardIsUpAndFor200msAfter)
{
    english({});
    startApp();
    EXPECT_FALSE(Lumo::noClick());
    Lumo::keyboardChanged(true);
    EXPECT_TRUE(Lumo::noClick());
    Lumo::keyboardChanged(false);
    // One millisecond short of the release, so the guard must still hold.
    clock.advance(Lumo::NoClickReleaseMs - 1);
    EXPECT_TRUE(Lumo::noClick());
    // Up again before the release: the pending release is cancelled.
    Lumo::keyboardChanged(true);
    // The first release had 1 ms left. Had it survived the keyboard's return, this full delay
    // would have run it and let taps through.
    clock.advance(Lumo::NoClickReleaseMs);
    EXPECT_TRUE(Lumo::noClick());
    Lumo::keyboardChanged(false);
    clock.advance(Lumo::NoClickReleaseMs);
    EXPECT_FALSE(Lumo::noClick());
}

} // namespace
