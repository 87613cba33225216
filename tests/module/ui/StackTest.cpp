/*
 * Checks the rules of the overlay stack: what a show adds, replaces or drops, and what each way of
 * closing takes off, when, and with or without onClose. Dialogs go into the popup layer's
 * container and sheets onto the menu layer, but both share one stack. currentScreen() answers for
 * dialogs only, so it can be null while a sheet is up. Dialogs change at once; sheets leave at the
 * end of a slide, so the tests run frames before they look. An overlay without a parent is deleted
 * by the stack, one parented to the fixture's owner is not.
 */
#include "OverlayFixture.h"
#include "module/profiles/menu/SwipeMenuUser.h"

#include <QCoreApplication>

// The menu layer builds its reserve user sheet with the maker the app installs.
static const bool g_userSheet = (lumo::SwipeMenuUser::install(), true);

using namespace lumo;

using Stack = OverlayFixture;

// The two dialogs are of different classes, so the second covers the first. The covered one leaves
// the layer but stays on the stack, which is how close() can bring it back. The chat input returns
// only with the last dialog.
TEST_F(Stack, DialogOverDialogCoversItAndClosingBringsItBack)
{
    auto* a = dialog();
    auto* b = dialog<OtherDialog>();
    PopUper::show(a);
    EXPECT_FALSE(ChatInputState::inputVisible());
    PopUper::show(b);
    EXPECT_EQ(PopUper::currentScreen(), b);
    EXPECT_EQ(a->parentItem(), nullptr) << "the covered dialog is off the layer";
    EXPECT_EQ(b->parentItem(), popup->container());
    EXPECT_EQ(stack(), (QList<IPopUp*>{a, b}));

    PopUper::close();
    EXPECT_EQ(PopUper::currentScreen(), a);
    EXPECT_EQ(a->parentItem(), popup->container());
    EXPECT_FALSE(ChatInputState::inputVisible());

    PopUper::close();
    EXPECT_EQ(PopUper::currentScreen(), nullptr);
    EXPECT_TRUE(stack().isEmpty());
    EXPECT_TRUE(ChatInputState::inputVisible());
    // Being covered did not count as a close; only the second close() reached this dialog.
    EXPECT_EQ(a->closes, 1);
}

TEST_F(Stack, ShowClosesBannerDrawerAndFocus)
{
    // The drawer must be out for a show to slide it.
    host.slided = true;
    PopUper::show(dialog());
    EXPECT_EQ(host.banners, 1);
    EXPECT_EQ(host.drawerSlides, 1);
    EXPECT_EQ(host.focusClears, 1);
}

