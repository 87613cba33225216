#include "DrawerFixture.h"
#include "module/channels/ChatSO.h"
#include "module/economy/payouts/PayoutMenus.h"
#include "module/economy/shop/PopupBuyVIP.h"
#include "module/economy/shop/PopupShortStore.h"
#include "module/lang/Str.h"
#include "module/profiles/menu/SwipeMenuUser.h"
#include "module/screens/cards/CardExplainers.h"
#include "module/screens/interim/Placeholders.h"
#include "module/screens/settings/SwipeMenuSettings.h"
#include "module/session/FMSResponse.h"

#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

// The shops that PopUper opens are the economy's.
[[maybe_unused]] static const bool kShops =
    (lumo::PopupShortStore::installMakers(), lumo::SwipeMenuPayout::installMaker(), true);

Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_EconomyPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_VideoPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ProfilesPlugin)

// The menu layer builds the profiles library's user sheet, as the app installs it.
const bool g_userSheet = (lumo::SwipeMenuUser::install(), true);

using namespace drawer_test;

namespace {

// Records where the rows lead after their delay.
class Drawer : public DrawerFixture {
protected:
    void SetUp() override
    {
        DrawerFixture::SetUp();
        const auto record = [this](const char* name) {
            return [this, name] { ran << QString::fromLatin1(name); };
        };
        NavigationDrawer::installTargets({
            .openPosersScreen = record("openPosersScreen"),
            .goInMyRoom = record("goInMyRoom"),
            .openShop = record("openShop"),
            .openMyPresents = record("openMyPresents"),
            .openFindPopup = record("openFindPopup"),
        });
        NavigationDrawer::setDialogsListMaker(
            [] { return new InterimSheet(QStringLiteral("dialogsList")); });
        loadBundle(QStringLiteral("en"));
    }
    // A dialog on the stack before the tap, shown without sign-in.
    InterimDialog* openDialog()
    {
        auto* d = new PopUpFindUser;
        d->setNeedAuth(false);
        PopUper::show(d);
        return d;
    }
    // Takes the counts after the set-up's own overlays.
    void freshCounts()
    {
        host.slided = true;
        host.drawerSlides = 0;
        host.logins = 0;
    }
    QStringList ran;
};

// ---- the row taps ----

struct TapCase {
    const char* name;
    const char* row;
    bool signedIn;
    bool login;        // the sign-in sheet is asked for
    bool closes;       // the dialog shown before the tap is gone at once
    bool dialogsSheet; // the dialogs sheet is on the stack at once
    const char* later; // what runs 300 ms after the tap, or nothing
};
void PrintTo(const TapCase& c, std::ostream* os)
{
    *os << c.name;
}

class RowTap : public Drawer, public ::testing::WithParamInterface<TapCase> {};

TEST_P(RowTap, SlidesOutThenActsAtOnceAndLater)
{
    const TapCase& c = GetParam();
    build();
    if (c.signedIn)
        signIn();
    else
        signOut();
    InterimDialog* shown = openDialog();
    freshCounts();

    click(drawer->row(QString::fromLatin1(c.row)));

    EXPECT_EQ(host.drawerSlides, 1) << "the drawer slides out once";
    EXPECT_FALSE(host.slided);
    EXPECT_EQ(host.logins, c.login ? 1 : 0);
    EXPECT_EQ(PopUper::popups().contains(shown), !c.closes);
    const auto* top = PopUper::popups().isEmpty()
                          ? nullptr
                          : qobject_cast<InterimSheet*>(PopUper::popups().last()->popupItem());
    const bool sheet = top && top->placeholderName() == u"dialogsList";
    EXPECT_EQ(sheet, c.dialogsSheet);
    EXPECT_TRUE(ran.isEmpty()) << "nothing runs before the delay";

    clock.advance(NavigationDrawer::ACTION_DELAY_MS - 1);
    EXPECT_TRUE(ran.isEmpty());
    clock.advance(1);
    EXPECT_EQ(ran, c.later ? QStringList{QString::fromLatin1(c.later)} : QStringList{});
    clock.advance(5000);
    EXPECT_EQ(ran.size(), c.later ? 1 : 0) << "each tap acts once";
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RowTap,
    ::testing::Values(
        TapCase{"CatalogueSignedIn", "catalogue", true, false, true, false, "openPosersScreen"},
        TapCase{"CatalogueSignedOut", "catalogue", false, false, true, false, "openPosersScreen"},
        TapCase{"MyRoomSignedIn", "myRoom", true, false, true, false, "goInMyRoom"},
        TapCase{"MyRoomSignedOutGetsSignIn", "myRoom", false, true, false, false, nullptr},
        TapCase{"DialogsSignedInAtOnce", "dialogs", true, false, false, true, nullptr},
        TapCase{"DialogsSignedOutGetsSignIn", "dialogs", false, true, false, false, nullptr},
        TapCase{"ShopSignedIn", "shopItem", true, false, true, false, "openShop"},
        TapCase{"ShopSignedOut", "shopItem", false, false, true, false, "openShop"},
        TapCase{"PresentsSignedIn", "presentsItem", true, false, true, false, "openMyPresents"},
        TapCase{"PresentsSignedOutGetsSignIn", "presentsItem", false, true, false, false, nullptr},
        TapCase{"FindUsersLeavesOverlays", "findUsers", true, false, false, false, "openFindPopup"},
        TapCase{"FindUsersSignedOut", "findUsers", false, false, false, false, "openFindPopup"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the ban check of the catalogue row ----

struct BanCase {
    const char* name;
    bool onMe;         // the ban card lies on the signed-in user (else on somebody else)
    double startedAgo; // ms before now
    bool warned;
};
void PrintTo(const BanCase& c, std::ostream* os)
{
    *os << c.name;
}

class CatalogueBan : public Drawer, public ::testing::WithParamInterface<BanCase> {};

TEST_P(CatalogueBan, LiveBanGivesTheLineAndNothingElse)
{
    const BanCase& c = GetParam();
    build();
    signIn();
    importBanCards();
    Buffs::addBuff(c.onMe ? kMe : kOther, Cards::USER_BAN, kNow - c.startedAgo);
    InterimDialog* shown = openDialog();
    freshCounts();
    QSignalSpy lines(ChatInputState::instance(), &ChatInputState::systemMessageAdded);

    click(drawer->row(QStringLiteral("catalogue")));
    clock.advance(NavigationDrawer::ACTION_DELAY_MS);

    if (c.warned) {
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0][0].toString(), Str::getBase(QStringLiteral("ban_warning")));
        EXPECT_NE(lines[0][0].toString(), QStringLiteral("ban_warning")) << "a bundle text";
        const QVariantMap values = lines[0][1].toMap();
        EXPECT_EQ(values.value(QStringLiteral("ban_card")),
                  QVariant(lineValue::cardLink(Cards::USER_BAN)));
        EXPECT_EQ(values.value(QStringLiteral("unban_card")),
                  QVariant(lineValue::cardLink(Cards::USER_UNBAN)));
        EXPECT_EQ(host.drawerSlides, 0) << "the drawer stays open";
        EXPECT_TRUE(PopUper::popups().contains(shown)) << "no overlay is closed";
        EXPECT_TRUE(ran.isEmpty()) << "the screen does not change";
    } else {
        EXPECT_EQ(lines.size(), 0);
        EXPECT_EQ(host.drawerSlides, 1);
        EXPECT_FALSE(PopUper::popups().contains(shown));
        EXPECT_EQ(ran, QStringList{QStringLiteral("openPosersScreen")});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CatalogueBan,
                         ::testing::Values(BanCase{"LiveBanOnMe", true, 1000, true},
                                           BanCase{"ExpiredBanOnMe", true, 3600001, false},
                                           BanCase{"BanOnSomebodyElse", false, 1000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the pending action ----

enum class Then { NewerRowTap, Teardown, HeadTap, SignedOutRowTap };
struct PendingCase {
    const char* name;
    Then then;
    QStringList ran; // after both, with the delay passed
};
void PrintTo(const PendingCase& c, std::ostream* os)
{
    *os << c.name;
}

class PendingAction : public Drawer, public ::testing::WithParamInterface<PendingCase> {};

TEST_P(PendingAction, OnlyTheNewestRunsAndNoneOutlivesTheDrawer)
{
    const PendingCase& c = GetParam();
    build();
    signIn();
    drawer->shopClick();
    clock.advance(100);
    ASSERT_TRUE(drawer->actionPending());
    switch (c.then) {
    case Then::NewerRowTap:
        drawer->findUsersClick();
        // The older one's time passes first: it must not run then.
        clock.advance(NavigationDrawer::ACTION_DELAY_MS - 100);
        EXPECT_TRUE(ran.isEmpty());
        break;
    case Then::Teardown:
        delete drawer;
        break;
    case Then::HeadTap:
        drawer->drawerHeadBlock()->settingsClick();
        break;
    case Then::SignedOutRowTap:
        host.logged = false;
        drawer->presentsClick();
        break;
    }
    clock.advance(NavigationDrawer::ACTION_DELAY_MS);
    EXPECT_EQ(ran, c.ran);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PendingAction,
    ::testing::Values(
        PendingCase{"NewerRowTapReplacesIt", Then::NewerRowTap, {QStringLiteral("openFindPopup")}},
        PendingCase{"TeardownDropsIt", Then::Teardown, {}},
        PendingCase{"HeadTapDropsIt", Then::HeadTap, {}},
        PendingCase{"StoppedTapStillDropsIt", Then::SignedOutRowTap, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the own room's unread count ----

TEST_F(Drawer, UnreadCountReachesTheOwnRoomRow)
{
    build();
    NavBarItem* myRoom = drawer->row(QStringLiteral("myRoom"));
    ASSERT_NE(myRoom, nullptr);
    QSignalSpy changed(drawer.data(), &NavigationDrawer::unreadMessagesChanged);
    struct Step {
        int count;
        bool mark;
        int notices;
    };
    for (const Step& s :
         {Step{3, true, 1}, Step{3, true, 1}, Step{4, true, 2}, Step{0, false, 3}}) {
        NavigationDrawer::setUnreadMessages(s.count);
        EXPECT_EQ(NavigationDrawer::unreadMessages(), s.count);
        EXPECT_EQ(myRoom->unreadMessages(), s.count);
        EXPECT_EQ(myRoom->unvisibleNumb(), s.mark) << s.count;
        EXPECT_EQ(part(myRoom, "unreadMessage")->isVisible(), s.mark) << s.count;
        EXPECT_EQ(changed.size(), s.notices) << "a count already held notifies nobody";
    }
    for (const char* other : {"catalogue", "dialogs", "shopItem", "presentsItem", "findUsers"})
        EXPECT_EQ(drawer->row(QString::fromLatin1(other))->unreadMessages(), 0) << other;
}

TEST(NavBarItemUnread, WritingTheCountSetsTheMark)
{
    NavBarItem row;
    const std::pair<int, bool> steps[] = {{0, false}, {7, true}, {1, true}, {0, false}};
    for (const auto& [count, mark] : steps) {
        row.setUnreadMessages(count);
        EXPECT_EQ(row.unreadMessages(), count);
        EXPECT_EQ(row.unvisibleNumb(), mark) << count;
    }
}

// ---- the own room's camera mark ----

struct MarkCase {
    const char* name;
    NavBarItem::Broadcasts inOwnRoom;
    QString broadcastingIn;
    QString ownId;
    bool reported;
    bool mark;
};
void PrintTo(const MarkCase& c, std::ostream* os)
{
    *os << c.name;
}

BroadcastPtr live(const QString& uid, const QString& state = {})
{
    auto b = std::make_shared<BroadcastData>();
    b->setUser(User::make(uid));
    b->setRoomId(kMe);
    b->setState(state);
    return b;
}

class OwnRoomMark : public ::testing::TestWithParam<MarkCase> {};

TEST_P(OwnRoomMark, FollowsTheSecondBroadcastOfTheOwnRoom)
{
    const MarkCase& c = GetParam();
    QStringList asked;
    const NavBarItem::ClaimsCheck reported = [&](const QString& uid) {
        asked << uid;
        return c.reported;
    };
    EXPECT_EQ(NavBarItem::ownRoomCamMark(c.inOwnRoom, c.broadcastingIn, c.ownId, reported), c.mark);
    for (const QString& uid : asked)
        EXPECT_EQ(uid, kOther) << "only the other broadcaster's claims are looked at";
}

INSTANTIATE_TEST_SUITE_P(
    Table, OwnRoomMark,
    ::testing::Values(
        MarkCase{"NobodyLive", {nullptr}, {}, kMe, false, false},
        MarkCase{"AnotherWithVideo", {nullptr, live(kOther)}, {}, kMe, false, true},
        MarkCase{"OwnerLiveAndAnother", {live(kMe), live(kOther)}, {}, kMe, false, true},
        MarkCase{"OnlyTheOwnerLive", {live(kMe)}, {}, kMe, false, false},
        MarkCase{"SecondSlotEmpty", {live(kMe), nullptr}, {}, kMe, false, false},
        MarkCase{"AnotherWithoutCamera",
                 {nullptr, live(kOther, QStringLiteral("noCam"))},
                 {},
                 kMe,
                 false,
                 false},
        MarkCase{"AnotherClaimedOffVideo",
                 {nullptr, live(kOther, QStringLiteral("claimedOffVideo"))},
                 {},
                 kMe,
                 false,
                 false},
        MarkCase{"AnotherClaimedOffPreviewStillShows",
                 {nullptr, live(kOther, QStringLiteral("claimedOffPreview"))},
                 {},
                 kMe,
                 false,
                 true},
        MarkCase{"ReportedByMe", {nullptr, live(kOther)}, {}, kMe, true, false},
        MarkCase{"IBroadcastInMyRoom", {live(kMe), live(kOther)}, kMe, kMe, false, false},
        MarkCase{"IBroadcastElsewhere", {nullptr, live(kOther)}, kOther, kMe, false, true},
        MarkCase{"NobodySignedIn", {nullptr, live(kOther)}, {}, {}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OwnRoomMarkClaims, WithoutACheckNobodyCountsAsReported)
{
    NavBarItem::reset();
    EXPECT_TRUE(NavBarItem::ownRoomCamMark({nullptr, live(kOther)}, {}, kMe, {}));
}

// ---- the head block ----

struct StateCase {
    const char* name;
    bool signedIn;
    const char* user; // nullptr: no record
    const char* state;
};
void PrintTo(const StateCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeadState : public Drawer, public ::testing::WithParamInterface<StateCase> {};

TEST_P(HeadState, FollowsSignInAndProfile)
{
    const StateCase& c = GetParam();
    build();
    DrawerHeadBlock* head = drawer->drawerHeadBlock();
    ASSERT_NE(head, nullptr);
    host.logged = c.signedIn;
    My::setInfo(c.user ? User::make(QString::fromLatin1(c.user)) : nullptr);
    DrawerHeadBlock::signInChanged();
    EXPECT_EQ(head->currentState(), QString::fromLatin1(c.state));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeadState,
    ::testing::Values(StateCase{"SignedOut", false, "n", "needLogin"},
                      StateCase{"SignedOutWithStaleProfile", false,
                                "m0000000000000000000000000000001", "needLogin"},
                      StateCase{"SignedInNoRecord", true, nullptr, "waitInfo"},
                      StateCase{"SignedInStillNobody", true, "n", "waitInfo"},
                      StateCase{"SignedInWithProfile", true, "m0000000000000000000000000000001",
                                "profile"},
                      StateCase{"GuestWithProfile", true, "g12345", "profile"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Drawer, HeadFollowsTheUserArrivingAndLeaving)
{
    build();
    DrawerHeadBlock* head = drawer->drawerHeadBlock();
    signOut();
    EXPECT_EQ(head->currentState(), DrawerHeadBlock::NEED_LOGIN);
    host.logged = true;
    DrawerHeadBlock::signInChanged(); // the session arrived, the profile not yet
    EXPECT_EQ(head->currentState(), DrawerHeadBlock::WAIT_INFO);
    My::setInfo(User::make(kMe)); // no sign-in notice: the record's arrival is enough
    EXPECT_EQ(head->currentState(), DrawerHeadBlock::PROFILE);
    signOut();
    EXPECT_EQ(head->currentState(), DrawerHeadBlock::NEED_LOGIN);
}

TEST_F(Drawer, WaitingHeadKeepsTheCardsHeightAndShowsOnlySettings)
{
    build();
    DrawerHeadBlock* head = drawer->drawerHeadBlock();
    signIn();
    QTest::qWait(20);
    const double card = head->height();
    QQuickItem* group = part(head, "profileGroup");
    EXPECT_GT(card, 0);
    EXPECT_EQ(group->opacity(), 1);

    My::setInfo(User::make(QStringLiteral("n")));
    QTest::qWait(20);
    ASSERT_EQ(head->currentState(), DrawerHeadBlock::WAIT_INFO);
    EXPECT_EQ(head->height(), card);
    EXPECT_EQ(group->opacity(), 0);
    EXPECT_FALSE(group->isEnabled()) << "the hidden card takes no taps";
    EXPECT_FALSE(part(head, "loginGroup")->isVisible());
    EXPECT_TRUE(part(head, "settingsButton")->isVisible());
}

struct HeadTapCase {
    const char* name;
    const char* part;
    bool signedIn;
    int logins;
    // The overlay on top of the stack afterwards, by class; nullptr: none.
    const QMetaObject* top;
};
void PrintTo(const HeadTapCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeadTap : public Drawer, public ::testing::WithParamInterface<HeadTapCase> {};

TEST_P(HeadTap, LeavesTheDrawerAndOpensAtOnce)
{
    const HeadTapCase& c = GetParam();
    build();
    if (c.signedIn)
        signIn();
    else
        signOut();
    QTest::qWait(20);
    freshCounts();
    DrawerHeadBlock* head = drawer->drawerHeadBlock();

    click(part(head, c.part));

    EXPECT_EQ(host.drawerSlides, 1) << "the drawer slides out once";
    EXPECT_EQ(host.logins, c.logins);
    if (!c.top) {
        EXPECT_TRUE(PopUper::popups().isEmpty());
    } else {
        ASSERT_FALSE(PopUper::popups().isEmpty());
        QQuickItem* top = PopUper::popups().last()->popupItem();
        EXPECT_TRUE(PopUper::isInstanceOf(top, c.top)) << top->metaObject()->className();
    }
    clock.advance(NavigationDrawer::ACTION_DELAY_MS);
    EXPECT_TRUE(ran.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Parts, HeadTap,
    ::testing::Values(
        HeadTapCase{"SettingsSignedOut", "settingsButton", false, 0,
                    &SwipeMenuSettings::staticMetaObject},
        HeadTapCase{"SettingsSignedIn", "settingsButton", true, 0,
                    &SwipeMenuSettings::staticMetaObject},
        HeadTapCase{"SignIn", "loginButton", false, 1, nullptr},
        HeadTapCase{"CoinsIcon", "coinsLabel", true, 0, &PopupShortStore::staticMetaObject},
        HeadTapCase{"CoinsAmount", "coinsDisp", true, 0, &PopupShortStore::staticMetaObject},
        HeadTapCase{"EnergyIcon", "energyIcon", true, 0, &PopUpEnergyInfo::staticMetaObject},
        HeadTapCase{"EnergyAmount", "energyLink", true, 0, &PopUpEnergyInfo::staticMetaObject},
        HeadTapCase{"PayoutThroughShow", "payoutLink", true, 0, &SwipeMenuPayout::staticMetaObject},
        HeadTapCase{"OwnProfile", "nameLabel", true, 0, &SwipeMenuUser::staticMetaObject}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Drawer, HeadTapsCarryTheirArguments)
{
    build();
    signIn();
    DrawerHeadBlock* head = drawer->drawerHeadBlock();

    head->coinsClick();
    auto* shop = qobject_cast<PopupShortStore*>(PopUper::popups().last()->popupItem());
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->reason(), QStringLiteral("click-coins"));
    EXPECT_EQ(shop->currentState(), QStringLiteral("allShop"));

    PopUper::closeAll();
    frames(SlideAnimation::kFrames + 2);
    head->profileClick();
    auto* sheet = qobject_cast<SwipeMenuUser*>(PopUper::popups().last()->popupItem());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->userId(), kMe);
}

TEST_F(Drawer, HiddenCardTakesNoTaps)
{
    build();
    host.logged = true;
    My::setInfo(User::make(QStringLiteral("n")));
    DrawerHeadBlock::signInChanged();
    QTest::qWait(20);
    freshCounts();
    for (const char* name : {"coinsDisp", "energyLink", "payoutLink", "nameLabel"})
        click(part(drawer->drawerHeadBlock(), name));
    EXPECT_EQ(host.drawerSlides, 0);
    EXPECT_TRUE(PopUper::popups().isEmpty());
}

// ---- the energy text follows the user ----

TEST_F(Drawer, EnergyTextFollowsSpentEnergyAndLevel)
{
    build();
    signIn(QStringLiteral("Alex"), 2, 30);
    DrawerHeadBlock* head = drawer->drawerHeadBlock();
    QSignalSpy changed(head, &DrawerHeadBlock::energyChanged);
    EXPECT_EQ(head->energy(), QStringLiteral("170")) << "100 + 50 x 2 - 30";

    struct Step {
        const char* what;
        std::function<void()> change;
        const char* text;
    };
    const UserPtr other = User::make(kOther);
    other->setLvl(5);
    const Step steps[] = {
        {"more energy spent", [] { My::setEnergy(80); }, "120"},
        {"a level up", [this] { me->setLvl(3); }, "170"},
        {"another user signs in", [&] { My::setInfo(other); }, "270"},
        {"the old record no longer counts", [this] { me->setLvl(9); }, "270"},
        {"the new record's level", [&] { other->setLvl(6); }, "320"},
        {"all spent", [] { My::setEnergy(400); }, "0"},
    };
    for (const Step& s : steps) {
        s.change();
        EXPECT_EQ(head->energy(), QString::fromLatin1(s.text)) << s.what;
    }
    EXPECT_EQ(changed.size(), 5) << "one notice per new text";
    EXPECT_EQ(part(head, "energyLink")->property("text").toString(), QStringLiteral("0"));
}

TEST_F(Drawer, EnergyAndCoinsAreWrittenByTheNumberFormat)
{
    ResponseServices format;
    format.numFormat = [](double v) { return QStringLiteral("<%1>").arg(v); };
    FMSResponse::installServices(std::move(format));
    build();
    signIn(QStringLiteral("Alex"), 40, 50);
    My::setCoins(12500);
    DrawerHeadBlock* head = drawer->drawerHeadBlock();
    EXPECT_EQ(head->energy(), QStringLiteral("<2050>"));
    EXPECT_EQ(head->coins(), QStringLiteral("<12500>"));
    QTest::qWait(20);
    EXPECT_EQ(part(head, "coinsDisp")->property("text").toString(), QStringLiteral("<12500>"));
    FMSResponse::installServices({});
}

TEST_F(Drawer, RowsLabelsComeFromTheBundle)
{
    build();
    for (const char* name :
         {"catalogue", "myRoom", "dialogs", "shopItem", "presentsItem", "findUsers"}) {
        const QString text = drawer->row(QString::fromLatin1(name))->text();
        EXPECT_FALSE(text.isEmpty()) << name;
        EXPECT_FALSE(text.startsWith(QLatin1String("drawer_"))) << name << " shows its key";
    }
}

// ---- the buff row ----

TEST_F(Drawer, BuffRowShowsTheUsersBuffsAndTheGlobalOnes)
{
    build();
    Cards::importCards({
        {QStringLiteral("8"), QVariantMap{{QStringLiteral("duration"), 60000}}},
        {QStringLiteral("14"), QVariantMap{{QStringLiteral("duration"), 60000}}},
        {QStringLiteral("17"), QVariantMap{{QStringLiteral("duration"), 60000}}},
    });
    BuffsGroup* row = drawer->buffsGroup();
    ASSERT_NE(row, nullptr);
    const auto cards = [row] {
        QList<int> ids;
        for (const BuffLed* led : row->leds())
            ids << led->cardType();
        return ids;
    };
    EXPECT_TRUE(row->isEmpty());
    row->setBuffs(BuffMap{{8, kNow}, {14, kNow}, {99, kNow}});
    EXPECT_EQ(cards(), (QList<int>{8, 14})) << "a card missing from the catalogue has no LED";
    EXPECT_FALSE(row->isEmpty());
    EXPECT_GT(row->height(), 0) << "the row makes room for its LEDs in the drawer";
    Buffs::setLists({}, {{QStringLiteral("17"), kNow}});
    row->setBuffs(std::nullopt);
    EXPECT_EQ(cards(), (QList<int>{17})) << "none clears the user's LEDs, not the global ones";
}

} // namespace
