/*
 * Drives a chat list with incoming lines, scrolling, presses and visibility changes, and checks
 * which lines are shown, which wait in the queue and where the view stands. A line goes straight
 * to the list or waits in the queue, depending on whether the list is hidden, pressed or being
 * scrolled by an animation. The tests move time by frames and by the manual clock, so a line's
 * arrival, the scroll after it and the periodic feed can be observed apart. Most checks therefore
 * depend on calling frame() or settle() before reading positions. The last test repeats the bounds
 * under a flood of lines.
 */
#include "ListFixture.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace lumo::test {
namespace {

// Adds nothing to the fixture; TEST_F names the suite after its class, so these tests need a class
// of their own.
class ChatScrollerBasedTest : public ListTest {};

// Builds n models, oldest first, with texts numbered from 0 so that a test can tell which ones
// survived. Even numbers come from Boris and odd ones from Anna.
QList<MessageModelPtr> history(int n)
{
    QList<MessageModelPtr> out;
    for (int i = 0; i < n; ++i) {
        auto m = MessageModel::make();
        m->setFromId(i % 2 ? kAnna : kBoris);
        m->setText(u" old %1"_s.arg(i));
        out << m;
    }
    return out;
}

TEST_F(ChatScrollerBasedTest, HistoryKeepsTheNewest26AtTheEndWithNothingUnread)
{
    struct Row {
        const char* name;
        bool hidden;
    };
    for (const Row& row : {Row{"shown", false}, Row{"hidden until after", true}}) {
        SCOPED_TRACE(row.name);
        list->clearAll();
        // Visibility is set before the history arrives, because it decides whether the lines go to
        // the list or to the queue.
        list->setVisible(!row.hidden);
        list->showRoom(history(40));
        if (row.hidden) {
            EXPECT_EQ(list->count(), 0);
            EXPECT_EQ(list->queuedCount(), 26);
            list->setVisible(true);
        }
        frame(2);
        ASSERT_EQ(list->count(), 26);
        EXPECT_EQ(list->queuedCount(), 0);
        // Of 40 lines numbered 0 to 39 the last 26 stay, so the first one left is 40 - 26 = 14.
        EXPECT_TRUE(textAt(0).endsWith(u"old 14"_s)) << textAt(0).toStdString();
        EXPECT_TRUE(textAt(25).endsWith(u"old 39"_s));
        // The content must be taller than the list, or the newest end would be 0 and the position
        // check below would prove nothing.
        EXPECT_GT(list->dataGroup()->contentHeight(), list->height());
        EXPECT_EQ(list->scrollPosition(), list->newestEnd());
        EXPECT_FALSE(list->moverRunning()); // a jump, not an animation
        EXPECT_EQ(list->unreadMessages(), 0);
        EXPECT_EQ(list->renderers().size(), 26);
    }
}

TEST_F(ChatScrollerBasedTest, HiddenListQueuesEveryLineAndShowsThemAtOnceWhenShown)
{
    // Twelve lines are in the list before it is hidden, so the counts below tell shown lines (12)
    // from queued ones (3).
    fill(12);
    list->setVisible(false);
    list->addMsg(line(kAnna, u" while away"_s));
    list->addMsg(line(kMe, u" mine while away"_s));
    list->addMsg(line(kBoris, u" to me while away"_s, kMe));
    EXPECT_EQ(list->count(), 12);
    ASSERT_EQ(list->queuedCount(), 3);
    // Hidden: the line to the user waits at the back like any other.
    EXPECT_TRUE(texts(*list->messagesQueue().last()).endsWith(u"to me while away"_s));
    clock.advance(3000); // the feed leaves a hidden list alone
    EXPECT_EQ(list->queuedCount(), 3);

    list->setVisible(true);
    // No frame has passed yet: becoming visible moves the queue into the list at once, 12 + 3 =
    // 15.
    EXPECT_EQ(list->count(), 15);
    EXPECT_EQ(list->queuedCount(), 0);
    EXPECT_EQ(list->historyLength(), 15);
    frame(2);
    EXPECT_EQ(list->scrollPosition(), list->newestEnd());
    EXPECT_EQ(list->unreadMessages(), 0);
}

TEST_F(ChatScrollerBasedTest, OwnLineOvertakesTheQueueAndScrollsToItself)
{
    fill(12);
    // The newest lines are at the bottom by default, so position 0 is the far end from them.
    list->setScrollPosition(0); // read the oldest lines
    list->addMsg(line(kAnna, u" far below"_s));
    frame();
    // The line went into the list and not the queue, and counts as unread because the view is far
    // from the newest end.
    EXPECT_EQ(list->unreadMessages(), 1);
    list->goDown(true); // an animated scroll now runs
    frame(2);
    ASSERT_TRUE(list->moverRunning());
    list->addMsg(line(kBoris, u" waits"_s));
    // While the animated scroll runs, another user's line has to wait.
    EXPECT_EQ(list->queuedCount(), 1);

    list->addMsg(line(kMe, u" mine"_s));
    // The user's own line is added during the same animation, yet the queue still holds just the
    // earlier line.
    EXPECT_EQ(list->queuedCount(), 1);
    EXPECT_TRUE(textAt(list->count() - 1).endsWith(u"mine"_s));
    settle();
    EXPECT_EQ(list->scrollPosition(), list->newestEnd());
    EXPECT_EQ(list->unreadMessages(), 0);
}

TEST_F(ChatScrollerBasedTest, OtherLinesCountAsUnreadOnlyBeyond30Points)
{
    struct Row {
        const char* name;
        double away;
        int unread;
        bool followed;
    };
    // The limit is inclusive: at 30 points the list still follows, at 31 it stays and counts. The
    // last row asks for far more than the content has and is clamped to 0 below.
    for (const Row& row : {Row{"at the end", 0, 0, true}, Row{"30 away", 30, 0, true},
                           Row{"31 away", 31, 1, false}, Row{"at the top", 1e9, 1, false}}) {
        SCOPED_TRACE(row.name);
        list->clearAll();
        fill(10);
        const double position = std::max(0.0, list->newestEnd() - row.away);
        list->setScrollPosition(position);
        // Just one line is added, so the unread count can be 0 or 1 and shows directly which side
        // of the limit the row is on.
        list->addMsg(line(kAnna, u" news"_s));
        settle();
        EXPECT_EQ(list->unreadMessages(), row.unread);
        if (row.followed)
            EXPECT_EQ(list->scrollPosition(), list->newestEnd());
        else
            EXPECT_EQ(list->scrollPosition(), position);
    }
    // Coming back to the end clears the count.
    list->setScrollPosition(list->newestEnd());
    EXPECT_EQ(list->unreadMessages(), 0);
}

TEST_F(ChatScrollerBasedTest, FullQueueDropsItsOldestAndPutsLinesToTheUserFirst)
{
    fill(10);
    // QTest delivers mouse events to a window, so this test needs it on screen, unlike the ones
    // that call the list directly.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // A point inside the list, which covers 300 by 200 from the window's corner. The button stays
    // down, which keeps new lines in the queue.
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(150, 100));
    ASSERT_TRUE(list->isMouseButtonDown());
    for (int i = 0; i < 25; ++i)
        list->addMsg(line(kAnna, u" q%1"_s.arg(i)));
    ASSERT_EQ(list->queuedCount(), 25);
    // The queue is full with q0 to q24, so q25 pushes out q0 and q1 becomes the first.
    list->addMsg(line(kBoris, u" q25"_s));
    ASSERT_EQ(list->queuedCount(), 25);
    EXPECT_TRUE(texts(*list->messagesQueue().first()).endsWith(u"q1"_s));
    EXPECT_TRUE(texts(*list->messagesQueue().last()).endsWith(u"q25"_s));
    // A line to the user goes to the front, but room is still made by dropping the oldest: q1
    // leaves and q2 comes second.
    list->addMsg(line(kBoris, u" for me"_s, kMe));
    EXPECT_TRUE(texts(*list->messagesQueue().first()).endsWith(u"for me"_s));
    EXPECT_TRUE(texts(*list->messagesQueue().at(1)).endsWith(u"q2"_s));

