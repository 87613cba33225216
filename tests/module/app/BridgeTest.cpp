// The launcher bridge: sign-in results, the guest notice, the log-in mode, the full log-out,
// push routing and the reconnects after the penalty page and the background.
#include "AppFixture.h"
#include "RtmpStandin.h"
#include "Wait.h"
#include "events/AccountsEvent.h"
#include "events/EventOpenProfile.h"
#include "events/EventTypes.h"
#include "events/MyCustomEvent.h"
#include "events/NotificationEvent.h"
#include "module/app/ApiMobile.h"
#include "module/channels/ChatSO.h"
#include "module/channels/MySO.h"
#include "module/profiles/menu/SwipeMenuUser.h"
#include "module/screens/popups/PopupNewAlert.h"
#include "module/session/FMSRequest.h"
#include "module/ui/FrameTicker.h"
#include "module/users/My.h"
#include "module/users/PoolUsers.h"
#include "module/users/UserLoader.h"
#include "platform/rtmp/Connection.h"
#include "platform/store/Store.h"

#include <QImage>

using namespace lumo;

using lumo::Lumo;
using namespace Qt::StringLiterals;

namespace {

// One sign-in result as the stage receives it, followed by the state it has to leave. logined and
// temporary are expectations; success, session and social go into the event.
struct SignInCase {
    const char* name;
    bool success;
    const char* session;
    const char* social;
    bool logined;
    bool temporary;
    bool delayAuth; // the main connection is down: the log-in waits for it
};
void PrintTo(const SignInCase& c, std::ostream* os)
{
    *os << c.name;
}

// AppFixture is already a GoogleTest fixture, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class SignInResult : public AppFixture, public ::testing::WithParamInterface<SignInCase> {};

TEST_P(SignInResult, SetsTheSessionAndTheSignedInState)
{
    const SignInCase& c = GetParam();
    english({});
    startApp();
    auto* bridge = qobject_cast<lumo::ApiMobile*>(Lumo::api());
    ASSERT_NE(bridge, nullptr);
    // Starts from the opposite of the expected value, so the check below can pass only if the
    // sign-in result set it.
    lumo::My::setTemporaryAccount(!c.temporary);

    using zb::events::AccountsEvent;
    AccountsEvent result(c.success ? AccountsEvent::ON_AUTH_SUCCESS : AccountsEvent::ON_AUTH_FAILED,
                         QString::fromLatin1(c.session), 1.0, QString::fromLatin1(c.social));
    zb::events::dispatch(stage, result);

    EXPECT_EQ(lumo::FMSRequest::session(), QString::fromLatin1(c.session));
    // QString's == treats a null and an empty string as equal, so the comparison above can't tell
    // them apart. This one does: a failed sign-in leaves a null session, a successful one with an
    // empty session leaves an empty string that is not null.
    EXPECT_EQ(lumo::FMSRequest::session().isNull(), !c.success) << "signed out is a null session";
    EXPECT_EQ(bridge->launchParameters().value(u"session_id"_s).toString(),
              QString::fromLatin1(c.session));
    // The application's launch parameters are the same object.
    EXPECT_EQ(Lumo::app()->launchParameters().value(u"session_id"_s),
              bridge->launchParameters().value(u"session_id"_s));
    EXPECT_EQ(Lumo::logined(), c.logined);
    if (c.success) {
        EXPECT_EQ(lumo::My::temporaryAccount(), c.temporary);
    }
    EXPECT_EQ(lumo::FMSRequest::delayAuth(), c.delayAuth);
    // The sign-in result doesn't open the main connection by itself; a log-in that has to wait is
    // only marked by delayAuth.
    EXPECT_FALSE(lumo::FMSRequest::checkConnection());
}

// A success with an empty session counts as no sign-in: nobody is logged in, the account is not
// temporary even though the social is "gu", and no log-in is left waiting.
INSTANTIATE_TEST_SUITE_P(
    Cases, SignInResult,
    ::testing::Values(SignInCase{"Guest", true, "gu-1", "gu", true, true, true},
                      SignInCase{"Network", true, "vk-1", "vk", true, false, true},
                      SignInCase{"EmptySession", true, "", "gu", false, false, false},
                      SignInCase{"FailedWhileSignedOut", false, "", "", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

// ---- the rest of the bridge: guest notice, log-in mode, full log-out, pushes, reconnects ----

namespace {

using zb::standin::RtmpStandin;

// kMe is the account the tests sign in with; kU1 and kU2 are other users, who send the pushes.
const QString kMe = u"a00000000000000000000000000000a1"_s;
const QString kU1 = u"b00000000000000000000000000000b1"_s;
const QString kU2 = u"c00000000000000000000000000000c2"_s;
// What the connection's log-in queues for the remembered sign-in banner.
const FunctionUtils::Key kRememberAuth = FunctionUtils::Key::named(u"Tipser.rememberAuth"_s);

// Answers every batch with a record per id, or never answers.
class FakeProfiles final : public lumo::ProfileTransport {
public:
    // When false, the request still completes at once, but with no value, so no profile arrives.
    // Both kinds of answer come before loadUsers() returns, so no event loop has to run.
    bool answers = true;
    bool isConnected() const override { return true; }
    void loadUsers(const QStringList& ids,
                   std::function<void(std::optional<QVariantMap>)> done) override
    {
        if (!answers) {
            done(std::nullopt);
            return;
        }
        QVariantMap reply;
        for (const QString& id : ids)
            reply.insert(id, QVariantMap{{u"name"_s, u"Someone"_s}});
        done(reply);
    }
};

// The application object with every bridge hook writing its name into `calls`, and the
// stand-in's main and stream applications on a loopback port for the connection cases.
class Bridge : public AppFixture {
protected:
    // The base goes first because it resets the module state and installs its own services; the
    // bridge's hooks are put in on top of that, before a test calls startApp().
    void SetUp() override
    {
        AppFixture::SetUp();
        ASSERT_TRUE(standin.listen());
        lumo::APIProxy::installServices(recordingHooks());
        lumo::FMSRequest::start();
    }

    void TearDown() override
    {
        AppFixture::TearDown();
        // The frame wake-up a deferred call armed goes while its clock still exists.
        FrameTicker::instance().attach(nullptr);
    }

    // The makers stand in for the real sheets. Each logs its name when the bridge asks for an
    // overlay and returns a dialog carrying the same name, so a test can tell an overlay that was
    // made from one that is shown.
    lumo::BridgeServices recordingHooks()
    {
        lumo::BridgeServices h;
        h.makeLogInSheet = [this]() -> IPopUp* { return overlay(u"logInSheet"_s); };
        h.makeDialogsList = [this]() -> IPopUp* { return overlay(u"dialogsList"_s); };
        h.makeDialog = [this](const lumo::UserPtr& user) -> IPopUp* {
            return overlay(u"dialog:"_s + user->iid());
        };
        return h;
    }

    // Every signal of the bridge writes its name into `calls`, as the parts above would take it.
    void appMade(lumo::Lumo* made) override
    {
        // startApp() calls appMade() before preinitialize(), so this connection is in place for a
        // bridge that gets ready during the start-up, and record() sees its first signals too.
        QObject::connect(made, &Lumo::bridgeReady, &context,
                         [this](lumo::APIProxy* b) { record(b); });
    }
    void record(lumo::APIProxy* b)
    {
        using lumo::APIProxy;
        // The returned lambda takes no arguments, which Qt accepts for a signal that carries some.
        // It keeps only the pointer to the name, which is fine for the string literals passed
        // here.
        auto rec = [this](const char* name) {
            return [this, name] { calls << QString::fromLatin1(name); };
        };
        QObject::connect(b, &APIProxy::guestStartMessageDue, &context,
                         rec("showGuestStartMessage"));
        // Kept as a pointer and not written into calls, so the order lists of the other tests
        // don't have to mention it.
        QObject::connect(b, &APIProxy::trackerReady, &context,
                         [this](zb::analytics::Tracker* t) { handedTracker = t; });
        QObject::connect(b, &APIProxy::bannerQueueDropped, &context, rec("cleanBannerQueue"));
        QObject::connect(b, &APIProxy::broadcastEndDue, &context, rec("finishMyBroadcast"));
        QObject::connect(b, &APIProxy::unreadMessagesCleared, &context, rec("clearUnreadMessages"));
        QObject::connect(b, &APIProxy::onlineFriendsStale, &context,
                         rec("updateOnlineFriendsList"));
        // The count is part of the entry, so clearing the stickers reads "setStickers:0" and can't
        // be taken for setting some.
        QObject::connect(b, &APIProxy::stickersChanged, &context, [this](const QVariantMap& s) {
            calls << u"setStickers:%1"_s.arg(s.size());
        });
        QObject::connect(b, &APIProxy::filtersReset, &context, rec("resetFilters"));
        QObject::connect(b, &APIProxy::publishingDropped, &context, rec("destroyPublishing"));
        QObject::connect(b, &APIProxy::screenHistoryCleared, &context, rec("clearHistory"));
        QObject::connect(b, &APIProxy::roomsHistoryCleared, &context, rec("clearRoomsHistory"));
        QObject::connect(b, &APIProxy::privatesCleared, &context, rec("clearPrivs"));
        QObject::connect(b, &APIProxy::childLockChanged, &context,
                         [this](bool v) { calls << u"setChildLock:%1"_s.arg(int(v)); });
        QObject::connect(b, &APIProxy::bannerCloseDue, &context, rec("closeBanner"));
        QObject::connect(b, &APIProxy::chatNeedsReRender, &context, rec("setChatNeedReRender"));
        QObject::connect(b, &APIProxy::chatCleared, &context, rec("clearChat"));
        // Besides the entry in calls, this takes a picture of the session at the moment the signal
        // arrives. The values are listed by position and have to follow the order of Snapshot's
        // fields.
        QObject::connect(b, &APIProxy::catalogueDue, &context, [this](bool force) {
            calls << u"openPosersScreen:%1"_s.arg(int(force));
            // What the log-out has done by the time it opens the catalogue.
            beforeCatalogue = {lumo::FMSRequest::session().isNull(),
                               Lumo::logined(),
                               PopUper::popups().isEmpty(),
                               lumo::ChatSO::joinedIds().isEmpty(),
                               FunctionUtils::isCallLater(kRememberAuth),
                               Settings::unreadDialogs,
                               lumo::My::lso() == nullptr};
        });
        QObject::connect(b, &APIProxy::userBroadcastWanted, &context,
                         [this](const QString& uid) { calls << u"goToUserTranslation:"_s + uid; });
        QObject::connect(b, &APIProxy::bonusMessageDue, &context, rec("setShowBonusMsgNow"));
        QObject::connect(b, &APIProxy::fineOpenedChanged, &context,
                         [this](bool v) { calls << u"setFineOpened:%1"_s.arg(int(v)); });
    }

    // A dialog that records its making and, by its screen name, its showing.
    IPopUp* overlay(const QString& name)
    {
        // Logged on making, while shown() finds the same name on the overlay stack; an overlay
        // that is made but not put up appears only in calls.
        calls << name;
        auto* alert = new PopupNewAlert;
        alert->setNeedAuth(false);
        alert->setScreenNameP(name);
        return alert;
    }

    // What the overlay stack shows: dialogs by screen name, user sheets by user id.
    QStringList shown() const
    {
        // The user menu is made by the module itself and not by a hook here, so it is recognised
        // by its type and listed as "user:" with the id; other overlays are listed by the name
        // they were given.
        QStringList out;
        for (IPopUp* p : PopUper::popups()) {
            if (auto* sheet = dynamic_cast<SwipeMenuUser*>(p))
                out << u"user:"_s + sheet->userId();
            else
                out << p->screenNameP();
        }
        return out;
    }

    // Null when the installed API is not an ApiMobile, or when there is none.
    lumo::ApiMobile* bridge() const { return qobject_cast<lumo::ApiMobile*>(Lumo::api()); }

    // The session's connections to the stand-in; the bridge's own Lumo hooks only log.
    void useStandin()
    {
        // Has to run before connectMain() or connectLive(), which connect to these addresses. The
        // log-in mode is read from the application each time it is asked for, so a setAuthMode()
        // made after this call still counts.
        Settings::FMS_URL = standin.mainUrl();
        Settings::FMS_URL_LIVE = standin.liveUrl();
        lumo::SessionServices s;
        s.authMode = [] { return Lumo::app() ? Lumo::app()->authMode() : u"none"_s; };
        lumo::FMSRequest::installServices(std::move(s));
    }
    // Network round trips; deferred calls run as frames would.
    bool until(const std::function<bool()>& done)
    {
        // The manual clock moves one step per pass and only while deferred calls are waiting. With
        // nothing pending it stands still, so waiting for the network doesn't use up time-outs
        // that run on that clock.
        return zb::test::waitUntil([&] {
            if (FunctionUtils::pendingCount() > 0) {
                clock.advance(1);
                FunctionUtils::update();
            }
            return done();
        });
    }
    // Goes straight to FMSRequest, since the Lumo hook of the same name only writes to the log.
    // False means that the connection did not open in time.
    bool connectMain()
    {
        lumo::FMSRequest::connectFMS();
        return until([] { return lumo::FMSRequest::checkConnection(); });
    }
    bool connectLive()
    {
        lumo::FMSRequest::connectToLiveFMS();
        return until([] { return lumo::FMSRequest::liveNc().isConnected(); });
    }
    int connectsTo(const QString& app) const
    {
        int n = 0;
        for (const auto& c : standin.connects())
            n += c.app == app;
        return n;
    }
    std::vector<RtmpStandin::Call> standinCalls(const QString& name) const
    {
        std::vector<RtmpStandin::Call> out;
        for (const auto& c : standin.calls())
            if (c.name == name)
                out.push_back(c);
        return out;
    }

    // Dispatched on the stage, where the launcher's sign-in results arrive, so the bridge's own
    // listener is tested and not a direct call.
    void signIn(const QString& session, const QString& social)
    {
        zb::events::AccountsEvent result(zb::events::AccountsEvent::ON_AUTH_SUCCESS, session, 1.0,
                                         social);
        zb::events::dispatch(stage, result);
    }

    // Each default is the opposite of what the log-out has to leave. If the catalogue signal never
    // comes, the snapshot keeps these values and the checks on it fail instead of passing by
    // accident.
    struct Snapshot {
        bool sessionNull = false;
        bool logined = true;
        bool noOverlays = false;
        bool noChats = false;
        bool rememberAuthPending = true;
        int unreadDialogs = -1;
        bool noLso = false;
    };

    RtmpStandin standin;
    QStringList calls;
    Snapshot beforeCatalogue;
    zb::analytics::Tracker* handedTracker = nullptr;
    // The receiver of all connections made here. It is declared last and so destroyed first, which
    // cuts the lambdas off before calls and the other members they write to are gone.
    QObject context;
};

TEST_F(Bridge, InitHandsTheDefaultTrackerToTheAnalyticsSender)
{
    english({});
    startApp();
    // Compares addresses: the sender must get the very tracker the fixture registered as the
    // default, and by the start-up alone.
    EXPECT_EQ(handedTracker, &tracker);
}

TEST_F(Bridge, SignInSheetOnlyForSomeoneSignedOut)
{
    english({});
    startApp();
    EXPECT_TRUE(Lumo::api()->showLogInForGuest());
    EXPECT_EQ(shown(), QStringList{u"logInSheet"_s});
    // Takes the first sheet down and empties the record, so the second half sees only what the
    // call for a signed-in user does.
    PopUper::closeAll();
    calls.clear();
    Lumo::setLogined(true);
    EXPECT_FALSE(Lumo::api()->showLogInForGuest());
    EXPECT_EQ(calls, QStringList());
}

// ---- sign-in success: the temporary account and the guest notice ----

struct GuestCase {
    const char* name;
    const char* session;
    const char* social;
    // Without a value nothing is written, which differs from a stored false: one is a first visit,
    // the other a flag that is there but not set.
    std::optional<QVariant> stored; // under "guestConfirmed" in the store of that name
    bool temporary;
    bool notice;
};
void PrintTo(const GuestCase& c, std::ostream* os)
{
    *os << c.name;
}

class GuestNotice : public Bridge, public ::testing::WithParamInterface<GuestCase> {};

TEST_P(GuestNotice, TemporaryAccountAndNoticeUnlessConfirmed)
{
    const GuestCase& c = GetParam();
    // Written before the application starts, like a flag left over from an earlier run.
    if (c.stored) {
        ASSERT_TRUE(lumo::MySO::putLSO(u"guestConfirmed"_s, u"guestConfirmed"_s, *c.stored));
    }
    english({});
    startApp();
    // A mode that no case expects, so the "kx" checked at the end must come from the sign-in.
    app->setAuthMode(u"other"_s);
    lumo::My::setTemporaryAccount(!c.temporary);
    calls.clear();

    signIn(QString::fromLatin1(c.session), QString::fromLatin1(c.social));

    EXPECT_EQ(lumo::My::temporaryAccount(), c.temporary);
    EXPECT_EQ(calls.contains(u"showGuestStartMessage"_s), c.notice);
    EXPECT_EQ(Lumo::social(), QString::fromLatin1(c.social));
    EXPECT_EQ(app->authMode(), u"kx"_s);
}

// Only a stored boolean true keeps the notice away; false and the text "true" both let it through.
// A guest result without a session gives neither a temporary account nor a notice, yet the social
// and the log-in mode are still taken over.
INSTANTIATE_TEST_SUITE_P(
    Cases, GuestNotice,
    ::testing::Values(GuestCase{"GuestFirstTime", "gu-1", "gu", std::nullopt, true, true},
                      GuestCase{"GuestConfirmedBefore", "gu-1", "gu", QVariant(true), true, false},
                      GuestCase{"GuestConfirmedFalse", "gu-1", "gu", QVariant(false), true, true},
                      GuestCase{"GuestConfirmedNotAFlag", "gu-1", "gu", QVariant(u"true"_s), true,
                                true},
                      GuestCase{"NetworkAccount", "vk-1", "vk", std::nullopt, false, false},
                      GuestCase{"GuestWithoutSession", "", "gu", std::nullopt, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- sign-in success: the log-in on the main connection ----

struct LogInModeCase {
    const char* name;
    bool connectedFirst;
    const char* mode; // third argument of "justLogin"
};
void PrintTo(const LogInModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class LogInMode : public Bridge, public ::testing::WithParamInterface<LogInModeCase> {};

TEST_P(LogInMode, NowWhenConnectedElseWithTheNextConnectionAndNoSecondReport)
{
    const LogInModeCase& c = GetParam();
    english({});
    startApp();
    useStandin();
    QObject scope;
    int reports = 0;
    // Added after startApp(), so the report sent during the start-up is not counted and the
    // expected number is 0.
    zb::events::addListener(bridge(), zb::events::MyCustomEvent::DONE, &scope,
                            [&reports](zb::events::Event&) { ++reports; });
    app->setAuthMode(u"other"_s);
    if (c.connectedFirst) {
        ASSERT_TRUE(connectMain());
    }

    signIn(u"sess-1"_s, u"vk"_s);
    EXPECT_EQ(lumo::FMSRequest::delayAuth(), !c.connectedFirst);
    if (!c.connectedFirst) {
        // Nothing may have been sent while the connection was closed; the connect that follows is
        // what releases the waiting log-in.
        EXPECT_EQ(standin.callCount(lumo::FMSRequest::JUST_LOGIN), 0);
        ASSERT_TRUE(connectMain());
    }
    ASSERT_TRUE(until([&] { return standin.callCount(lumo::FMSRequest::JUST_LOGIN) > 0; }));
    const auto logins = standinCalls(lumo::FMSRequest::JUST_LOGIN);
    ASSERT_EQ(logins.size(), 1u);
    ASSERT_EQ(logins[0].args.size(), 3u);
    EXPECT_EQ(logins[0].args[0].toString(), u"sess-1"_s);
    // The type is checked apart from the value: the second argument has to be a real boolean, and
    // false.
    EXPECT_TRUE(logins[0].args[1].isBool());
    EXPECT_FALSE(logins[0].args[1].toBool());
    EXPECT_EQ(logins[0].args[2].toString(), QString::fromLatin1(c.mode));
    // The start report went out once, inside init; sign-in results never repeat it.
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(log.count(u"connectFMS"_s), 1);
}

// The mode tells which way the log-in took. Sent on an open connection it is "and", whatever the
// application's mode; sent with a new connection it is "kx", the mode the sign-in has set by then
// in place of "other".
INSTANTIATE_TEST_SUITE_P(Cases, LogInMode,
                         ::testing::Values(LogInModeCase{"OpenConnectionSendsAnd", true, "and"},
                                           LogInModeCase{"ClosedConnectionWaitsAndSendsKx", false,
                                                         "kx"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the full log-out ----

enum class LogOutTrigger { AuthFailedSignedIn, Deactivate, Call };

// One way to start the full log-out, with the main connection open or closed. The steps expected
// on this side are the same for every case; connected decides only whether the server is told.
struct LogOutCase {
    const char* name;
    LogOutTrigger trigger;
    bool connected;
};
void PrintTo(const LogOutCase& c, std::ostream* os)
{
    *os << c.name;
}

class FullLogOut : public Bridge, public ::testing::WithParamInterface<LogOutCase> {};

// The exact sequence of one log-out. The "My." entries come from the change signals of the user's
// fields, the others from the bridge's signals, all written into one list so that their order
// against each other is checked too. The stickers are cleared twice, and opening the catalogue,
// with force set, comes last.
const QStringList kLogOutOrder{u"cleanBannerQueue"_s,  u"finishMyBroadcast"_s,
                               u"My.coins"_s,          u"My.energy"_s,
                               u"My.cards"_s,          u"clearUnreadMessages"_s,
                               u"My.admin"_s,          u"My.superAdmin"_s,
                               u"My.friends"_s,        u"updateOnlineFriendsList"_s,
                               u"setStickers:0"_s,     u"resetFilters"_s,
                               u"My.selfie"_s,         u"My.info"_s,
                               u"destroyPublishing"_s, u"clearHistory"_s,
                               u"clearRoomsHistory"_s, u"clearPrivs"_s,
                               u"setChildLock:0"_s,    u"closeBanner"_s,
                               u"setStickers:0"_s,     u"setChatNeedReRender"_s,
                               u"clearChat"_s,         u"openPosersScreen:1"_s};

// Brings up a session with something in every place the log-out has to clear, triggers it, and
// then checks three things: the order of the steps, the state when the catalogue opened, and what
// reached the server.
TEST_P(FullLogOut, RunsEveryStepInOrderAndSendsLogOutOnlyWhileConnected)
{
    const LogOutCase& c = GetParam();
    english({});
    startApp();
    useStandin();
    if (c.trigger == LogOutTrigger::AuthFailedSignedIn) {
        standin.setLogin(u"sess-1"_s, zb::standin::signedInLogin(u"vk"_s, kMe));
        signIn(u"sess-1"_s, u"vk"_s);
        ASSERT_TRUE(Lumo::logined());
    }
    if (c.connected) {
        ASSERT_TRUE(connectMain());
        // The connection's start-up queued the remembered sign-in and joined the group chat.
        ASSERT_TRUE(until([] {
            return FunctionUtils::isCallLater(kRememberAuth) &&
                   lumo::ChatSO::joined(lumo::My::langGroup());
        }));
        // The log-in reply also fills in the user's own record. Waiting for it keeps a late reply
        // from replacing the values set below or from adding entries to calls.
        if (c.trigger == LogOutTrigger::AuthFailedSignedIn) {
            ASSERT_TRUE(until([] { return lumo::My::info() && lumo::My::info()->iid() == kMe; }));
        }
    }

    // Each field gets a value unlike the one it has to end with, for example 10 coins that must
    // become 0, so the final checks can't pass on defaults.
    lumo::My::setCoins(10);
    lumo::My::setEnergy(5);
    lumo::My::setCards({{u"1"_s, 2}});
    lumo::My::setAdmin(true);
    lumo::My::setSuperAdmin(true);
    lumo::My::setFriends({{kU1, true}});
    QImage selfie(2, 2, QImage::Format_ARGB32);
    // A QImage made from a size has undefined pixels until it is filled; it is not null, though,
    // so the isNull() check after the log-out means something.
    selfie.fill(Qt::red);
    lumo::My::setSelfie(selfie);
    lumo::My::setInfo(lumo::User::make(kMe));
    lumo::My::setCantTalk(true);
    lumo::My::setLso(zb::store::Store::open(kMe));
    Settings::unreadDialogs = 3;
    // Two kinds of overlay are up when the log-out starts, an ordinary dialog and the busy one,
    // and the stack has to be empty by the time the catalogue opens.
    PopUper::show(overlay(u"someDialog"_s));
    lumo::UniversalActions::progressDialog(true);
    const QStringList watched{u"coins"_s,      u"energy"_s,  u"cards"_s,  u"admin"_s,
                              u"superAdmin"_s, u"friends"_s, u"selfie"_s, u"info"_s};
    // Connected only after the fields were set, so the preparation leaves no "My." entries. Fields
    // outside the watched list, such as cantTalk, are checked by value further down and not as
    // part of the order.
    QObject::connect(lumo::My::notifier(), &lumo::MyNotifier::fieldChanged, &context,
                     [this, watched](const QString& field, const QVariant&, const QVariant&) {
                         if (watched.contains(field))
                             calls << u"My."_s + field;
                     });
    // Drops what the start-up, the sign-in and the dialog made above have recorded.
    calls.clear();

    switch (c.trigger) {
    case LogOutTrigger::AuthFailedSignedIn: {
        zb::events::AccountsEvent failed(zb::events::AccountsEvent::ON_AUTH_FAILED);
        zb::events::dispatch(stage, failed);
        EXPECT_EQ(lumo::UniversalActions::busy(), nullptr);
        break;
    }
    case LogOutTrigger::Deactivate: {
        zb::events::Event deactivate(QString(zb::events::ON_DEACTIVATE), true);
        zb::events::dispatch(stage, deactivate);
        break;
    }
    case LogOutTrigger::Call:
        // The direct call, without an event, has to run the same steps as the two events do.
        Lumo::api()->logOut({}, true);
        break;
    }

    // Compared without any waiting in between: the whole sequence has to be finished when the
    // dispatch or the call returns.
    EXPECT_EQ(calls, kLogOutOrder);
    // These values were taken while the catalogue signal was being delivered, so they prove that
    // the clean-up came before it. The checks on My further down look at the final state.
    EXPECT_TRUE(beforeCatalogue.sessionNull);
    EXPECT_FALSE(beforeCatalogue.logined);
    EXPECT_TRUE(beforeCatalogue.noOverlays);
    EXPECT_TRUE(beforeCatalogue.noChats);
    EXPECT_FALSE(beforeCatalogue.rememberAuthPending);
    EXPECT_EQ(beforeCatalogue.unreadDialogs, 0);
    EXPECT_TRUE(beforeCatalogue.noLso);
    EXPECT_EQ(lumo::My::coins(), 0);
    EXPECT_TRUE(lumo::My::cards().isEmpty());
    EXPECT_TRUE(lumo::My::friends().isEmpty());
    EXPECT_FALSE(lumo::My::admin());
    EXPECT_FALSE(lumo::My::superAdmin());
    EXPECT_TRUE(lumo::My::selfie().isNull());
    // The user's record is replaced and not removed: info() can still be dereferenced after a
    // log-out and then has the id "n".
    EXPECT_EQ(lumo::My::info()->iid(), u"n"_s);
    EXPECT_FALSE(lumo::My::cantTalk());
    EXPECT_FALSE(Lumo::logined());
    // The log-out keeps the connections and the launcher's sign-in.
    EXPECT_EQ(lumo::FMSRequest::checkConnection(), c.connected);

    if (c.connected) {
        // The server's side arrives over the network and needs waiting, unlike the steps above.
        // The chats were all left when the catalogue opened, so finding the group chat joined here
        // means that it was entered anew.
        ASSERT_TRUE(until([&] { return standin.callCount(u"logOut"_s) > 0; }));
        EXPECT_EQ(standin.callCount(u"logOut"_s), 1);
        EXPECT_TRUE(standinCalls(u"logOut"_s)[0].args.empty());
        EXPECT_TRUE(lumo::ChatSO::joined(lumo::My::langGroup()))
            << "the group chat is joined again";
    } else {
        // Nothing was kept for later: the next connection's start-up goes out without it.
        QObject scope;
        QStringList joined;
        // Listening starts before the connect, so no shared object of the start-up can slip by.
        QObject::connect(&standin, &RtmpStandin::sharedObjectUsed, &scope,
                         [&joined](const QString& name) { joined << name; });
        ASSERT_TRUE(connectMain());
        // The use of "basicData" marks that the new connection's start-up has got under way; only
        // then does a count of 0 for "logOut" say anything.
        ASSERT_TRUE(until([&] { return joined.contains(u"basicData"_s); }));
        EXPECT_EQ(standin.callCount(u"logOut"_s), 0);
    }
}

// Losing the sign-in is tried on an open connection, the deactivation both ways, and the direct
// call while the connection is down.
INSTANTIATE_TEST_SUITE_P(
    Cases, FullLogOut,
    ::testing::Values(LogOutCase{"AuthFailedWhileSignedIn", LogOutTrigger::AuthFailedSignedIn,
                                 true},
                      LogOutCase{"DeactivateConnected", LogOutTrigger::Deactivate, true},
                      LogOutCase{"DeactivateWhileDown", LogOutTrigger::Deactivate, false},
                      LogOutCase{"SettingsMenuWhileDown", LogOutTrigger::Call, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- penalty page paid and back from the background ----

struct ReconnectCase {
    // Which of the two events is sent, and which connections are open before it.
    const char* name;
    bool closeFine; // else "onActivate"
    bool mainOpen;
    bool liveOpen;
};
void PrintTo(const ReconnectCase& c, std::ostream* os)
{
    *os << c.name;
}

class Reconnect : public Bridge, public ::testing::WithParamInterface<ReconnectCase> {};

// Both events allow reconnecting and open whatever is closed. Closing the penalty page also resets
// the fine flag and asks for the profile page to be closed; coming back from the background does
// neither.
TEST_P(Reconnect, OpensOnlyTheClosedConnections)
{
    const ReconnectCase& c = GetParam();
    english({});
    startApp();
    useStandin();
    if (c.mainOpen) {
        ASSERT_TRUE(connectMain());
    }
    if (c.liveOpen) {
        ASSERT_TRUE(connectLive());
    }
    // Turned off first, so that finding it on afterwards is the event's doing.
    lumo::FMSRequest::setAllowRec(false);
    QObject scope;
    QStringList closeProfile;
    zb::events::addListener(stage, zb::events::EventOpenProfile::CLOSE_PROFILE, &scope,
                            [&closeProfile](zb::events::Event& e) {
                                // Anything other than a bubbling EventOpenProfile with an empty
                                // url is recorded as "malformed", so the comparison below checks
                                // the form of the event along with its number.
                                auto* p = qobject_cast<zb::events::EventOpenProfile*>(&e);
                                closeProfile
                                    << (p && p->bubbles() && p->url().isEmpty() ? u"closeProfile"_s
                                                                                : u"malformed"_s);
                            });
    calls.clear();

    if (c.closeFine) {
        zb::events::EventOpenProfile paid(zb::events::EventOpenProfile::CLOSE_FINE);
        zb::events::dispatch(stage, paid);
    } else {
        zb::events::Event active(QString(zb::events::ON_ACTIVATE), true);
        zb::events::dispatch(stage, active);
    }

    // Checked right after the dispatch: permission is given at once, while the connections
    // themselves take network round trips.
    EXPECT_TRUE(lumo::FMSRequest::allowRec());
    EXPECT_EQ(calls, c.closeFine ? QStringList{u"setFineOpened:0"_s} : QStringList());
    EXPECT_EQ(closeProfile, c.closeFine ? QStringList{u"closeProfile"_s} : QStringList());
    ASSERT_TRUE(until([] {
        return lumo::FMSRequest::checkConnection() && lumo::FMSRequest::liveNc().isConnected();
    }));
    // One connect for each application in every case, whether it came from the preparation or from
    // the event. With the main connection already open, a needless reconnect would make this 2.
    EXPECT_EQ(connectsTo(RtmpStandin::MAIN_APP), 1);
    EXPECT_EQ(connectsTo(RtmpStandin::LIVE_APP), 1);
}

// The main and the live connection are handled apart: either may be open while the other is not,
// and then only the closed one is opened.
INSTANTIATE_TEST_SUITE_P(Cases, Reconnect,
                         ::testing::Values(ReconnectCase{"CloseFineBothClosed", true, false, false},
                                           ReconnectCase{"CloseFineMainOpen", true, true, false},
                                           ReconnectCase{"CloseFineBothOpen", true, true, true},
                                           ReconnectCase{"ActivateBothClosed", false, false, false},
                                           ReconnectCase{"ActivateLiveOpen", false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Logged in elsewhere: coming back allows reconnecting, but only the alert's button reconnects.
TEST_F(Bridge, ActivateWhileLoggedInElsewhereOpensNothing)
{
    english({});
    startApp();
    useStandin();
    auto* alert = new lumo::PopupNewAlert;
    alert->setParent(app);
    alert->setScreenNameP(u"anotherConnection"_s);
    alert->setState(u"anotherConnection"_s);
    lumo::PopUper::show(alert);
    // Without this alert on top the test would prove nothing, so it stops here if the alert is not
    // the current screen.
    ASSERT_EQ(lumo::PopUper::currentScreen(), alert);
    lumo::FMSRequest::setAllowRec(false);

    zb::events::Event active(QString(zb::events::ON_ACTIVATE), true);
    zb::events::dispatch(stage, active);

    EXPECT_TRUE(lumo::FMSRequest::allowRec());
    // A connect would reach the stand-in within this wait.
    zb::test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(connectsTo(RtmpStandin::MAIN_APP), 0);
    EXPECT_EQ(connectsTo(RtmpStandin::LIVE_APP), 0);
}

// ---- push routing ----

QVariantMap push(const QVariant& type, const QVariant& uid, const QString& message = {})
{
    // An invalid QVariant leaves its key out altogether. That lets a case tell an absent type or
    // uid from one that is present with the wrong kind of value, such as 42.
    QVariantMap data;
    if (type.isValid())
        data.insert(u"type"_s, type);
    if (uid.isValid())
        data.insert(u"uid"_s, uid);
    QVariantMap n{{u"additionalData"_s, data}};
    if (!message.isEmpty())
        n.insert(u"message"_s, message);
    return n;
}
QVariantMap stack(const QVariantList& list, const QVariant& flag = true)
{
    // The outer record has a text of its own but no additionalData; who sent the messages is found
    // only in the records of the list.
    return {{u"isStackedNotification"_s, flag},
            {u"stackedNotifications"_s, list},
            {u"message"_s, u"2 new"_s}};
}
QVariantMap with(QVariantMap n, const QString& key, const QVariant& value)
{
    // The record is taken by value, so the one passed in stays as it was and fromU1 can serve in
    // many cases.
    n.insert(key, value);
    return n;
}

struct PushCase {
    std::string name;
    QList<QVariantMap> pushes;
    // False means that the loader gets no profile. Cases that need the user's record then end with
    // nothing opened, while a guest's dialog opens all the same.
    bool profilesAnswer;
    QStringList calls; // hooks, then what the overlay stack shows
    QStringList texts; // queued for the main chat
};
void PrintTo(const PushCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<PushCase> pushCases()
{
    const QVariant none;
    const QVariant pm(u"privateMsg"_s);
    const QVariantMap fromU1 = push(pm, kU1, u"hi"_s);
    const QVariantMap fromU2 = push(pm, kU2, u"yo"_s);
    // For a stack the last entry has to be a record, otherwise nothing opens. One sender among the
    // entries opens that dialog, two open the list, and entries without a sender don't count.
    // Flags count only as real booleans: "yes" or "true" is read as not set. A uid that is empty
    // or not text counts as no user, and then the message, if it is text, is queued for the main
    // chat. With a user present, an unknown or absent type does nothing and its text is dropped.
    return {
        {"AppWasActive", {with(fromU1, u"isAppActive"_s, true)}, true, {}, {}},
        {"PrivateOpensTheDialog",
         {fromU1},
         true,
         {u"dialog:"_s + kU1, u"shown:dialog:"_s + kU1},
         {}},
        {"FriendsPrivateOpensTheDialog",
         {push(u"privateMsgFriend"_s, kU1)},
         true,
         {u"dialog:"_s + kU1, u"shown:dialog:"_s + kU1},
         {}},
        {"GuestSenderNeedsNoLoad",
         {push(pm, u"guest7"_s)},
         false,
         {u"dialog:guest7"_s, u"shown:dialog:guest7"_s},
         {}},
        {"PrivateProfileNeverArrives", {fromU1}, false, {}, {}},
        {"StackedOneSender",
         {stack({fromU1, fromU1, fromU1})},
         true,
         {u"dialog:"_s + kU1, u"shown:dialog:"_s + kU1},
         {}},
        {"StackedTwoSenders",
         {stack({fromU2, fromU1})},
         true,
         {u"dialogsList"_s, u"shown:dialogsList"_s},
         {}},
        {"StackedOthersWithoutSender",
         {stack({QVariantMap{{u"message"_s, u"x"_s}}, u"junk"_s, fromU1})},
         true,
         {u"dialog:"_s + kU1, u"shown:dialog:"_s + kU1},
         {}},
        {"StackedLastIsNotARecord", {stack({fromU1, u"junk"_s})}, true, {}, {}},
        {"StackedListIsNotAList",
         {with(stack({}), u"stackedNotifications"_s, u"x"_s)},
         true,
         {},
         {}},
        {"StackFlagNotAFlagReadsTheRecordItself",
         {with(fromU1, u"isStackedNotification"_s, u"yes"_s)},
         true,
         {u"dialog:"_s + kU1, u"shown:dialog:"_s + kU1},
         {}},
        {"GoLiveEntersTheRoom",
         {push(u"goLive"_s, kU1, u"live!"_s)},
         true,
         {u"goToUserTranslation:"_s + kU1},
         {}},
        {"GoLiveWithoutUserQueuesItsText",
         {push(u"goLive"_s, none, u"live!"_s)},
         true,
         {},
         {u"live!"_s}},
        {"FriendBanOpensTheUserMenu",
         {push(u"friendBan"_s, kU1)},
         true,
         {u"shown:user:"_s + kU1},
         {}},
        {"FriendBanProfileNeverArrives", {push(u"friendBan"_s, kU1)}, false, {}, {}},
        {"DailyBonus", {push(u"add_bonus"_s, kU1)}, true, {u"setShowBonusMsgNow"_s}, {}},
        {"OtherTypeWithUserDoesNothing", {push(u"news"_s, kU1, u"read"_s)}, true, {}, {}},
        {"NoTypeWithUserDoesNothing", {push(none, kU1, u"read"_s)}, true, {}, {}},
        {"NeitherUserNorText", {push(pm, none)}, true, {}, {}},
        {"TextsQueueOldestFirst",
         {push(none, none, u"one"_s), push(none, none, u"two"_s)},
         true,
         {},
         {u"one"_s, u"two"_s}},
        {"UserNotTextQueuesTheText", {push(pm, 42, u"m"_s)}, true, {}, {u"m"_s}},
        {"EmptyUserQueuesTheText", {push(u"goLive"_s, u""_s, u"m"_s)}, true, {}, {u"m"_s}},
        {"TypeNotText", {push(7, kU1, u"m"_s)}, true, {}, {}},
        {"AdditionalDataNotARecord",
         {QVariantMap{{u"additionalData"_s, u"privateMsg"_s}, {u"message"_s, u"m"_s}}},
         true,
         {},
         {u"m"_s}},
        {"MessageNotText", {QVariantMap{{u"message"_s, 5}}}, true, {}, {}},
        {"ActiveFlagNotAFlag",
         {with(push(none, none, u"m"_s), u"isAppActive"_s, u"true"_s)},
         true,
         {},
         {u"m"_s}},
        {"EmptyRecord", {QVariantMap()}, true, {}, {}},
    };
}

class PushRouting : public Bridge, public ::testing::WithParamInterface<PushCase> {
protected:
    FakeProfiles profiles; // the loader lets go of it in TearDown
};

// Sends the pushes of one case to the stage and compares everything that became visible: hooks
// called, overlays shown and texts queued.
TEST_P(PushRouting, OpensWhatThePushNames)
{
    const PushCase& c = GetParam();
    english({});
    startApp();
    profiles.answers = c.profilesAnswer;
    lumo::UserLoader::start(&profiles);
    Lumo::setLogined(true);
    // Only what the pushes cause is to be compared, so the entries of the start-up go.
    calls.clear();

    for (const QVariantMap& n : c.pushes) {
        zb::events::NotificationEvent event(zb::events::NotificationEvent::NOTIFICATION, n);
        zb::events::dispatch(stage, event);
    }
    // The loader gathers ids and asks for them in batches. One step past the interval sends the
    // batch, and since the transport answers at once, the dialogs that waited for a profile are up
    // when this returns.
    clock.advance(lumo::UserLoader::BATCH_INTERVAL_MS + 1);

    // The overlays on the stack are added after the hooks with a "shown:" prefix, so a dialog that
    // was made but not shown gives a different list from one that was both.
    QStringList seen = calls;
    for (const QString& s : shown())
        seen << u"shown:"_s + s;
    EXPECT_EQ(seen, c.calls);
    QStringList texts;
    // Reading leaves the queue as it is, which is why the texts can be looked at first and the
    // take that follows still finds all of them.
    for (const QVariant& record : lumo::ApiMobile::notificationsMessages())
        texts << record.toMap().value(u"text"_s).toString();
    EXPECT_EQ(texts, c.texts);
    // Taking hands over the whole queue and empties it, so the same text can't reach the chat
    // twice.
    EXPECT_EQ(lumo::ApiMobile::takeNotificationsMessages().size(), c.texts.size());
    EXPECT_TRUE(lumo::ApiMobile::notificationsMessages().isEmpty());
}

// The cases are built when the tests are registered, before any fixture exists, so they hold only
// plain data and expected texts.
INSTANTIATE_TEST_SUITE_P(Cases, PushRouting, ::testing::ValuesIn(pushCases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
