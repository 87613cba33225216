// Overlays the system raises while a sheet slides wait for the slide's end; what the user asks
// for in that time is still dropped.
#include "OverlayFixture.h"

using namespace lumo;

namespace {

// What the sheet is doing at the moment the other overlay is raised.
enum class Slide { In, Out, OutWithCallback, None };

struct QueueCase {
    const char* name;
    Slide slide;
    bool system;      // raised by the system (showSystem) or asked for by the user (show)
    bool shownAtOnce; // up before any frame passes
    bool shownAfter;  // up once the slide has ended and a frame has passed
};
void PrintTo(const QueueCase& c, std::ostream* os)
{
    *os << c.name;
}

class OverlayQueue : public OverlayFixture, public ::testing::WithParamInterface<QueueCase> {};

// Brings the sheet into the case's slide, raises one dialog, and looks twice: before any frame and
// after the slide. The sheet is made in every case but shown only when there is a slide, so with
// None the dialog meets an empty stack.
TEST_P(OverlayQueue, SystemOverlaysWaitUserOnesAreDropped)
{
    const QueueCase& c = GetParam();
    auto* s = sheet();
    TestDialog* fromCallback = nullptr;
    switch (c.slide) {
    case Slide::In:
        PopUper::show(s);
        frame(); // the slide starts at the frame exit
        ASSERT_TRUE(s->isSliding());
        break;
    case Slide::Out:
        showSheet(s);
        s->hide();
        ASSERT_TRUE(s->isSliding());
        break;
    // Two overlays compete for the end of this slide: the one the hide callback shows and the one
    // the system raised meanwhile. The callback has to run first for the order checked below.
    case Slide::OutWithCallback:
        showSheet(s);
        fromCallback = dialog<TestDialog>();
        s->hide([fromCallback] { PopUper::show(fromCallback); });
        ASSERT_TRUE(s->isSliding());
        break;
    case Slide::None:
        break;
    }
    // Of another class than fromCallback, so it lies above that dialog instead of replacing it.
    auto* raised = dialog<OtherDialog>(QStringLiteral("anotherConnection"));
    QPointer<OtherDialog> alive = raised;
    if (c.system)
        PopUper::showSystem(raised);
    else
        PopUper::show(raised);
    EXPECT_EQ(PopUper::currentScreen() == raised, c.shownAtOnce);

    frames(SlideAnimation::kFrames + 2);
    ASSERT_FALSE(s->isSliding());
    ASSERT_TRUE(alive) << "the test owns it";
    EXPECT_EQ(PopUper::currentScreen() == raised, c.shownAfter);
    EXPECT_EQ(stack().contains(raised), c.shownAfter);
    // Holds for dropped user overlays too: they are never put in the queue, so nothing may be left
    // in it.
    EXPECT_EQ(PopUper::heldCount(), 0);
    if (fromCallback) {
        // The callback's overlay came first, the system's lies above it.
        EXPECT_EQ(stack(), (QList<IPopUp*>{fromCallback, raised}));
        PopUper::close();
        EXPECT_EQ(PopUper::currentScreen(), fromCallback);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OverlayQueue,
    ::testing::Values(QueueCase{"SystemDuringSlideIn", Slide::In, true, false, true},
                      QueueCase{"SystemDuringSlideOut", Slide::Out, true, false, true},
                      QueueCase{"SystemAfterTheHideCallback", Slide::OutWithCallback, true, false,
                                true},
                      QueueCase{"SystemWithoutSlide", Slide::None, true, true, true},
                      QueueCase{"UserDuringSlideIn", Slide::In, false, false, false},
                      QueueCase{"UserDuringSlideOut", Slide::Out, false, false, false},
                      QueueCase{"UserWithoutSlide", Slide::None, false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

using Held = OverlayFixture;

// With the slide-in over the sheet stays at the bottom, and the held dialogs follow in the order
// they were raised. They are of different classes, so the second does not replace the first.
TEST_F(Held, TwoSystemOverlaysComeUpInTheirOrder)
{
    auto* s = sheet();
    PopUper::show(s);
    frame();
    auto* first = dialog<TestDialog>(QStringLiteral("oldClient"));
    auto* second = dialog<OtherDialog>(QStringLiteral("anotherConnection"));
    PopUper::showSystem(first);
    PopUper::showSystem(second);
    EXPECT_EQ(PopUper::heldCount(), 2);
    frames(SlideAnimation::kFrames + 2);
    EXPECT_EQ(stack(), (QList<IPopUp*>{s, first, second}));
    EXPECT_EQ(PopUper::currentScreen(), second);
}

// Covers the gap between the end of a slide and the frame exit that releases the queue. Nothing
// slides any more, yet a new system overlay must not go straight up, or it would end below the one
// raised earlier.
TEST_F(Held, OneRaisedJustAfterTheSlideQueuesBehindTheWaitingOnes)
{
    auto* s = sheet();
    PopUper::show(s);
    frame();
    auto* first = dialog<TestDialog>();
    PopUper::showSystem(first);
    // With the frame above this makes kFrames in all: the slide is just over and the release is
    // one frame away.
    frames(SlideAnimation::kFrames - 1);
    ASSERT_FALSE(s->isSliding());
    ASSERT_EQ(PopUper::heldCount(), 1) << "shown at the next frame exit";
    auto* second = dialog<OtherDialog>();
    PopUper::showSystem(second);
    EXPECT_EQ(PopUper::currentScreen(), nullptr);
    frame();
    EXPECT_EQ(stack(), (QList<IPopUp*>{s, first, second}));
}

TEST_F(Held, AnOverlayDestroyedWhileWaitingIsForgotten)
{
    auto* s = sheet();
    PopUper::show(s);
    frame();
    auto* gone = dialog<TestDialog>();
    auto* kept = dialog<OtherDialog>();
    PopUper::showSystem(gone);
    PopUper::showSystem(kept);
    // Deleted while still queued. The count falls at once, without a frame, so the later release
    // cannot reach a dead pointer.
    delete gone;
    EXPECT_EQ(PopUper::heldCount(), 1);
    frames(SlideAnimation::kFrames + 2);
    EXPECT_EQ(stack(), (QList<IPopUp*>{s, kept}));
    EXPECT_EQ(PopUper::currentScreen(), kept);
}

// The slide's end never comes once its sheet is gone. The queue has to notice that by itself, and
// a single frame is enough for it.
TEST_F(Held, ASheetDestroyedMidSlideReleasesTheWaitingOnes)
{
    auto* s = sheet();
    PopUper::show(s);
    frame();
    auto* raised = dialog<OtherDialog>();
    PopUper::showSystem(raised);
    delete s;
    frame();
    EXPECT_EQ(PopUper::currentScreen(), raised);
}

TEST_F(Held, ASheetBroughtBackMidSlideOutKeepsThemWaiting)
{
    auto* s = sheet();
    showSheet(s);
    s->hide();
    auto* raised = dialog<OtherDialog>();
    PopUper::showSystem(raised);
    // Only part of the way out, so the sheet is still sliding when it is called back.
    frames(3);
    s->setShowed(true); // a press during the slide-out brings the sheet back
    ASSERT_TRUE(s->isSliding());
    frame();
    EXPECT_EQ(PopUper::currentScreen(), nullptr) << "the sheet slides in again";
    frames(SlideAnimation::kFrames + 2);
    EXPECT_EQ(PopUper::currentScreen(), raised);
}

struct DropCase {
    const char* name;
    // Decides the outcome of closeAll: only an overlay named localBan is spared.
    const char* screenName;
    bool banEnds; // the local ban ends while its alert waits
    bool shownAfter;
};
void PrintTo(const DropCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeldAndClosed : public OverlayFixture, public ::testing::WithParamInterface<DropCase> {};

// Closing everything goes for what waits as for what is shown: only the local-ban alert stays,
// until its ban ends.
TEST_P(HeldAndClosed, GoesLikeAShownOne)
{
    const DropCase& c = GetParam();
    auto* s = sheet();
    PopUper::show(s);
    frame();
    auto* raised = new OtherDialog; // nobody owns it: the stack deletes what it drops
    raised->setScreenNameP(QLatin1String(c.screenName));
    // Set in every case, which shows that this flag alone does not save a waiting overlay from
    // closeAll; the name does.
    raised->setCantBeClosed(true);
    QPointer<OtherDialog> alive = raised;
    PopUper::showSystem(raised);
    PopUper::closeAll();
    // Comes before any frame, so it acts on an alert that is still waiting, not on one already
    // shown.
    if (c.banEnds)
        popup->dellLocalBan();
    frames(SlideAnimation::kFrames + 2);
    // A dropped overlay goes through a deferred delete, which needs its event delivered; no event
    // loop runs here to do that.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The test of alive comes first because a deleted alert reads as null, and null would equal
    // the empty current screen and pass for a shown one.
    EXPECT_EQ(alive && PopUper::currentScreen() == alive, c.shownAfter);
    EXPECT_EQ(bool(alive), c.shownAfter) << "a dropped one is deleted";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldAndClosed,
    ::testing::Values(DropCase{"AnAlertIsDropped", "anotherConnection", false, false},
                      DropCase{"TheLocalBanAlertStays", "localBan", false, true},
                      DropCase{"TheLocalBanAlertGoesWhenTheBanEnds", "localBan", true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The sheet's slide is under way when the reset comes, so the frames after it check that nothing
// queued comes up late.
TEST_F(Held, ResetDropsWhatWaits)
{
    auto* s = sheet();
    PopUper::show(s);
    frame();
    PopUper::showSystem(dialog<OtherDialog>());
    PopUper::reset();
    EXPECT_EQ(PopUper::heldCount(), 0);
    frames(SlideAnimation::kFrames + 2);
    EXPECT_EQ(PopUper::currentScreen(), nullptr);
}

} // namespace