    // While the press lasts the feed puts its line back; after it, one line a second.
    clock.advance(ChatScrollerBased::FEED_MS);
    EXPECT_EQ(list->count(), 10);
    EXPECT_EQ(list->queuedCount(), 25);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(150, 100));
    EXPECT_FALSE(list->isMouseButtonDown());
    settle();
    // One feed step takes one line from the front, so the line to the user comes first and 25
    // becomes 24.
    clock.advance(ChatScrollerBased::FEED_MS);
    EXPECT_EQ(list->count(), 11);
    EXPECT_TRUE(textAt(10).contains(u"for me"_s));
    EXPECT_EQ(list->queuedCount(), 24);
}

TEST_F(ChatScrollerBasedTest, TrimKeeps26AndTheViewStill)
{
    // Thirty-six is the longest the list gets while the view follows the newest end.
    fill(36);
    ASSERT_EQ(list->count(), 36);
    list->addMsg(line(kAnna, u" the 37th"_s));
    // The cut happens inside addMsg, and the 37th line itself joins on the next frame, making 27.
    EXPECT_EQ(list->count(), 26);
    EXPECT_EQ(list->scrollPosition(), list->newestEnd());
    // The counter starts again from 0 at the cut.
    EXPECT_EQ(list->historyLength(), 0);
    frame();
    ASSERT_EQ(list->count(), 27);
    EXPECT_TRUE(textAt(26).endsWith(u"the 37th"_s));
    settle();
    EXPECT_EQ(list->scrollPosition(), list->newestEnd());

    // Scrolled away, the list grows to 125 before it is cut, and the lines in view stay put.
    list->setScrollPosition(0);
    for (int i = 0; i < 99; ++i)
        list->addMsg(line(kBoris, u" more %1"_s.arg(i)));
    frame();
    // 27 lines and 99 more, none of them cut while the view is away from the newest end.
    ASSERT_EQ(list->count(), 126);
    EXPECT_EQ(list->unreadMessages(), 99);
    // Far enough from the end, over 30 points, that the list does not follow, but near enough that
    // the lines in view are among the 26 that remain.
    list->setScrollPosition(list->newestEnd() - 120);
    ChatItemRenderer* inView = nullptr;
    // Finds the first line whose top edge is at or below the top of the view.
    for (ChatItemRenderer* r : list->renderers())
        if (r->y() - list->scrollPosition() >= 0) {
            inView = r;
            break;
        }
    ASSERT_NE(inView, nullptr);
    // Kept as a distance from the top of the view, since both the line's y and the scroll position
    // change when older lines above are removed.
    const double shownAt = inView->y() - list->scrollPosition();
    list->addMsg(line(kBoris, u" cut"_s));
    EXPECT_EQ(list->count(), 26);
    // Fatal on purpose: if the cut had removed this renderer, reading its y afterwards would use a
    // deleted object.
    ASSERT_TRUE(list->renderers().contains(inView));
    EXPECT_EQ(inView->y() - list->scrollPosition(), shownAt);
    frame();
    EXPECT_EQ(list->count(), 27);
}

