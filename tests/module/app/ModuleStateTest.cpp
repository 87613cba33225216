/*
 * Checks that resetModuleState brings the module's static state back to its start values. A table
 * holds one row per class, with one function that changes the state and one that tells whether it
 * reads as at the start. The test resets, finds all rows fresh, dirties all of them, makes sure
 * that each change shows, then resets once more and finds them fresh again. A class that gains
 * static state needs a row here, or a forgotten reset goes unnoticed.
 */
#include "module/core/ModuleState.h"

#include "ManualClock.h"
#include "TempDir.h"
#include "module/app/ApiMobile.h"
#include "module/channels/MySO.h"
#include "module/chat/input/ChatInput.h"
#include "module/core/Settings.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/StringStore.h"
#include "module/screens/nav/ScreenHistory.h"
#include "module/session/FMSRequest.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/PoolUsers.h"
#include "module/users/Server.h"
#include "module/users/User.h"
#include "module/users/UserLoader.h"
#include "module/utils/FunctionUtils.h"

#include <functional>

#include <QJsonObject>

#include <gtest/gtest.h>

using namespace lumo;

namespace {

// One class's state: how a run leaves it, and whether it reads as at the module's start.
struct StateRow {
    // Streamed into the failure messages, since one test runs through all the rows.
    const char* name;
    std::function<void()> dirty;
    // Has to turn false after dirty has run. A check that ignores what dirty changed would pass
    // without proving anything, and the middle loop of the test rejects it.
    std::function<bool()> fresh;
};

// Two ids, so that the row queueing a load does not use the user that the My, Online and PoolUsers
// rows have put in place.
const QString kId = QStringLiteral("a00000000000000000000000000000a1");
const QString kOther = QStringLiteral("b00000000000000000000000000000b2");

const std::vector<StateRow>& rows()
{
    // Built on the first call and kept, so the loops of the test go over the same rows.
    static const std::vector<StateRow> table{
        {"Settings",
         [] {
             Settings::vipCost = 1;
             Settings::VIDW = 2;
         },
         [] { return Settings::vipCost == 7300 && Settings::VIDW == 480; }},
        {"FunctionUtils",
         [] {
             // The 10 ms never pass, because the test holds the clock still, so the call stays
             // pending until the reset drops it.
             FunctionUtils::callLater(
                 FunctionUtils::Key::named(QStringLiteral("x")), [] {}, 10);
         },
         [] { return FunctionUtils::pendingCount() == 0; }},
        {"StringStore",
         [] {
             StringStore::instance().addBundle(
                 QStringLiteral("en"), StringStore::BASE,
                 QJsonObject{{QStringLiteral("k"), QStringLiteral("v")}});
         },
         [] {
             // Looks up the very key, bundle and language that were added, so a missing string
             // means the added bundle is gone.
             return !StringStore::instance().getString(StringStore::BASE, QStringLiteral("k"), {},
                                                       QStringLiteral("en"));
         }},
        {"LumoPreloader", [] { LumoPreloader::setDFLT_LANG(QStringLiteral("ru")); },
         [] { return LumoPreloader::DFLT_LANG() == QLatin1String("en"); }},
        {"Server", [] { Server::setTime(2e12); }, [] { return Server::offset() == 0; }},
        {"My",
         [] {
             // Two separate pieces of state, the coins and the own user. At the start the user is
             // a placeholder with the id "n", not a null pointer, so the check can read its id.
             My::setCoins(5);
             My::setInfo(User::make(kId));
         },
         [] { return My::coins() == 0 && My::info()->iid() == QLatin1String("n"); }},
        {"Online", [] { Online::addOnline(kId); }, [] { return !Online::check(kId); }},
        {"PoolUsers", [] { PoolUsers::addUser(User::make(kId)); },
         [] { return !PoolUsers::pooled(kId); }},
        {"UserLoader", [] { UserLoader::load(kOther, {}); },
         [] { return UserLoader::queuedIds() == 0; }},
        {"MySO", [] { MySO::applyBasicData({}); }, [] { return !MySO::settingsLoaded(); }},
        {"FMSRequest",
         [] {
             FMSRequest::start();
             FMSRequest::setSession(QStringLiteral("s1"));
             FMSRequest::setAllowRec(false);
         },
         [] {
             // isNull is stricter than isEmpty: a session reset to an empty but non-null string
             // would not count as fresh.
             return !FMSRequest::started() && FMSRequest::session().isNull() &&
                    FMSRequest::allowRec();
         }},
        {"ChatInput", [] { ChatInput::setToPrivate(true); },
         [] { return !ChatInput::toPrivate(); }},
        {"ScreenHistory", [] { ScreenHistory::addToScreenHistory(QStringLiteral("posters")); },
         [] { return ScreenHistory::screenHistory().isEmpty(); }},
        {"LaunchBridge",
         [] {
             BridgeServices s;
             // The return type is spelled out because a bare nullptr would make the lambda return
             // std::nullptr_t. The function is never called here: that it is set is enough to tell
             // the services from fresh ones.
             s.makeLogInSheet = []() -> IPopUp* { return nullptr; };
             APIProxy::installServices(std::move(s));
         },
         [] { return !APIProxy::services().makeLogInSheet; }},
    };
    return table;
}

// Every class that keeps state is back at its start after one reset, whatever order the run
// left them in.
TEST(ModuleState, OneResetBringsEveryClassBack)
{
    // The clock and the data folder are set up before the first reset, so whatever the classes
    // read of them comes from the test and not from the machine.
    zb::test::ManualClock clock{1000};
    zb::test::TempDataDir dataDir;
    // Earlier tests in the same process may have left state behind, so the first check needs a
    // reset of its own.
    resetModuleState();
    for (const StateRow& row : rows())
        EXPECT_TRUE(row.fresh()) << row.name << " at the start";
    for (const StateRow& row : rows())
        row.dirty();
    // A loop of its own after all the changes, so it also catches a row whose change is undone by
    // a later one.
    for (const StateRow& row : rows())
        EXPECT_FALSE(row.fresh()) << row.name << " is not changed by its row";
    resetModuleState();
    for (const StateRow& row : rows())
        EXPECT_TRUE(row.fresh()) << row.name;
}

} // namespace