struct ReplaceCase {
    const char* name;
    bool derived; // the older one is of a subclass of the new one's class
    // What the older overlay answers when it is asked whether the new one is the same.
    bool compare;
    // 1 when the older one was replaced, 2 when both stay.
    int expectedStack;
};
inline void PrintTo(const ReplaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class Replacement : public OverlayFixture, public ::testing::WithParamInterface<ReplaceCase> {};

// Replacement needs two things: the older overlay is of the new one's class or a subclass of it,
// and its compare says yes. It then goes without onClose, which only a real close runs; the
// two-entry case closes both to show that.
TEST_P(Replacement, OlderOverlayOfTheClassLeavesWithoutOnClose)
{
    const ReplaceCase& c = GetParam();
    TestDialog* older = c.derived ? dialog<DerivedDialog>() : dialog();
    older->same = c.compare;
    auto* newer = dialog();
    PopUper::show(older);
    PopUper::show(newer);
    EXPECT_EQ(stack().size(), c.expectedStack);
    EXPECT_EQ(older->closes, 0);
    EXPECT_EQ(PopUper::currentScreen(), newer);
    if (c.expectedStack == 2) {
        PopUper::close();
        EXPECT_EQ(PopUper::currentScreen(), older);
        PopUper::close();
        EXPECT_EQ(older->closes, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Replacement,
                         ::testing::Values(ReplaceCase{"SameClassSame", false, true, 1},
                                           ReplaceCase{"SameClassDifferent", false, false, 2},
                                           ReplaceCase{"SubclassSame", true, true, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The class test goes one way only. Both dialogs would answer yes to compare, so the class alone
// keeps them apart here.
TEST_F(Stack, NewDialogDoesNotReplaceAnOlderOneOfItsSubclass)
{
    auto* base = dialog();
    auto* derived = dialog<DerivedDialog>();
    PopUper::show(base);
    PopUper::show(derived); // base is no DerivedDialog
    EXPECT_EQ(stack().size(), 2);
}

// A dialog that needs a signed-in user is dropped, not kept for later: the login opens and the
// progress is hidden instead. One without that need passes although nobody is signed in.
TEST_F(Stack, SignInGate)
{
    host.logged = false;
    auto* gated = dialog();
    gated->setNeedAuth(true);
    PopUper::show(gated);
    EXPECT_TRUE(stack().isEmpty());
    EXPECT_EQ(PopUper::currentScreen(), nullptr);
    EXPECT_EQ(host.logins, 1);
    EXPECT_EQ(host.progressHides, 1);

    auto* open = dialog<OtherDialog>();
    PopUper::show(open);
    EXPECT_EQ(PopUper::currentScreen(), open);
    EXPECT_EQ(host.logins, 1);
}

TEST_F(Stack, ShowIsDroppedWhileTheCurrentSheetSlides)
{
    auto* s = sheet();
    PopUper::show(s);
    frame(); // the slide starts at the frame exit
    ASSERT_TRUE(s->isSliding());
    // Set only now, after the first show, so the one drawer slide counted below comes from the
    // dropped show. Its side effects happen even though the overlay does not: two shows, two
    // closed banners.
    host.slided = true;
    auto* d = dialog();
    PopUper::show(d);
    EXPECT_EQ(host.banners, 2);
    EXPECT_EQ(host.drawerSlides, 1);
    EXPECT_FALSE(stack().contains(d));
    EXPECT_EQ(PopUper::currentScreen(), nullptr);

    frames(SlideAnimation::kFrames);
    s->hide();
    ASSERT_TRUE(s->isSliding());
    PopUper::show(dialog<OtherDialog>());
    EXPECT_EQ(PopUper::currentScreen(), nullptr) << "dropped during the slide-out too";
}

// A show is dropped while a sheet slides, so the callback must run once the slide is over and the
// sheet is off the stack; a little earlier and its dialog would be lost.
TEST_F(Stack, OverlayShownFromAHideCallbackAppears)
{
    auto* s = sheet();
    showSheet(s);
    auto* d = dialog();
    bool called = false;
    s->hide([&] {
        called = true;
        PopUper::show(d);
    });
    // One frame short of the end. Unlike a slide-in, the slide-out is under way as soon as hide()
    // returns, so kFrames frames finish it.
    frames(SlideAnimation::kFrames - 1);
    EXPECT_FALSE(called);
    EXPECT_TRUE(stack().contains(s)) << "the sheet leaves the stack at the end of its slide";
    frame();
    EXPECT_TRUE(called);
    EXPECT_FALSE(stack().contains(s));
    EXPECT_EQ(PopUper::currentScreen(), d);
}

// One close() takes one overlay, the top one. The dialog below stays current throughout and its
// onClose does not run.
TEST_F(Stack, CloseWithASheetOverADialogSlidesTheSheetOut)
{
    auto* d = dialog();
    PopUper::show(d);
    auto* s = sheet();
    showSheet(s);
    PopUper::close();
    EXPECT_FALSE(s->showed());
    EXPECT_TRUE(stack().contains(s));
    EXPECT_EQ(PopUper::currentScreen(), d);
    frames(SlideAnimation::kFrames);
    EXPECT_EQ(stack(), QList<IPopUp*>{d});
    EXPECT_EQ(s->parentItem(), nullptr);
    EXPECT_EQ(d->closes, 0);
}

TEST_F(Stack, HideOfADialogClosesTheSheetAboveIt)
{
    auto* d = dialog();
    PopUper::show(d);
    auto* s = sheet();
    showSheet(s);
    // Does not remove the dialog it is called on: hiding closes whatever is on top, here the
    // sheet.
    d->hide();
    EXPECT_FALSE(s->showed());
    EXPECT_EQ(PopUper::currentScreen(), d);
}

TEST_F(Stack, CantBeClosedRefusesCloseEvenUnderASheet)
{
    auto* d = dialog();
    d->setCantBeClosed(true);
    PopUper::show(d);
    PopUper::close();
    EXPECT_EQ(PopUper::currentScreen(), d);
    auto* s = sheet();
    showSheet(s);
    // The refusal comes from the dialog below, yet the sheet on top stays as well.
    PopUper::close();
    EXPECT_TRUE(s->showed());
    EXPECT_EQ(d->closes, 0);
}

TEST_F(Stack, CloseAllKeepsTheLocalBanAlertUntilDellLocalBan)
{
    PopUper::show(dialog<OtherDialog>());
    auto* ban = dialog(QStringLiteral("localBan"));
    ban->setCantBeClosed(true);
    PopUper::show(ban);
    // Set by hand so that the check after closeAll does not depend on what showing the alert did
    // to it.
    ChatInputState::setInputVisible(false);
    PopUper::closeAll();
    // The stack is empty while the alert is still the current screen, so the two must not be taken
    // for the same thing.
    EXPECT_TRUE(stack().isEmpty());
    EXPECT_EQ(PopUper::currentScreen(), ban);
    EXPECT_EQ(ban->parentItem(), popup->container());
    EXPECT_FALSE(ChatInputState::inputVisible()) << "closeAll stops before showing the chat input";

    popup->dellLocalBan();
    EXPECT_EQ(PopUper::currentScreen(), nullptr);
    EXPECT_EQ(ban->parentItem(), nullptr);
    // Ending the ban takes the alert off without running its onClose.
    EXPECT_EQ(ban->closes, 0);
    EXPECT_TRUE(ChatInputState::inputVisible());
}

TEST_F(Stack, DellLocalBanLeavesOtherDialogs)
{
    auto* d = dialog(QStringLiteral("other"));
    PopUper::show(d);
    popup->dellLocalBan();
    EXPECT_EQ(PopUper::currentScreen(), d);
}

TEST_F(Stack, OnCloseRunsOnceThroughCloseAndNeverThroughCloseAll)
{
    auto* closed = dialog();
    PopUper::show(closed);
    PopUper::close();
    // A close() on the empty stack must not reach the dialog again.
    PopUper::close();
    EXPECT_EQ(closed->closes, 1);

    auto* below = dialog<OtherDialog>();
    auto* cleared = dialog();
    PopUper::show(below);
    PopUper::show(cleared);
    PopUper::closeAll();
    EXPECT_EQ(cleared->closes, 0);
    EXPECT_EQ(PopUper::currentScreen(), nullptr);
    EXPECT_EQ(cleared->parentItem(), nullptr);
    EXPECT_TRUE(ChatInputState::inputVisible());
}

// The stack empties at once, but the upper sheet stays an item of the menu layer until its slide
// ends. Only that one slides; a sheet lying below goes immediately.
TEST_F(Stack, CloseAllSlidesTheCurrentSheetAndDropsTheOthers)
{
    auto* lower = sheet<OtherSheet>();
    showSheet(lower);
    auto* upper = sheet();
    showSheet(upper);
    PopUper::closeAll();
    EXPECT_TRUE(stack().isEmpty());
    EXPECT_EQ(lower->parentItem(), nullptr) << "taken off at once";
    EXPECT_EQ(upper->parentItem(), menu) << "slides out first";
    EXPECT_FALSE(upper->showed());
    frames(SlideAnimation::kFrames);
    EXPECT_EQ(upper->parentItem(), nullptr);
    EXPECT_EQ(menu->currentMenu(), nullptr);
}

struct RemoveCase {
    const char* name;
    bool shown;
    const char* screenName;
    bool cantBeClosed;
    // No value means that no dialog was shown, which differs from an unnamed dialog: that one
    // reports "someName".
    std::optional<QString> expected;
    bool stillShown;
};
inline void PrintTo(const RemoveCase& c, std::ostream* os)
{
    *os << c.name;
}

class RemoveWindows : public OverlayFixture, public ::testing::WithParamInterface<RemoveCase> {};

// The name comes back even when the dialog refuses to close, so a returned name does not prove
// that it is gone.
TEST_P(RemoveWindows, ReturnsTheNameOfTheShownDialog)
{
    const RemoveCase& c = GetParam();
    TestDialog* d = nullptr;
    if (c.shown) {
        d = dialog(QString::fromLatin1(c.screenName));
        d->setCantBeClosed(c.cantBeClosed);
        PopUper::show(d);
    }
    EXPECT_EQ(PopUper::removieWindows(), c.expected);
    // Without the check of d, the case with no dialog would compare null with null and count as
    // still shown.
    EXPECT_EQ(PopUper::currentScreen() == d && d, c.stillShown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveWindows,
    ::testing::Values(RemoveCase{"NoDialog", false, "", false, std::nullopt, false},
                      RemoveCase{"Unnamed", true, "", false, QStringLiteral("someName"), false},
                      RemoveCase{"Named", true, "coins", false, QStringLiteral("coins"), false},
                      RemoveCase{"Refused", true, "localBan", true, QStringLiteral("localBan"),
                                 true}),
    [](const auto& info) { return std::string(info.param.name); });

// Cuts a running slide-out short. The callback given to hide() still runs, once the sheet is taken
// off, so code waiting for it is not left hanging. A second call finds no such sheet and says so.
TEST_F(Stack, CloseByClassTakesASheetOffAtOnceAndRunsItsHideCallback)
{
    auto* s = sheet();
    showSheet(s);
    bool called = false;
    s->hide([&] { called = true; });
    frame(); // mid slide-out
    EXPECT_TRUE(PopUper::closeByClass(&TestSheet::staticMetaObject));
    EXPECT_TRUE(called);
    EXPECT_FALSE(stack().contains(s));
    EXPECT_EQ(s->parentItem(), nullptr);
    EXPECT_FALSE(PopUper::closeByClass(&TestSheet::staticMetaObject));
}

// The dialog is found by class although another one covers it, and unlike replacement this counts
// as a close.
TEST_F(Stack, CloseByClassOnADialogRunsOnClose)
{
    auto* d = dialog();
    PopUper::show(d);
    PopUper::show(dialog<OtherDialog>());
    EXPECT_TRUE(PopUper::closeByClass(&TestDialog::staticMetaObject));
    EXPECT_EQ(d->closes, 1);
    EXPECT_EQ(stack().size(), 1);
}

TEST_F(Stack, DellIfClosesOnlyTheNamedDialog)
{
    auto* offer = dialog(QStringLiteral("specialOffer"));
    PopUper::show(offer);
    popup->dellIf(QStringLiteral("other"));
    EXPECT_EQ(PopUper::currentScreen(), offer);
    popup->dellIf(QStringLiteral("specialOffer"));
    EXPECT_EQ(PopUper::currentScreen(), nullptr);
    EXPECT_EQ(offer->closes, 1);
}

TEST_F(Stack, LayerDepthsFollowWhatIsOnTop)
{
    // The menu layer's depth is set relative to this: 9 with a dialog on top, 10 once a sheet is
    // shown, 11 when a close uncovers a sheet.
    popup->setZ(10);
    PopUper::show(dialog());
    EXPECT_EQ(menu->z(), 9);
    auto* s = sheet();
    showSheet(s);
    EXPECT_EQ(menu->z(), 10) << "equal depth: the menu layer, added later, lies above";
    PopUper::show(dialog<OtherDialog>());
    EXPECT_EQ(menu->z(), 9);
    PopUper::close(); // the top entry is now the sheet
    EXPECT_EQ(menu->z(), 11);
}

TEST_F(Stack, ShopsOpenWhatTheirMakersMakeForTheReason)
{
    PopUper::setShopMakers({});
    PopUper::showCoinsShop(QStringLiteral("buy-magic-draw"), 120);
    PopUper::showVipShop(QStringLiteral("click-vip"));
    EXPECT_EQ(PopUper::currentScreen(), nullptr) << "without makers nothing opens";

    QStringList asked;
    // Both makers hold references to this test's locals, which is why they are taken out again at
    // the end. They receive only the reason; the amount 120 is not passed on to them.
    PopUper::setShopMakers({.coins = [&](const QString& reason) -> IPopUp* {
                                asked << QStringLiteral("coins:") + reason;
                                return dialog<OtherDialog>();
                            },
                            .vip = [&](const QString& reason) -> IPopUp* {
                                asked << QStringLiteral("vip:") + reason;
                                return dialog();
                            }});
    PopUper::showCoinsShop(QStringLiteral("buy-magic-draw"), 120);
    EXPECT_TRUE(qobject_cast<OtherDialog*>(PopUper::currentScreen()->popupItem()));
    PopUper::showVipShop(QStringLiteral("click-vip"));
    EXPECT_TRUE(qobject_cast<TestDialog*>(PopUper::currentScreen()->popupItem()));
    EXPECT_EQ(asked, (QStringList{QStringLiteral("coins:buy-magic-draw"),
                                  QStringLiteral("vip:click-vip")}));
    PopUper::setShopMakers({});
}

TEST_F(Stack, ReserveUserSheetIsRebuiltHalfASecondAfterEachUse)
{
    ASSERT_NE(menu->reservedUserMenu(), nullptr);
    PopUper::showUserMenu(QStringLiteral("u1"));
    EXPECT_EQ(host.cursorResets, 1);
    EXPECT_EQ(host.appFocus, 1);
    ASSERT_EQ(stack().size(), 1);
    auto* first = qobject_cast<SwipeMenuUser*>(stack().first()->popupItem());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->userId(), QStringLiteral("u1"));
    frames(SlideAnimation::kFrames + 2);

    // Still inside the 500 ms as long as the slide's frames, at 16 ms each, took less than 300 ms.
    clock.advance(200);
    PopUper::showUserMenu(QStringLiteral("u2"));
    EXPECT_EQ(stack().size(), 1) << "a request within 500 ms is dropped";

    // 200 + 300 reaches 500 even without the time of the slide. No frame runs before the checks,
    // so advancing the clock must be enough for a new reserve sheet.
    clock.advance(300);
    ASSERT_NE(menu->reservedUserMenu(), nullptr);
    PopUper::showUserMenu(QStringLiteral("u2"));
    EXPECT_EQ(stack().size(), 2);
}

TEST_F(Stack, UserSheetForTheSameUserReplacesTheOlderOne)
{
    PopUper::showUserMenu(QStringLiteral("u1"));
    frames(SlideAnimation::kFrames + 2);
    // Long enough for a new reserve sheet; otherwise the second request would be dropped and one
    // entry would prove nothing.
    clock.advance(500);
    PopUper::showUserMenu(QStringLiteral("u1"));
    EXPECT_EQ(stack().size(), 1);
}

// Each call meets an empty stack or a null argument, and none may leave an entry or hide the chat
// input.
TEST_F(Stack, BadInputDoesNothing)
{
    PopUper::show(nullptr);
    PopUper::close();
    PopUper::closeAll();
    menu->menuBack();
    EXPECT_FALSE(PopUper::closeByClass(nullptr));
    EXPECT_TRUE(stack().isEmpty());
    EXPECT_TRUE(ChatInputState::inputVisible());
}

TEST_F(Stack, DestroyedOverlayLeavesTheStack)
{
    auto* d = dialog();
    PopUper::show(d);
    delete d;
    EXPECT_TRUE(stack().isEmpty());
    EXPECT_EQ(PopUper::currentScreen(), nullptr);
}

TEST_F(Stack, UnownedOverlayIsDeletedOnceOffTheStackAndScreen)
{
    QPointer<TestDialog> d = new TestDialog;
    PopUper::show(d);
    PopUper::close();
    // Delivers the deferred delete; until then the closed dialog is still alive.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(d.isNull());
}

// The replaced one was still the shown screen when it was let go, and stayed for good.
TEST_F(Stack, UnownedOverlayReplacedByItsLikeIsDeletedAndOneStillBelowIsNot)
{
    // The stack goes from older, to newer in its place, to newer with other above it. Only older
    // has left both stack and screen by then, so only it may be deleted; closeAll then frees the
    // remaining two.
    QPointer<TestDialog> older = new TestDialog;
    QPointer<TestDialog> newer = new TestDialog;
    newer->same = false; // the next one stacks over it
    QPointer<TestDialog> other = new TestDialog;
    PopUper::show(older);
    PopUper::show(newer);
    PopUper::show(other);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(older.isNull());
    ASSERT_FALSE(newer.isNull());
    EXPECT_EQ(PopUper::currentScreen(), other.data());
    PopUper::closeAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(newer.isNull());
    EXPECT_TRUE(other.isNull());
}

TEST_F(Stack, ShadowDimsWhileSheetsAreOnTheStack)
{
    EXPECT_EQ(menu->getShadowAlpha(false), 0);
    EXPECT_FALSE(menu->isVisible()) << "an empty menu layer shows nothing";
    auto* s = sheet();
    showSheet(s);
    EXPECT_EQ(menu->getShadowAlpha(true), 0.4);
    EXPECT_EQ(menu->menuShadow()->opacity(), 0.4);
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(menu->showed());
}

TEST_F(Stack, CloseAllDuringTheSlideInSlidesTheSheetOut)
{
    auto* s = sheet();
    PopUper::show(s);
    frames(3);
    ASSERT_TRUE(s->isSliding());
    // Unlike a show, this is not dropped in mid-slide: it turns the slide-in into a slide-out,
    // which needs no more than kFrames frames.
    PopUper::closeAll();
    EXPECT_FALSE(s->showed());
    frames(SlideAnimation::kFrames);
    EXPECT_EQ(s->parentItem(), nullptr);
    EXPECT_EQ(menu->currentMenu(), nullptr);
    EXPECT_TRUE(ChatInputState::inputVisible());
}

TEST_F(Stack, InstantHidePutsTheSheetAwayAtOnce)
{
    // In portrait the sheet is put away downwards, so its y ends at the layer's height of 650.
    Settings::landscape = false;
    auto* s = sheet();
    showSheet(s);
    s->instantHide();
    EXPECT_FALSE(s->showed());
    EXPECT_EQ(s->y(), 650);
    EXPECT_TRUE(stack().contains(s)) << "no slide was under way, so it stays on the stack";
}