TEST_F(ChatScrollerBasedTest, NewestOnTopKeepsTheLinesInViewStill)
{
    // Index 0 now holds the newest line and the newest end is position 0.
    list->setIsUP(true);
    fill(12);
    EXPECT_TRUE(textAt(0).endsWith(u"line 11"_s));
    EXPECT_EQ(list->scrollPosition(), 0);
    list->setScrollPosition(100); // reading older lines further down
    ChatItemRenderer* watched = list->rendererAt(5);
    const double shownAt = watched->y() - list->scrollPosition();
    list->addMsg(line(kAnna, u" on top"_s));
    frame();
    EXPECT_TRUE(textAt(0).endsWith(u"on top"_s));
    // The new line pushes the older ones down, so the scroll position must grow by the same amount
    // for the watched line to stay put.
    EXPECT_EQ(watched->y() - list->scrollPosition(), shownAt);
    EXPECT_EQ(list->unreadMessages(), 1);
    list->goDown(true);
    settle();
    EXPECT_EQ(list->scrollPosition(), 0);
    EXPECT_EQ(list->unreadMessages(), 0);
}

TEST_F(ChatScrollerBasedTest, DeletePostChangesEveryLineWithTheIdAndNothingElse)
{
    list->addMsg(line(kAnna, u" first"_s, {}, false, u"p1"_s));
    list->addMsg(line(kBoris, u" other"_s, {}, false, u"p2"_s));
    list->addMsg(line(kAnna, u" again"_s, {}, false, u"p1"_s));
    settle();
    const QStringList before{textAt(0), textAt(1), textAt(2)};
    list->deletePost(u"nope"_s);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((QStringList{textAt(0), textAt(1), textAt(2)}), before);
    // Two lines carry this id, and both must change while the one between them keeps its text.
    list->deletePost(u"p1"_s);
    EXPECT_EQ(textAt(0).trimmed(), u"Deleted by a moderator"_s);
    EXPECT_EQ(textAt(1), before[1]);
    EXPECT_EQ(textAt(2).trimmed(), u"Deleted by a moderator"_s);
}

