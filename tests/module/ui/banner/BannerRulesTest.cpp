/*
 * Checks how long a banner stays, how hovering delays it and in which order waiting banners
 * appear. The table tests feed plain numbers to static functions of UpMessage; the later tests
 * send requests through UpMessager::show() and then step the fixture's frames or clock, so times
 * are exact and need no real waiting. A request becomes the current banner or joins the queue, and
 * closing a banner arms the wait after which the queue is looked at again. The picture tests hold
 * back the loader's answer to choose when a request may enter that path, and the last test ties it
 * to opening a popup.
 */
#include "BannerFixture.h"
#include "module/ui/OverlayHost.h"
#include "module/ui/PopUp.h"
#include "module/ui/menu/PopUper.h"

#include <QLocale>
#include <QtQml/qqmlextensionplugin.h>

using namespace lumo;

// Statically linked QML plugins must be referenced by the program. These imports keep the linker
// from dropping them and get their types registered before the banner's QML is loaded.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_BannerPlugin)

// ---- The close delay D ------------------------------------------------------------------

struct DelayCase {
    // Serves as the suffix of the test name and as the printed form of the row, so it must be
    // unique in its table and hold nothing but letters, digits and underscores.
    const char* name;
    QString title, text;
    // The expected delay, counted in frames rather than milliseconds.
    int frames;
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failing row would be shown as raw bytes.
void PrintTo(const DelayCase& c, std::ostream* os)
{
    *os << c.name;
}

class CloseDelay : public ::testing::TestWithParam<DelayCase> {};

TEST_P(CloseDelay, FollowsTheLengthsInUtf16Units)
{
    const DelayCase& c = GetParam();
    EXPECT_EQ(UpMessage::closeDelay(c.title, c.text), c.frames);
}

// The rows fit D = 100 + 1.5 x (title units + text units), cut to a whole number and raised to at
// least 300. Units 41 + 100 give 311.5, so 311; 40 units would give 160 and end at the floor,
// while 134 give 301. The 280 units of the surrogate pairs give 520, where counting characters
// would give 310.
INSTANTIATE_TEST_SUITE_P(
    Rows, CloseDelay,
    ::testing::Values(DelayCase{"Text40WithoutTitleStaysTheFloor", {}, QString(40, u'a'), 300},
                      DelayCase{"Title20Text200", QString(20, u't'), QString(200, u'a'), 430},
                      DelayCase{"FractionIsCut", QString(41, u't'), QString(100, u'a'), 311},
                      DelayCase{"EmptyTitleCountsTextOnly", {}, QString(200, u'a'), 400},
                      DelayCase{"JustAboveTheFloor", {}, QString(134, u'a'), 301},
                      // 140 characters outside the BMP are 280 units.
                      DelayCase{"SurrogatePairsCountTwice",
                                {},
                                QString::fromUtf8("\xF0\x9F\x98\x80").repeated(140),
                                520}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- One frame of the countdown -----------------------------------------------------------

struct CountCase {
    const char* name;
    // Frames counted so far, and the D at which the banner closes.
    int count, delay;
    // Whether the pointer is on the banner during this frame.
    bool over;
    int next;
};
void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << c.name;
}

class CountdownStep : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountdownStep, HoverHoldsOrPushesBack)
{
    const CountCase& c = GetParam();
    EXPECT_EQ(UpMessage::nextCount(c.count, c.delay, c.over), c.next);
}

// The line lies at D - 100. With D = 300 a hovered count of 200 holds, but 201 goes back two to
// 199. With D = 60 the line would be at -40, so a count of 1 goes back as well, and the result is
// stopped at 0 instead of -1.
INSTANTIATE_TEST_SUITE_P(
    Rows, CountdownStep,
    ::testing::Values(CountCase{"AwayCountsUp", 0, 300, false, 1},
                      CountCase{"AwayCountsUpNearTheEnd", 299, 300, false, 300},
                      CountCase{"OverEarlyHolds", 150, 300, true, 150},
                      CountCase{"OverAtTheLineHolds", 200, 300, true, 200},
                      CountCase{"OverPastTheLineGoesBackTwo", 201, 300, true, 199},
                      CountCase{"OverAtTheEndGoesBackTwo", 300, 300, true, 298},
                      CountCase{"OverNeverBelowZero", 1, 60, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct DigitCase {
    const char* name;
    int fromEnd; // D - c
    int digit;   // -1: none shown
};
void PrintTo(const DigitCase& c, std::ostream* os)
{
    *os << c.name;
}

class CountdownDigit : public ::testing::TestWithParam<DigitCase> {};

TEST_P(CountdownDigit, ShowsTheLastTwoHundredFramesAsNineToZero)
{
    const DigitCase& c = GetParam();
    // Two delays, one of them not a multiple of 20, show that the digit depends on the distance to
    // the end and not on the count itself.
    for (int delay : {300, 431}) {
        const auto digit = UpMessage::countdownDigit(delay - c.fromEnd, delay);
        if (c.digit < 0)
            EXPECT_FALSE(digit.has_value()) << delay;
        else
            EXPECT_EQ(digit.value_or(-1), c.digit) << delay;
    }
}

// The digit is the number of frames left divided by 20, rounded down, and exists when fewer than
// 200 are left. So 199 and 180 both give 9, 179 gives 8, 20 gives 1 and 19 gives 0; at 200 there
// is no digit yet.
INSTANTIATE_TEST_SUITE_P(Rows, CountdownDigit,
                         ::testing::Values(DigitCase{"BeforeTheLastTwoHundred", 200, -1},
                                           DigitCase{"FirstOfTheLast", 199, 9},
                                           DigitCase{"TwentiethOfTheLast", 180, 9},
                                           DigitCase{"TwentyFirstOfTheLast", 179, 8},
                                           DigitCase{"LastTwentyBegin", 19, 0},
                                           DigitCase{"OneBeforeTheEnd", 20, 1},
                                           DigitCase{"AtTheEnd", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Lifetime of a self-closing banner ------------------------------------------------------

class Countdown : public BannerFixture {};

TEST_F(Countdown, BannerWithoutButtonsSlidesOutAfterDFramesAndLeavesAfterTheSlide)
{
    makeWindow();
    UpMessager::show(QString(40, u'a'));
    UpMessage* banner = UpMessager::current();
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->autoClose());
    EXPECT_EQ(banner->autoCloseDelay(), 300);
    // One frame before the end the label already reads 0, because 1 / 20 rounds down. The close
    // needs the count to reach 300, not the label to reach 0.
    frames(299);
    EXPECT_FALSE(banner->isClosing());
    EXPECT_EQ(banner->timeLabel(), QLocale::system().toString(0));
    frame();
    EXPECT_TRUE(banner->isClosing());
    EXPECT_FALSE(banner->isCounting());
    // Taken off once the slide's time has passed.
    clock.advance(UpMessage::kSlideMs - 1);
    EXPECT_EQ(UpMessager::current(), banner);
    clock.advance(1);
    EXPECT_FALSE(UpMessager::isUpMessage());
    // The pointer is read after the removal, so taking a banner off has to detach it without
    // destroying it on the spot.
    EXPECT_EQ(banner->parentItem(), nullptr);
}

TEST_F(Countdown, LabelShowsNineAtTheStartOfTheLastTwoHundredFrames)
{
    makeWindow();
    UpMessager::show(QString(40, u'a')); // D = 300
    UpMessage* banner = UpMessager::current();
    // After 100 frames exactly 200 are left, which is one too many for a digit. The next frame
    // leaves 199 and shows 9; twenty more leave 179 and show 8. The label is compared through the
    // system locale because its digits may not be ASCII.
    frames(100);
    EXPECT_EQ(banner->timeLabel(), QString());
    frame();
    EXPECT_EQ(banner->timeLabel(), QLocale::system().toString(9));
    frames(20);
    EXPECT_EQ(banner->timeLabel(), QLocale::system().toString(8));
}

TEST_F(Countdown, HoverWithinTheLastHundredPushesTheCloseBack)
{
    makeWindow();
    UpMessager::show(QString(40, u'a')); // D = 300
    UpMessage* banner = UpMessager::current();
    settle();
    // Settling has already used up part of the countdown, so step just the frames that are missing
    // to 250.
    frames(250 - banner->autoCloseTimer());
    ASSERT_EQ(banner->autoCloseTimer(), 250);
    QTest::mouseMove(window.get(), at(banner, {banner->width() - 60, banner->height() / 2}));
    ASSERT_TRUE(banner->mouseOver());
    // From 250 the first 25 hovered frames lead down to 200, which is D - 100, and the remaining
    // 175 change nothing.
    frames(200); // goes back two per frame to the line, then holds
    EXPECT_EQ(banner->autoCloseTimer(), 200);
    EXPECT_FALSE(banner->isClosing());
    QTest::mouseMove(window.get(), QPoint(20, 600));
    ASSERT_FALSE(banner->mouseOver());
    // The count goes on from 200 instead of starting over: 99 frames lead to 299, and the
    // hundredth closes the banner.
    frames(99);
    EXPECT_FALSE(banner->isClosing());
    frame();
    EXPECT_TRUE(banner->isClosing());
}

TEST_F(Countdown, ButtonsBannerNeverClosesByItself)
{
    makeWindow();
    UpMessager::show(
        QStringLiteral("Allow the camera?"), QStringLiteral("Camera"), {}, {}, {},
        QList<ButtonModel>{{QStringLiteral("Later"), {}}, {QStringLiteral("Allow"), {}}});
    UpMessage* banner = UpMessager::current();
    ASSERT_TRUE(banner);
    EXPECT_FALSE(banner->autoClose());
    // Ten times the shortest delay. The counter staying at 0 shows that the countdown does not run
    // at all, rather than running with its end ignored.
    frames(3000);
    EXPECT_EQ(UpMessager::current(), banner);
    EXPECT_FALSE(banner->isClosing());
    EXPECT_FALSE(banner->isCounting());
    EXPECT_EQ(banner->autoCloseTimer(), 0);
}

// What counts is whether the optional list was given, not whether it has entries: an empty list
// turns off self-closing, while std::nullopt leaves it on.
TEST_F(Countdown, EmptyButtonListStillCountsAsButtons)
{
    makeWindow();
    UpMessager::show(QStringLiteral("x"), std::nullopt, {}, {}, {}, QList<ButtonModel>{});
    EXPECT_FALSE(UpMessager::current()->autoClose());
}

// ---- The queue ------------------------------------------------------------------------------

class Queue : public BannerFixture {};

TEST_F(Queue, RequestsWhileUpWaitAndResumeFiveHundredMsAfterTheClose)
{
    makeWindow();
    UpMessager::show(QStringLiteral("A"));
    UpMessager::show(QStringLiteral("B"));
    UpMessager::show(QStringLiteral("C"));
    EXPECT_EQ(currentText(), QStringLiteral("A"));
    EXPECT_EQ(queuedTexts(), (QStringList{QStringLiteral("B"), QStringLiteral("C")}));

    UpMessager::close();
    EXPECT_FALSE(UpMessager::isUpMessage());
    // Stop one frame short of the wait to show that the queue is not resumed early.
    framesFor(UpMessager::kQueueResumeMs - 16);
    EXPECT_FALSE(UpMessager::isUpMessage());
    // A second close within the wait starts it again.
    UpMessager::close();
    // By now nearly two full waits have passed since the first close. If the second close had not
    // restarted the wait, B would already be up.
    framesFor(UpMessager::kQueueResumeMs - 16);
    EXPECT_FALSE(UpMessager::isUpMessage());
    framesFor(32);
    EXPECT_EQ(currentText(), QStringLiteral("B"));
    EXPECT_EQ(queuedTexts(), QStringList{QStringLiteral("C")});
}

// The last argument of show() forces the request: it goes to the head of the queue, ahead of B,
// and sends the self-closing banner away. It does not replace that banner at once; the slide and
// the usual wait still come first.
TEST_F(Queue, ForcedRequestMakesSelfClosingBannerSlideOutAndComesNext)
{
    makeWindow();
    UpMessager::show(QStringLiteral("A"));
    UpMessager::show(QStringLiteral("B"));
    settle();
    UpMessage* a = UpMessager::current();
    UpMessager::show(QStringLiteral("Gift"), std::nullopt, {}, {}, {}, std::nullopt, nullptr, false,
                     true);
    EXPECT_EQ(queuedTexts(), (QStringList{QStringLiteral("Gift"), QStringLiteral("B")}));
    EXPECT_TRUE(a->isClosing());
    EXPECT_TRUE(a->isSliding());
    EXPECT_EQ(UpMessager::current(), a); // current until the slide has passed

    framesFor(UpMessage::kSlideMs);
    ASSERT_FALSE(UpMessager::isUpMessage());
    const qint64 removedAt = clock.now();
    // Step frame by frame to find the moment the next banner appears. The limit of 2000 ms keeps a
    // queue that is stuck from hanging the test.
    while (!UpMessager::isUpMessage() && clock.now() - removedAt < 2000)
        frame();
    EXPECT_EQ(currentText(), QStringLiteral("Gift"));
    // Resuming happens on a frame, so the next banner may come up to one 16 ms step after the wait
    // has ended, but not before.
    EXPECT_GT(clock.now() - removedAt, UpMessager::kQueueResumeMs);
    EXPECT_LE(clock.now() - removedAt, UpMessager::kQueueResumeMs + 16);
}

// A banner with buttons expects an answer, so a forced request gets the first place in the queue
// but does not push that banner out.
TEST_F(Queue, ForcedRequestWaitsAtTheFrontWhileAButtonsBannerIsUp)
{
    makeWindow();
    UpMessager::show(QStringLiteral("Ask"), std::nullopt, {}, {}, {},
                     QList<ButtonModel>{{QStringLiteral("OK"), {}}});
    UpMessager::show(QStringLiteral("B"));
    UpMessager::show(QStringLiteral("Gift"), std::nullopt, {}, {}, {}, std::nullopt, nullptr, false,
                     true);
    UpMessage* ask = UpMessager::current();
    EXPECT_FALSE(ask->isClosing());
    // Far more frames than a self-closing banner would need, so what keeps this one up is its
    // buttons.
    frames(1000);
    EXPECT_EQ(UpMessager::current(), ask);
    EXPECT_EQ(queuedTexts(), (QStringList{QStringLiteral("Gift"), QStringLiteral("B")}));
    UpMessager::close();
    framesFor(UpMessager::kQueueResumeMs + 16);
    EXPECT_EQ(currentText(), QStringLiteral("Gift"));
}

// Forced requests are put at the very front, so among themselves they come out last in, first out,
// while B keeps its place behind them.
TEST_F(Queue, OfTwoForcedRequestsTheLaterIsShownFirst)
{
    makeWindow();
    UpMessager::show(QStringLiteral("A"));
    UpMessager::show(QStringLiteral("B"));
    UpMessager::show(QStringLiteral("F1"), std::nullopt, {}, {}, {}, std::nullopt, nullptr, false,
                     true);
    UpMessager::show(QStringLiteral("F2"), std::nullopt, {}, {}, {}, std::nullopt, nullptr, false,
                     true);
    EXPECT_EQ(queuedTexts(),
              (QStringList{QStringLiteral("F2"), QStringLiteral("F1"), QStringLiteral("B")}));
    QStringList shown;
    // Note a text when it differs from the last one noted, since a banner stays up over many
    // frames. The loop ends with the fourth banner, or after 4000 frames if one is missing.
    for (int i = 0; i < 4000 && shown.size() < 4; ++i) {
        if (UpMessager::isUpMessage() && (shown.isEmpty() || shown.last() != currentText()))
            shown << currentText();
        frame();
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("A"), QStringLiteral("F2"), QStringLiteral("F1"),
                                  QStringLiteral("B")}));
}

TEST_F(Queue, ClosingDuringTheSlideInRemovesAtOnceAndTheNextComesLater)
{
    makeWindow();
    UpMessager::show(QStringLiteral("A"));
    UpMessager::show(QStringLiteral("B"));
    // A QPointer turns null if the object is destroyed, so the checks after the close cannot read
    // a banner that is gone unnoticed.
    QPointer<UpMessage> a = UpMessager::current();
    frames(3);
    ASSERT_TRUE(a->isSliding());
    UpMessager::close(); // what opening any popup does
    EXPECT_FALSE(UpMessager::isUpMessage());
    EXPECT_EQ(a->parentItem(), nullptr);
    EXPECT_FALSE(a->isSliding());
    EXPECT_FALSE(a->isCounting());
    framesFor(UpMessager::kQueueResumeMs - 16);
    EXPECT_FALSE(UpMessager::isUpMessage());
    framesFor(32);
    EXPECT_EQ(currentText(), QStringLiteral("B"));
}

// hideAndClose() leaves a removal pending for the end of the slide. When close() takes the banner
// off first, that pending step must not be applied to whichever banner is current later.
TEST_F(Queue, SlideOutOfAnOldBannerDoesNotTakeOffTheNextOne)
{
    makeWindow();
    UpMessager::show(QStringLiteral("A"));
    UpMessager::show(QStringLiteral("B"));
    settle();
    UpMessager::hideAndClose(); // A slides out
    UpMessager::close();        // and is taken off at once
    framesFor(UpMessager::kQueueResumeMs + 16);
    UpMessage* b = UpMessager::current();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->text(), QStringLiteral("B"));
    // Long enough for anything left over from A's slide to have come due, yet short enough that B
    // does not close by itself.
    framesFor(UpMessage::kSlideMs * 2);
    EXPECT_EQ(UpMessager::current(), b);
    EXPECT_FALSE(b->isClosing());
}

TEST_F(Queue, CleanQueueThenCloseLeavesNothingToShow)
{
    makeWindow();
    // Given no parent, as show() takes the item over together with the request.
    auto* content = new QQuickItem;
    QPointer<QQuickItem> guard(content);
    UpMessager::show(QStringLiteral("A"));
    UpMessager::show(QStringLiteral("B"), std::nullopt, {}, {}, {}, std::nullopt, content);
    UpMessager::show(QStringLiteral("C"));
    UpMessager::cleanQueue();
    EXPECT_TRUE(UpMessager::messageQueue().isEmpty());
    UpMessager::close();
    framesFor(2000);
    EXPECT_FALSE(UpMessager::isUpMessage());
    // The dropped request's content goes with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A deferred delete needs its event delivered, and stepping the fixture's frames does not
    // promise that. Asking for this event type by name forces it, so the guard turns null here and
    // not at some later time.
    EXPECT_TRUE(guard.isNull());
}

// No window is made, so the banner gets no parent item. Countdown, slide time and queue must not
// depend on being displayed, or requests made before a host exists would block the queue.
TEST_F(Queue, WithoutAHostBannersStillCountDownAndQueue)
{
    UpMessager::show(QString(40, u'a'));
    UpMessager::show(QStringLiteral("B"));
    UpMessage* a = UpMessager::current();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->parentItem(), nullptr);
    EXPECT_EQ(queuedTexts(), QStringList{QStringLiteral("B")});
    frames(300);
    EXPECT_TRUE(a->isClosing());
    framesFor(UpMessage::kSlideMs + UpMessager::kQueueResumeMs + 32);
    EXPECT_EQ(currentText(), QStringLiteral("B"));
}

TEST_F(Queue, WithNoBannerTheOperationsOnItDoNothing)
{
    UpMessager::hideAndClose();
    UpMessager::invalidatePosition();
    EXPECT_FALSE(UpMessager::isUpMessage());
    UpMessager::close(); // only arms the queue
    // close() arms the wait even when there was nothing to close. When it runs out, checkQueue()
    // finds an empty queue and shows nothing.
    EXPECT_TRUE(FunctionUtils::isCallLater(&UpMessager::checkQueue));
    framesFor(1000);
    EXPECT_FALSE(UpMessager::isUpMessage());
}

// The teardown resets the service while a click's callback still waits for the slide: it must
// not run into the objects the teardown removed, as a picture answer after a reset does not.
TEST_F(Queue, CallbackClickedBeforeAResetDoesNotRunAfterIt)
{
    int ran = 0;
    UpMessager::show(QStringLiteral("A"), std::nullopt, {}, {}, {},
                     QList<ButtonModel>{{QStringLiteral("Go"), [&ran] { ++ran; }}});
    ASSERT_TRUE(UpMessager::current());
    // Called directly instead of through a mouse click, as no window exists here. It closes the
    // banner and leaves the callback waiting for the end of the slide.
    UpMessager::current()->buttonClicked(0);
    UpMessager::reset();
    clock.advance(UpMessage::kSlideMs + 1);
    EXPECT_EQ(ran, 0);

    // Clicked after the reset, a callback runs as usual.
    UpMessager::show(QStringLiteral("B"), std::nullopt, {}, {}, {},
                     QList<ButtonModel>{{QStringLiteral("Go"), [&ran] { ++ran; }}});
    ASSERT_TRUE(UpMessager::current());
    UpMessager::current()->buttonClicked(0);
    clock.advance(UpMessage::kSlideMs + 1);
    // One and not two: the callback from before the reset is dropped for good, not just put off.
    EXPECT_EQ(ran, 1);
}
TEST_F(Queue, PinnedToTheRightEdgeWithTheChatWidth)
{
    Settings::SCALE_N = 1.5;
    makeWindow();
    UpMessager::show(QStringLiteral("A"));
    UpMessage* banner = UpMessager::current();
    // Width is the chat width times the scale, and x puts the right edge at 760: 160 + 600 first,
    // then 310 + 450 after the chat width falls to 300 (300 x 1.5 = 450). The change reaches the
    // banner through invalidatePosition().
    EXPECT_EQ(banner->width(), 600);
    EXPECT_EQ(banner->x(), 160);
    chatWidth = 300;
    UpMessager::invalidatePosition();
    EXPECT_EQ(banner->width(), 450);
    EXPECT_EQ(banner->x(), 310);
}

// ---- Pictures by URL --------------------------------------------------------------------------

class PictureRequests : public BannerFixture {
protected:
    // Keeps the load requests until the test calls done(), so the test decides when, in which
    // order and whether an answer comes.
    HeldLoader held;
};

TEST_F(PictureRequests, RequestWithAPictureUrlTakesItsTurnOnlyOnceThePictureIsIn)
{
    makeWindow();
    UpMessager::setPictureLoader(held.loader());
    UpMessager::show(QStringLiteral("A"), std::nullopt, {},
                     QStringLiteral("https://img.example/a.png"));
    ASSERT_EQ(held.requests.size(), 1u);
    EXPECT_EQ(held.requests[0].url, QStringLiteral("https://img.example/a.png"));
    EXPECT_FALSE(UpMessager::isUpMessage());
    // B brings its picture as an image, so there is nothing to load and it overtakes A, which is
    // neither shown nor queued while its picture is missing.
    UpMessager::show(QStringLiteral("B"), std::nullopt, {}, picture());
    EXPECT_EQ(currentText(), QStringLiteral("B"));
    held.requests[0].done(picture(30, 30));
    EXPECT_EQ(currentText(), QStringLiteral("B"));
    ASSERT_EQ(UpMessager::messageQueue().size(), 1);
    const UpMessageQueueItem& a = UpMessager::messageQueue().first();
    EXPECT_EQ(a.text, QStringLiteral("A"));
    // The answer has replaced the URL in the request, so the queued item carries the image itself
    // and needs no second load when its turn comes.
    ASSERT_TRUE(std::holds_alternative<QImage>(a.image));
    EXPECT_EQ(std::get<QImage>(a.image).size(), QSize(30, 30));
}

struct AnswerCase {
    const char* name;
    // False when the loader leaves its callback uncalled. The request is then dropped, and
    // withPicture has no effect.
    bool answers;
    bool withPicture;
};
void PrintTo(const AnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

// BannerFixture is already a test class, so the parameter is added through WithParamInterface
// rather than through TestWithParam, which would bring in a second test base.
class PictureAnswers : public BannerFixture, public ::testing::WithParamInterface<AnswerCase> {
protected:
    HeldLoader held;
};

TEST_P(PictureAnswers, DecideWhatIsShown)
{
    const AnswerCase& c = GetParam();
    makeWindow();
    UpMessager::setPictureLoader(held.loader());
    UpMessager::show(QStringLiteral("A"), QStringLiteral("T"), {},
                     QStringLiteral("https://img.example/a.png"));
    ASSERT_EQ(held.requests.size(), 1u);
    // An empty optional is an answer too: it reports a failed load, and the banner is shown
    // without a picture. Leaving out the call means that no banner comes.
    if (c.answers)
        held.requests[0].done(c.withPicture ? std::optional<QImage>(picture()) : std::nullopt);
    UpMessage* banner = UpMessager::current();
    EXPECT_EQ(banner != nullptr, c.answers);
    if (banner) {
        EXPECT_EQ(banner->hasBitmap(), c.withPicture);
        EXPECT_EQ(banner->title(), QStringLiteral("T"));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, PictureAnswers,
                         ::testing::Values(AnswerCase{"PictureArrives", true, true},
                                           AnswerCase{"LoadFailsShowsWithoutPicture", true, false},
                                           AnswerCase{"NotAPictureDropsTheRequest", false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PictureRequests, AnswerAfterAResetIsIgnored)
{
    UpMessager::setPictureLoader(held.loader());
    UpMessager::show(QStringLiteral("A"), std::nullopt, {},
                     QStringLiteral("https://img.example/a.png"));
    UpMessager::reset();
    // The callback outlives the reset because the held loader still owns it. Calling it late must
    // neither show A nor put it in the queue.
    held.requests[0].done(picture());
    EXPECT_FALSE(UpMessager::isUpMessage());
    EXPECT_TRUE(UpMessager::messageQueue().isEmpty());
}

TEST_F(PictureRequests, EmptyUrlOrNullPictureMeansNoPicture)
{
    UpMessager::setPictureLoader(held.loader());
    UpMessager::show(QStringLiteral("A"), std::nullopt, {}, QString());
    // An empty address skips the loader, so the banner appears at once instead of waiting for an
    // answer.
    EXPECT_TRUE(held.requests.empty());
    ASSERT_TRUE(UpMessager::current());
    EXPECT_FALSE(UpMessager::current()->hasBitmap());
    UpMessager::show(QStringLiteral("B"), std::nullopt, {}, QImage());
    ASSERT_EQ(UpMessager::messageQueue().size(), 1);
    // A null image is stored as std::monostate, so later code has one form of "no picture" to
    // handle rather than an image that must be tested for null.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(UpMessager::messageQueue().first().image));
}

// ---- Opening a popup
// ------------------------------------------------------------------------------

namespace {
// The application's overlay hook as the start-up wires it for the banner.
struct BannerClosingHost : OverlayHost {
    bool loggedIn() const override { return true; }
    // Uses the immediate close(), not hideAndClose(), so no banner is left sliding over the popup.
    void closeBanner() override { UpMessager::close(); }
};
} // namespace

TEST_F(Queue, OpeningAPopupDuringTheSlideInRemovesTheBannerAtOnce)
{
    makeWindow();
    BannerClosingHost overlays;
    OverlayHost::install(&overlays);
    // Clear what earlier tests may have left in the popup service before a new host item is
    // created on this window's layer.
    PopUper::reset();
    auto* popups = new PopUper(layer);
    popups->setSize(layer->size());
    UpMessager::show(QStringLiteral("A"));
    UpMessager::show(QStringLiteral("B"));
    UpMessage* a = UpMessager::current();
    frames(2);
    ASSERT_TRUE(a->isSliding());

    auto* dialog = new PopUp;
    dialog->setImplicitWidth(300);
    dialog->setImplicitHeight(200);
    // Opening the dialog reaches the banner through the installed overlay hook; the test makes no
    // call to close it.
    PopUper::show(dialog);
    EXPECT_FALSE(UpMessager::isUpMessage());
    EXPECT_EQ(a->parentItem(), nullptr);
    // The usual wait applies after this kind of removal as well: B is not up just before its end,
    // but is shortly after it.
    framesFor(UpMessager::kQueueResumeMs - 16);
    EXPECT_FALSE(UpMessager::isUpMessage());
    framesFor(32);
    EXPECT_EQ(currentText(), QStringLiteral("B"));

    PopUper::reset();
    delete popups;
    // The hook points at a local object, so it is withdrawn before that object goes out of scope.
    OverlayHost::install(nullptr);
}
