/*
 * Pins down how SwipeMenuDialog stores private dialogs: order by time, merging of live and logged
 * lines, paging through the log, stickers, the fan table and clearing at log-out. Live lines go in
 * through addPrivate. Requests end up in the fixture's req with their callbacks, and nothing is
 * answered until the test calls one, so late, missing and out-of-order replies can be played step
 * by step. Most tests begin with firstPage, which brings the store past its first log reply; the
 * store is static and is read back through dialog, myDialogs and the counters.
 */
#include "DialogsFixture.h"

#include <QSignalSpy>

using namespace dialogs_test;

namespace {

class DialogStore : public DialogsFixture {};

struct OrderRow {
    const char* name;
    std::vector<std::pair<const char*, double>> lines; // text, time; all from Bob
    QStringList order;
};
void PrintTo(const OrderRow& r, std::ostream* os)
{
    *os << r.name;
}

class AddPrivateOrder : public DialogsFixture, public ::testing::WithParamInterface<OrderRow> {};

// Lines are placed by time, and one with an equal time goes after those already there: a at 10, b
// at 10, then c at 5 gives c, a, b. A repeat with the same text and time is dropped, while the
// same text at 11 is a line of its own, so the last row keeps two.
TEST_P(AddPrivateOrder, KeepsEachDialogInTimeOrder)
{
    firstPage({});
    for (const auto& [text, time] : GetParam().lines)
        SwipeMenuDialog::addPrivate(BOB, line(BOB, ME, QString::fromUtf8(text), time));
    EXPECT_EQ(texts(BOB), GetParam().order);
}

INSTANTIATE_TEST_SUITE_P(Table, AddPrivateOrder,
                         ::testing::Values(OrderRow{"AscendingStaysAsItCame",
                                                    {{" a", 10}, {" b", 20}, {" c", 30}},
                                                    {u" a"_s, u" b"_s, u" c"_s}},
                                           OrderRow{"AnOlderLineGoesBeforeTheNewer",
                                                    {{" c", 30}, {" a", 10}, {" b", 20}},
                                                    {u" a"_s, u" b"_s, u" c"_s}},
                                           OrderRow{"EqualTimesKeepArrivalOrder",
                                                    {{" a", 10}, {" b", 10}, {" c", 5}},
                                                    {u" c"_s, u" a"_s, u" b"_s}},
                                           OrderRow{"TheSameLineTwiceIsStoredOnce",
                                                    {{" a", 10}, {" a", 10}, {" a", 11}},
                                                    {u" a"_s, u" a"_s}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A line is kept only if the signed-in user is its sender or addressee, whatever peer is passed
// in; Bob's line to Cat does not even create a dialog. The user "n" gets nothing stored, even for
// a line addressed to him.
TEST_F(DialogStore, StoresOnlyLinesOfTheSignedInUser)
{
    firstPage({});
    SwipeMenuDialog::addPrivate(BOB, line(BOB, CAT, u" not ours"_s, 10));
    SwipeMenuDialog::addPrivate(CAT, line(ME, CAT, u" ours"_s, 11));
    EXPECT_FALSE(SwipeMenuDialog::myDialogs().contains(BOB));
    EXPECT_EQ(texts(CAT), QStringList{u" ours"_s});

    signIn(u"n"_s);
    SwipeMenuDialog::addPrivate(u"n"_s, line(BOB, u"n"_s, u" to nobody"_s, 12));
    EXPECT_FALSE(SwipeMenuDialog::myDialogs().contains(u"n"_s));
}

TEST_F(DialogStore, ALiveLineWithoutTimeTakesTheDeviceTime)
{
    firstPage({});
    // The line carries no time, so it takes the clock's: 1798416000000 ms plus 1500 is stored as
    // 1798416001.5, because timestamps are in seconds.
    clock.advance(1500);
    SwipeMenuDialog::addPrivate(BOB, line(BOB, ME, u" now"_s));
    ASSERT_EQ(SwipeMenuDialog::dialog(BOB).size(), 1u);
    EXPECT_DOUBLE_EQ(SwipeMenuDialog::dialog(BOB)[0]->timestamp(), (WALL_MS + 1500) / 1000.0);
}

// A live line before any log reply is kept, and the log's copy of it is the same line.
TEST_F(DialogStore, LiveLinesBeforeTheFirstPageAreKeptAndMerged)
{
    SwipeMenuDialog::addPrivate(BOB, line(BOB, ME, u" early"_s));
    ASSERT_EQ(texts(BOB), QStringList{u" early"_s});
    const qint64 logTime = WALL_MS / 1000 - 30; // the server's clock is a little behind
    // A log line is the time in seconds, the peer's id, a sign and the text. The sign > marks a
    // line from the peer and < one sent to him.
    firstPage({QString::number(logTime) + BOB + u"> early"_s,
               QString::number(logTime - 100) + BOB + u"> before"_s});
    EXPECT_EQ(texts(BOB), (QStringList{u" before"_s, u" early"_s}));
    // The live copy had the device time 1798416000 and the logged one has 1798415970. They become
    // one line, and the log's time replaces the device's.
    EXPECT_DOUBLE_EQ(SwipeMenuDialog::dialog(BOB).back()->timestamp(), double(logTime));
}

// The second reply repeats a line the store already has and adds an older one. The repeat is
// dropped and the older line goes in front, though it came later.
TEST_F(DialogStore, ALogLineInTwoRepliesIsStoredOnce)
{
    const QString l = u"1766900000"_s + BOB + u"> hi"_s;
    firstPage({l});
    SwipeMenuDialog::loadPrivs();
    req.logs.back().reply(QStringList{l, u"1766899000"_s + BOB + u"< older"_s});
    EXPECT_EQ(texts(BOB), (QStringList{u" older"_s, u" hi"_s}));
}

TEST_F(DialogStore, MalformedLinesOfAPageAreSkippedAndTheRestStored)
{
    // In turn: a time with nothing after it, a time that is not a number, and a space where the
    // sign belongs. Each is skipped alone; the good lines after them are still read.
    firstPage({u"1766900000"_s, u"x766900000"_s + BOB + u"> bad time"_s,
               u"1766900001"_s + BOB + u" no sign"_s, u"1766900002"_s + BOB + u"> kept"_s,
               u"1766900003"_s + CAT + u"< also kept"_s});
    EXPECT_EQ(texts(BOB), QStringList{u" kept"_s});
    EXPECT_EQ(texts(CAT), QStringList{u" also kept"_s});
    const MessageModel& out = *SwipeMenuDialog::dialog(CAT)[0];
    // The sign < makes the signed-in user the sender and the peer the addressee.
    EXPECT_EQ(std::tuple(out.fromId(), out.toId()), std::tuple(ME, CAT));
}

// The counter is the next older page; a missing reply ends the newest request or the log.
TEST_F(DialogStore, PagesAreAskedInTurnUntilTheLogEnds)
{
    // The newest request starts from the last read mark, sent in seconds: 1798416000000 ms plus
    // 5000 becomes 1798416005.
    SwipeMenuDialogsList::addLastReadTimes(BOB); // now + 5000 ms
    SwipeMenuDialog::loadPrivs(true);
    ASSERT_EQ(req.logs.size(), 1u);
    EXPECT_TRUE(req.logs[0].isNew);
    EXPECT_EQ(req.logs[0].name, ME + u"_privs"_s);
    EXPECT_DOUBLE_EQ(req.logs[0].since, (WALL_MS + 5000) / 1000.0);

    // A missing reply differs from an empty list. For the newest request it leaves the log open
    // and the counter at 0, so the next call asks for page 0; a reply with lines then moves the
    // counter to 1.
    req.logs[0].reply(std::nullopt);
    EXPECT_EQ(SwipeMenuDialog::privsPagesLoaded(), 0) << "a missing newest reply starts over";
    SwipeMenuDialog::loadPrivs();
    EXPECT_EQ(req.logs.back().page, 0);
    req.logs.back().reply(QStringList{u"1766900000"_s + BOB + u"> p0"_s});
    EXPECT_EQ(SwipeMenuDialog::privsPagesLoaded(), 1);
    SwipeMenuDialog::loadPrivs();
    EXPECT_EQ(req.logs.back().page, 1);
    req.logs.back().reply(QStringList{});
    EXPECT_TRUE(SwipeMenuDialog::loadedAll()) << "an empty older page ends the log";

    const size_t asked = req.logs.size();
    SwipeMenuDialog::loadPrivs();
    SwipeMenuDialog::loadPrivs(true);
    EXPECT_EQ(req.logs.size(), asked) << "nothing is asked once the log has ended";
}

// For an older page a missing reply counts as the end, unlike for the newest one. The counter
// still moves on: the first page and this one make 2.
TEST_F(DialogStore, ANullOlderPageEndsTheLog)
{
    firstPage();
    SwipeMenuDialog::loadPrivs();
    req.logs.back().reply(std::nullopt);
    EXPECT_TRUE(SwipeMenuDialog::loadedAll());
    EXPECT_EQ(SwipeMenuDialog::privsPagesLoaded(), 2);
}

TEST_F(DialogStore, WithoutMarksTheNewestRequestAsksSinceOneMillisecond)
{
    SwipeMenuDialog::loadPrivs(true);
    ASSERT_EQ(req.logs.size(), 1u);
    EXPECT_DOUBLE_EQ(req.logs[0].since, 0.001);
}

TEST_F(DialogStore, TheNobodyUserAsksForNothing)
{
    signIn(u"n"_s);
    SwipeMenuDialog::loadPrivs(true);
    SwipeMenuDialog::loadPrivs();
    EXPECT_TRUE(req.logs.empty());
}

// Replies asked for before the log-out or by another account are not this store's.
TEST_F(DialogStore, RepliesAfterTheLogOutOrForAnotherUserAreDropped)
{
    // Two separate guards. Here the same user is still signed in, so only clearPrivs can make the
    // pending reply stale.
    SwipeMenuDialog::loadPrivs(true);
    SwipeMenuDialog::clearPrivs();
    req.logs[0].reply(QStringList{u"1766900000"_s + BOB + u"> stale"_s});
    EXPECT_TRUE(SwipeMenuDialog::myDialogs().isEmpty());
    EXPECT_EQ(SwipeMenuDialog::privsPagesLoaded(), 0);

    // Now nothing is cleared between request and reply; the change of account alone has to make
    // the store drop the lines.
    SwipeMenuDialog::loadPrivs(true);
    signIn(CAT);
    req.logs[1].reply(QStringList{u"1766900000"_s + BOB + u"> for a1"_s});
    EXPECT_TRUE(SwipeMenuDialog::myDialogs().isEmpty());
}

TEST_F(DialogStore, ClearPrivsForgetsEverythingOfTheUser)
{
    // Fills each kind of state first, a stored line, a fan entry, a waiting sticker and an ended
    // log, so that the empty checks after clearPrivs mean something.
    firstPage();
    SwipeMenuDialog::setFanTalking(BOB, true);
    SwipeMenuDialog::addPrivate(BOB, line(BOB, ME, u"cats_1"_s, 5));
    SwipeMenuDialog::loadPrivs();
    req.logs.back().reply(std::nullopt);
    ASSERT_EQ(SwipeMenuDialog::bitmapsToLoad(), 1);
    ASSERT_TRUE(SwipeMenuDialog::loadedAll());

    QSignalSpy cleared(SwipeMenuDialog::notifier(), &DialogStoreNotifier::cleared);
    SwipeMenuDialog::clearPrivs();
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_TRUE(SwipeMenuDialog::myDialogs().isEmpty());
    EXPECT_EQ(SwipeMenuDialog::privsPagesLoaded(), 0);
    EXPECT_EQ(SwipeMenuDialog::bitmapsToLoad(), 0);
    EXPECT_FALSE(SwipeMenuDialog::loadedAll());
    EXPECT_TRUE(SwipeMenuDialog::myFansTalkingVIP().isEmpty());
    // The picture that comes after the log-out stores nothing.
    req.stickers[0].second(QImage(4, 4, QImage::Format_ARGB32));
    EXPECT_TRUE(SwipeMenuDialog::myDialogs().isEmpty());
    EXPECT_EQ(SwipeMenuDialog::bitmapsToLoad(), 0);
}

// A sticker waits for its picture, then takes its place by time among lines stored meanwhile.
TEST_F(DialogStore, AStickerLineIsStoredByItsTimeOnceItsPictureIsIn)
{
    firstPage({});
    QSignalSpy stored(SwipeMenuDialog::notifier(), &DialogStoreNotifier::lineStored);
    SwipeMenuDialog::addPrivate(BOB, line(BOB, ME, u"cats_1"_s, 10));
    SwipeMenuDialog::addPrivate(BOB, line(BOB, ME, u"cats_2"_s, 11));
    SwipeMenuDialog::addPrivate(BOB, line(BOB, ME, u" later"_s, 20));
    ASSERT_EQ(req.stickers.size(), 2u);
    EXPECT_EQ(req.stickers[0].first, u"cats_1"_s);
    EXPECT_EQ(SwipeMenuDialog::bitmapsToLoad(), 2);
    // Only the plain text is visible so far; the two sticker lines are counted in bitmapsToLoad
    // and do not appear in the dialog.
    EXPECT_EQ(texts(BOB), QStringList{u" later"_s});

    req.stickers[0].second(QImage(4, 4, QImage::Format_ARGB32));
    EXPECT_EQ(SwipeMenuDialog::bitmapsToLoad(), 1);
    // A failed picture still keeps the line; its row draws the placeholder.
    req.stickers[1].second(QImage());
    EXPECT_EQ(SwipeMenuDialog::bitmapsToLoad(), 0);
    EXPECT_EQ(texts(BOB), (QStringList{u"cats_1"_s, u"cats_2"_s, u" later"_s}));
    // Signals follow the order of storing, not of time: the plain line at 20 first, then the
    // stickers at 10 and 11 as their pictures come in. The third argument is false for the line
    // stored at once and true for those stored after a wait, including the one whose picture
    // failed.
    ASSERT_EQ(stored.count(), 3);
    EXPECT_FALSE(stored[0][2].toBool());
    EXPECT_TRUE(stored[1][2].toBool()) << "a picture that arrived places its line by time";
    EXPECT_TRUE(stored[2][2].toBool());
}

// The fixture knows only the pack "cats", so dogs_1 is plain text. A leading space also makes
// cats_1 plain text; the name has to match from its first character.
TEST_F(DialogStore, ATextThatIsNoKnownStickerIsStoredAtOnce)
{
    firstPage({});
    SwipeMenuDialog::addPrivate(BOB, line(BOB, ME, u"dogs_1"_s, 10));
    SwipeMenuDialog::addPrivate(BOB, line(BOB, ME, u" cats_1"_s, 11));
    EXPECT_TRUE(req.stickers.empty());
    EXPECT_EQ(texts(BOB), (QStringList{u"dogs_1"_s, u" cats_1"_s}));
}

struct FanRow {
    const char* name;
    std::optional<QStringList> friends;             // getFriends' reply; none: null
    // Two levels of absence: an empty outer optional means the request must not be sent, an empty
    // inner one means it is sent and answered with null.
    std::optional<std::optional<QStringList>> fans; // the side API's reply; none: never sent
    // Expected entries of the table; an empty optional means no entry, which is not the same as
    // false.
    std::optional<bool> bob;
    std::optional<bool> cat;
};
void PrintTo(const FanRow& r, std::ostream* os)
{
    *os << r.name;
}

class CheckIfFan : public DialogsFixture, public ::testing::WithParamInterface<FanRow> {};

// The peer's friends are asked first, and his entry is whether that list holds the signed-in user.
// After a null reply the user's own fans are asked instead: everyone listed is marked true, and
// the peer gets false if he is not among them. If that fails too, nothing is written, so the
// answer stays unknown.
TEST_P(CheckIfFan, FillsTheVipOnlyTable)
{
    const FanRow& row = GetParam();
    SwipeMenuDialog::checkIfFan(BOB);
    ASSERT_EQ(req.friends.size(), 1u);
    EXPECT_EQ(req.friends[0].first, BOB);
    req.friends[0].second(row.friends);
    ASSERT_EQ(req.fans.size(), row.fans ? 1u : 0u) << "the side API only after a null reply";
    if (row.fans) {
        EXPECT_EQ(req.fans[0].first, ME);
        req.fans[0].second(*row.fans);
    }
    EXPECT_EQ(SwipeMenuDialog::fanTalking(BOB), row.bob);
    EXPECT_EQ(SwipeMenuDialog::fanTalking(CAT), row.cat);
}

// The last row needs std::in_place to build a present outer optional around an empty inner one; a
// bare std::nullopt would mean that the side API is never asked.
INSTANTIATE_TEST_SUITE_P(
    Table, CheckIfFan,
    ::testing::Values(
        FanRow{"FriendsHoldingMeMayTalk", QStringList{CAT, ME}, std::nullopt, true, std::nullopt},
        FanRow{"FriendsWithoutMeMayNot", QStringList{CAT}, std::nullopt, false, std::nullopt},
        FanRow{"NullFriendsAskTheFansAndMarkThemAll", std::nullopt,
               std::optional<QStringList>(QStringList{BOB, CAT}), true, true},
        FanRow{"NullFriendsAndAFanListWithoutThePeer", std::nullopt,
               std::optional<QStringList>(QStringList{CAT}), false, true},
        FanRow{"AFailedSideRequestLeavesNoEntry", std::nullopt,
               std::optional<std::optional<QStringList>>(std::in_place, std::nullopt), std::nullopt,
               std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogStore, CheckIfFanWithAnEntrySendsNothing)
{
    // An entry of false is still an answer, so checkIfFan has nothing left to ask.
    SwipeMenuDialog::setFanTalking(BOB, false);
    SwipeMenuDialog::checkIfFan(BOB);
    EXPECT_TRUE(req.friends.empty());
    // An answer that comes after the log-out is not written.
    SwipeMenuDialog::checkIfFan(CAT);
    SwipeMenuDialog::clearPrivs();
    // Index 0 is Cat's request because Bob's was never sent; at() throws if that does not hold.
    req.friends.at(0).second(QStringList{ME});
    EXPECT_FALSE(SwipeMenuDialog::fanTalking(CAT).has_value());
}

} // namespace