TEST_F(ChatScrollerBasedTest, ClearWithoutPrivateKeepsOnlyPrivateLinesInListAndQueue)
{
    list->addMsg(line(kAnna, u" public"_s));
    list->addMsg(line(kAnna, u" psst"_s, kMe, true));
    auto system = MessageRender::getSystem();
    system->addText(u"system"_s);
    list->addMsg(std::move(system));
    // The three lines must be in the list before it is hidden, because the two that follow are
    // meant to land in the queue.
    settle();
    list->setVisible(false);
    list->addMsg(line(kBoris, u" queued public"_s));
    list->addMsg(line(kBoris, u" queued psst"_s, kMe, true));
    list->clearWithoutPrivate();
    // The public and the system line are both gone; only the private one is left.
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->messagesCollection().first()->type(), MessageRender::PRIVATE);
    ASSERT_EQ(list->queuedCount(), 1);
    EXPECT_EQ(list->messagesQueue().first()->type(), MessageRender::PRIVATE);
    list->clearAll();
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(list->queuedCount(), 0);
}

TEST_F(ChatScrollerBasedTest, ShortContentStaysAtZeroAndIsNeverScrolledAway)
{
    list->addMsg(line(kAnna, u" one"_s));
    list->addMsg(line(kBoris, u" two"_s));
    settle();
    // The case under test: there is nothing to scroll, so the list must stay at 0 and treat itself
    // as being at the newest end.
    ASSERT_LT(list->dataGroup()->contentHeight(), list->height());
    list->setScrollPosition(50);
    EXPECT_FALSE(list->isScrolled());
    list->addMsg(line(kAnna, u" three"_s));
    settle();
    EXPECT_EQ(list->scrollPosition(), 0);
    EXPECT_EQ(list->unreadMessages(), 0);
}

TEST_F(ChatScrollerBasedTest, OverlayFadesOldBubblesAndBringsThemBackWhenScrolledAway)
{
    // State and height are set before the lines arrive, so that five bubbles are taller than the
    // 120 points.
    list->setCurrentState(ChatScrollerBased::POPUP);
    list->setHeight(120);
    fill(5);
    frame(6); // fade-ins are over
    const QList<ChatItemRenderer*> r = list->renderers();
    ASSERT_EQ(r.size(), 5);
    // Leaves room for the position 40 points from the end that is set further down.
    ASSERT_TRUE(list->dataGroup()->contentHeight() > list->height() + 40);
    // Gives the bubbles the same start, whatever fading took place while they were added, so that
    // the frames below can be counted exactly.
    for (ChatItemRenderer* each : r)
        each->setFadeDelay(ChatRendererPopup::START_FADE_DELAY), each->setOpacity(1);
    frame(4); // the oldest bubble waits its four frames
    EXPECT_EQ(r[0]->opacity(), 1);
    frame(1);
    // The fifth frame takes the first step of 0.15, from 1 to 0.85.
    EXPECT_NEAR(r[0]->opacity(), 0.85, 1e-9);
    EXPECT_EQ(r[1]->opacity(), 1);
    EXPECT_EQ(r[1]->fadeDelay(), 3); // its delay runs down after the oldest began
    frame(12);
    // At 0.15 a frame, 0.85 is used up within six frames, so twelve are more than enough.
    EXPECT_FALSE(r[0]->isVisible());
    EXPECT_LT(r[1]->opacity(), 1);
    frame(20);
    // The three oldest fade out one after another, while the two newest stay fully visible.
    for (int i : {0, 1, 2})
        EXPECT_FALSE(r[i]->isVisible()) << i;
    for (int i : {3, 4}) {
        EXPECT_TRUE(r[i]->isVisible()) << i;
        EXPECT_EQ(r[i]->opacity(), 1) << i;
    }

    // Forty points is beyond the 30 at which the list still counts as being at the end, so the
    // faded bubbles are due to return. The first one does so on the fourth frame.
    list->setScrollPosition(list->newestEnd() - 40);
    frame(3);
    EXPECT_FALSE(r[0]->isVisible());
    frame(1);
    EXPECT_TRUE(r[0]->isVisible());
    EXPECT_GT(r[0]->opacity(), 0);

    // No frame follows this call: the old bubbles must be hidden with their delays used up
    // immediately, not faded out again.
    list->goDown(true, true);
    for (int i : {0, 1, 2}) {
        EXPECT_FALSE(r[i]->isVisible()) << i;
        EXPECT_EQ(r[i]->opacity(), 0) << i;
        EXPECT_EQ(r[i]->fadeDelay(), 0) << i;
    }
    EXPECT_TRUE(r[3]->isVisible());
    EXPECT_TRUE(r[4]->isVisible());
}

