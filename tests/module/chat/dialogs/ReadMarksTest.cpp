/*
 * Checks when a dialog counts as unread and how read marks and the unread count are saved for each
 * account. A dialog is unread when its newest line is the peer's and lies past the mark, which is
 * set five seconds ahead of the moment of reading. Changes show in memory at once but reach the
 * user's store after a delay, so the tests move a manual clock to see the write. Logging out
 * writes without waiting.
 */
#include "DialogsFixture.h"
#include "module/channels/MySO.h"

using namespace dialogs_test;

namespace {

class ReadMarks : public DialogsFixture {};

// An empty markAt means the dialog was never read, which is not the same as 0, a mark made at the
// start.
struct UnreadRow {
    const char* name;
    std::optional<qint64> markAt; // wall ms offset from the start when the dialog was read
    qint64 lineAt;                // the newest line's time, ms offset from the start
    bool fromPeer;
    bool unread;
};
void PrintTo(const UnreadRow& r, std::ostream* os)
{
    *os << r.name;
}

class UnreadRule : public DialogsFixture, public ::testing::WithParamInterface<UnreadRow> {};

TEST_P(UnreadRule, NewestLineOfThePeerAfterTheMark)
{
    const UnreadRow& row = GetParam();
    firstPage({});
    if (row.markAt) {
        // A mark takes the current wall time, so the clock moves first. The line's time is
        // computed from WALL_MS and does not depend on the clock, which lets a row put the line
        // before the mark.
        clock.advance(*row.markAt);
        SwipeMenuDialogsList::addLastReadTimes(BOB);
    }
    // Offsets are in milliseconds, line times in seconds. Dividing by 1000.0 keeps the fraction,
    // so 5001 becomes 5.001 s and still falls past the five-second limit.
    const double time = (WALL_MS + row.lineAt) / 1000.0;
    SwipeMenuDialog::addPrivate(BOB, row.fromPeer ? line(BOB, ME, u" x"_s, time)
                                                  : line(ME, BOB, u" x"_s, time));
    EXPECT_EQ(SwipeMenuDialogsList::isUnread(BOB), row.unread);
    EXPECT_EQ(int(Settings::unreadDialogs), row.unread ? 1 : 0);
}

// A mark at 0 is kept as 5000 ms: a line at 4000 is covered and one at 5001 is not. An own line is
// read with or without a mark.
INSTANTIATE_TEST_SUITE_P(
    Table, UnreadRule,
    ::testing::Values(UnreadRow{"NeverReadCountsFromTheFirstLine", std::nullopt, 0, true, true},
                      UnreadRow{"NeverReadOwnLineIsRead", std::nullopt, 0, false, false},
                      UnreadRow{"ReadBeforeTheLine", 0, 60000, true, true},
                      UnreadRow{"ReadAfterTheLine", 60000, 0, true, false},
                      UnreadRow{"WithinFiveSecondsOfTheMarkIsRead", 0, 4000, true, false},
                      UnreadRow{"JustPastTheFiveSecondsIsUnread", 0, 5001, true, true},
                      UnreadRow{"OwnLineAfterTheMarkIsRead", 0, 60000, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadMarks, CountsEveryUnreadDialogAndStoresTheCountOnceASecond)
{
    firstPage({u"1766900000"_s + BOB + u"> b"_s, u"1766900000"_s + CAT + u"> c"_s,
               u"1766900001"_s + CAT + u"< mine"_s});
    EXPECT_EQ(int(Settings::unreadDialogs), 1) << "Cat's newest line is the user's own";
    const QString store = SwipeMenuDialogsList::UNREAD_STORE + ME;
    // The clock has not moved since the first count, so nothing is written yet; the later write
    // holds the latest value, 2, not the 1 from before.
    EXPECT_FALSE(MySO::getLSO(store, SwipeMenuDialogsList::UNREAD_KEY).isValid());
    SwipeMenuDialog::addPrivate(CAT, line(CAT, ME, u" again"_s, 1766900002));
    EXPECT_EQ(int(Settings::unreadDialogs), 2);
    clock.advance(SwipeMenuDialogsList::SAVE_DELAY_MS);
    EXPECT_EQ(MySO::getLSO(store, SwipeMenuDialogsList::UNREAD_KEY).toInt(), 2);

    SwipeMenuDialogsList::addLastReadTimes(BOB);
    // The global count is checked after an explicit recount that takes the new mark in.
    SwipeMenuDialogsList::calcUnreadMessages();
    EXPECT_EQ(int(Settings::unreadDialogs), 1);
}

TEST_F(ReadMarks, ALineOfAPeerTheUserSeesCountsAsRead)
{
    firstPage({});
    // The peer is listed as seen before the line arrives, because the line is judged when it is
    // added.
    req.shownPeers << BOB;
    SwipeMenuDialog::addPrivate(BOB, line(BOB, ME, u" seen"_s));
    SwipeMenuDialog::addPrivate(CAT, line(CAT, ME, u" unseen"_s));
    EXPECT_FALSE(SwipeMenuDialogsList::isUnread(BOB));
    EXPECT_TRUE(SwipeMenuDialogsList::isUnread(CAT));
}

TEST_F(ReadMarks, MarksAreWrittenOnceASecondToTheOwnersStore)
{
    // With no marks at all the highest mark is 1, not 0.
    EXPECT_DOUBLE_EQ(SwipeMenuDialogsList::getMaxLastReadTime(), 1);
    SwipeMenuDialogsList::addLastReadTimes(BOB);
    clock.advance(400);
    SwipeMenuDialogsList::addLastReadTimes(CAT);
    const QString store = SwipeMenuDialogsList::MARKS_STORE + ME;
    // The first mark starts the one-second wait and the second does not restart it: 400 + 599 =
    // 999 ms is still too early, and one more millisecond triggers the write. That single write
    // holds both marks.
    clock.advance(599);
    EXPECT_FALSE(MySO::getLSO(store, SwipeMenuDialogsList::MARKS_KEY).isValid());
    clock.advance(1);
    const QVariantMap written = MySO::getLSO(store, SwipeMenuDialogsList::MARKS_KEY).toMap();
    // The owner's id is stored in the same map as the marks, under the key "me".
    EXPECT_EQ(written.value(u"me"_s).toString(), ME);
    EXPECT_DOUBLE_EQ(written.value(BOB).toDouble(), double(WALL_MS + 5000));
    EXPECT_DOUBLE_EQ(written.value(CAT).toDouble(), double(WALL_MS + 400 + 5000));
    EXPECT_DOUBLE_EQ(SwipeMenuDialogsList::getMaxLastReadTime(), double(WALL_MS + 5400));
}

// Another account on the device reads its own marks; the first user's stay as they were.
TEST_F(ReadMarks, EachAccountKeepsItsOwnMarksAndCount)
{
    SwipeMenuDialogsList::addLastReadTimes(BOB);
    signIn(CAT); // before the write: it still goes to the first user's store
    EXPECT_DOUBLE_EQ(SwipeMenuDialogsList::getLastReadTimes(BOB), 0);
    clock.advance(SwipeMenuDialogsList::SAVE_DELAY_MS);
    EXPECT_TRUE(
        MySO::getLSO(SwipeMenuDialogsList::MARKS_STORE + ME, SwipeMenuDialogsList::MARKS_KEY)
            .toMap()
            .contains(BOB));
    EXPECT_FALSE(
        MySO::getLSO(SwipeMenuDialogsList::MARKS_STORE + CAT, SwipeMenuDialogsList::MARKS_KEY)
            .isValid());
    // Signing in again reads the first user's marks back from the store, so Bob's mark must have
    // been written while Cat was signed in.
    signIn(ME);
    EXPECT_DOUBLE_EQ(SwipeMenuDialogsList::getLastReadTimes(BOB), double(WALL_MS + 5000));
}

// The log-out writes what is pending for its user at once, then forgets the marks.
TEST_F(ReadMarks, TheLogOutFlushesPendingWrites)
{
    firstPage();
    // Marking Cat makes a pending write of the marks while leaving the unread dialog of the first
    // page as it is, so a count of 1 is pending too.
    SwipeMenuDialogsList::addLastReadTimes(CAT);
    ASSERT_EQ(int(Settings::unreadDialogs), 1);
    SwipeMenuDialogsList::flushAndForget();
    // Puts the count back to its default after the flush. Were that change still tied to the old
    // user's store, the wait of two delays below would overwrite the saved 1.
    Settings::unreadDialogs.restore();
    EXPECT_TRUE(
        MySO::getLSO(SwipeMenuDialogsList::MARKS_STORE + ME, SwipeMenuDialogsList::MARKS_KEY)
            .toMap()
            .contains(CAT));
    EXPECT_EQ(
        MySO::getLSO(SwipeMenuDialogsList::UNREAD_STORE + ME, SwipeMenuDialogsList::UNREAD_KEY)
            .toInt(),
        1);
    clock.advance(SwipeMenuDialogsList::SAVE_DELAY_MS * 2);
    EXPECT_EQ(
        MySO::getLSO(SwipeMenuDialogsList::UNREAD_STORE + ME, SwipeMenuDialogsList::UNREAD_KEY)
            .toInt(),
        1)
        << "no late write of the cleared count";
}

TEST_F(ReadMarks, BrokenStoredMarksStartAnEmptyMap)
{
    // A text, a negative number and the owner's id are not usable times, so no mark comes out of
    // this map and the highest stays 1. Cat's store then holds something that is not a map at all,
    // and is written before the sign-in that reads it.
    MySO::putLSO(SwipeMenuDialogsList::MARKS_STORE + ME, SwipeMenuDialogsList::MARKS_KEY,
                 QVariantMap{{BOB, u"soon"_s}, {CAT, -5}, {u"me"_s, ME}});
    EXPECT_DOUBLE_EQ(SwipeMenuDialogsList::getLastReadTimes(BOB), 0);
    EXPECT_DOUBLE_EQ(SwipeMenuDialogsList::getMaxLastReadTime(), 1);
    MySO::putLSO(SwipeMenuDialogsList::MARKS_STORE + CAT, SwipeMenuDialogsList::MARKS_KEY,
                 u"not a map"_s);
    signIn(CAT);
    EXPECT_DOUBLE_EQ(SwipeMenuDialogsList::getMaxLastReadTime(), 1);
}

} // namespace