TEST_F(ChatScrollerBasedTest, OverlayTapBetweenBubblesTogglesFullScreen)
{
    int toggles = 0;
    // The callback is shared by the class and refers to a local counter; the base destructor
    // replaces it with an empty one.
    ChatScrollerBased::setSwitchFullScreen([&] { ++toggles; });
    list->setCurrentState(ChatScrollerBased::POPUP);
    list->addMsg(line(kAnna, u" hi"_s));
    settle();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ChatItemRenderer* bubble = list->rendererAt(0);
    ASSERT_NE(bubble, nullptr);
    // Converted to scene coordinates, because the mouse events take positions in the window.
    const QPointF onBubble = bubble->mapToScene(QPointF(20, bubble->height() / 2));
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, onBubble.toPoint());
    EXPECT_EQ(toggles, 0);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(150, 190));
    EXPECT_EQ(toggles, 1);
    // Beside the bubble, on its renderer's row, is between the bubbles too.
    const QPointF beside = bubble->mapToScene(QPointF(bubble->width() - 4, bubble->height() / 2));
    // Makes sure that the point four points from the row's right edge lies beyond the bubble's
    // background.
    ASSERT_GT(bubble->width() - 4, static_cast<ChatRenderer*>(bubble)->bgRect()->width());
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, beside.toPoint());
    EXPECT_EQ(toggles, 2);
}

} // namespace
} // namespace lumo::test

namespace lumo::test {
namespace {

// A thousand lines a second for ten seconds: the list and its queue stay bounded whatever the
// user does, and once the flood is over the newest line is shown.
TEST_F(ChatScrollerBasedTest, FloodStaysBoundedAndEndsOnTheNewestLine)
{
    struct Row {
        const char* name;
        QString state;
        bool scrolledAway;
        bool pressed;
        bool hidden;
    };
    const Row rows[] = {
        {"at the newest end", ChatScrollerBased::NORMAL, false, false, false},
        {"reading older lines", ChatScrollerBased::NORMAL, true, false, false},
        {"finger on the list", ChatScrollerBased::NORMAL, false, true, false},
        {"hidden", ChatScrollerBased::NORMAL, false, false, true},
        {"over the video", ChatScrollerBased::POPUP, false, false, false},
    };
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        list->clearAll();
        list->setCurrentState(row.state);
        list->setVisible(!row.hidden);
        // Runs after the state and visibility are set, so these lines already take the path of the
        // row: in the hidden case they go to the queue.
        fill(3);
        if (row.pressed)
            QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(150, 100));
        int sent = 0;
        int most = 0;
        // 600 frames of 17 lines make 10200 lines. Each frame moves the clock by 1 ms in frame()
        // and 15 ms after it, 9.6 seconds in total.
        for (int f = 0; f < 600; ++f) {
            for (int i = 0; i < 17; ++i, ++sent)
                list->addMsg(line(sent % 2 ? kAnna : kBoris, u" flood %1"_s.arg(sent)));
            frame();
            clock.advance(15);
            // Repeated in every frame, so that the list never gets to follow the newest end in
            // this row.
            if (row.scrolledAway)
                list->setScrollPosition(0);
            most = std::max(most, list->count());
            ASSERT_LE(list->queuedCount(), ChatScrollerBased::maxHistoryMsg);
            // Each line in the list must have exactly one renderer, also while old lines are being
            // cut.
            ASSERT_EQ(list->renderers().size(), list->count());
        }
        EXPECT_LE(most, ChatScrollerBased::maxHistoryMsg * 5 + 1);
        if (row.pressed)
            QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(150, 100));
        list->setVisible(true);
        // The feed moves one line a second, so thirty steps outlast a full queue; settling after
        // each lets the scroll end before the next line is due.
        for (int s = 0; s < 30; ++s) {
            clock.advance(ChatScrollerBased::FEED_MS);
            settle();
        }
        EXPECT_EQ(list->queuedCount(), 0);
        // A fed line that meets an animation goes back to the queue's end, so the order
        // may change; the newest line is never lost.
        bool newestShown = false;
        // Looks through the whole list for the last line sent, numbered 10199, because its place
        // is not fixed.
        for (int i = 0; i < list->count(); ++i)
            newestShown = newestShown || textAt(i).endsWith(u"flood %1"_s.arg(sent - 1));
        EXPECT_TRUE(newestShown);
        EXPECT_LE(list->count(), ChatScrollerBased::maxHistoryMsg * 5 + 1);
    }
}

} // namespace
} // namespace lumo::test
