// The own broadcast's summary: the counters' rules and the sheet's rows and share text in each
// interface language, over the stand-in's string bundles.
#include "OverlayFixture.h"
#include "module/core/ModuleState.h"
#include "module/lang/LumoPreloader.h"
#include "module/lang/StringStore.h"
#include "module/screens/call/SwipeBroadcastEnd.h"
#include "module/screens/cards/PopUpCardInfo.h"
#include "module/screens/interim/Placeholders.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// Checks the figures kept for the user's own broadcast and the sheet that presents them. Likes,
// shares, viewers and times sit in static state of SwipeBroadcastEnd, so the tests that count call
// reset first, feed the counters, and then end the broadcast with broadcastReward, which returns
// the sheet or null. The fixture clears module state around a test and loads the English strings.
// A test that needs another language or a changed string loads its own bundle over that.
void useBundle(const QString& lang, const QJsonObject& extra = {})
{
    auto& store = StringStore::instance();
    // The store is emptied first, so strings of a language loaded earlier, such as the English
    // from SetUp, cannot answer for this one.
    store.reset();
    QFile file(QStringLiteral(ZB_LOCALE_DIR "/%1.json").arg(lang));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QJsonObject bundle = QJsonDocument::fromJson(file.readAll()).object();
    // The extras go in after the file's strings, and inserting an existing key replaces its value,
    // so a test can override a single text such as card_5.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        bundle.insert(it.key(), it.value());
    store.addBundle(lang, StringStore::BASE, bundle);
    store.setLocaleChain({lang});
    LumoPreloader::setDFLT_LANG(lang);
}

class Summary : public OverlayFixture {
protected:
    void SetUp() override
    {
        // Module state is cleared before the base fixture builds on it, and TearDown clears it
        // again after the base has been taken down.
        resetModuleState();
        OverlayFixture::SetUp();
        useBundle(u"en"_s);
    }
    void TearDown() override
    {
        OverlayFixture::TearDown();
        StringStore::instance().reset();
        resetModuleState();
    }
};

// Likes, shares, viewers and the start are given values first, so a reset that missed one of them
// would fail here. The card type goes from 0 to -1, the mark for no card, because 0 is what it
// holds before a reset.
TEST_F(Summary, ResetClearsEveryCounterAndMarksNoCard)
{
    SwipeBroadcastEnd::addLike();
    SwipeBroadcastEnd::addShare();
    SwipeBroadcastEnd::updateMyViewers(QStringList{u"v1"_s});
    SwipeBroadcastEnd::setStartTime(500);
    EXPECT_EQ(SwipeBroadcastEnd::cardType(), 0) << "before any reset";
    SwipeBroadcastEnd::reset();
    EXPECT_EQ(SwipeBroadcastEnd::likesCount(), 0);
    EXPECT_EQ(SwipeBroadcastEnd::sharesCount(), 0);
    EXPECT_TRUE(SwipeBroadcastEnd::viewers().isEmpty());
    EXPECT_EQ(SwipeBroadcastEnd::startTime(), 0);
    EXPECT_EQ(SwipeBroadcastEnd::endTime(), 0);
    EXPECT_EQ(SwipeBroadcastEnd::cardType(), -1);
}

// Times are in milliseconds and the expected minutes are rounded down.
struct MinutesCase {
    const char* name;
    qint64 start, end;
    int minutes;
};
void PrintTo(const MinutesCase& c, std::ostream* os)
{
    *os << c.name;
}
class SummaryMinutes : public Summary, public ::testing::WithParamInterface<MinutesCase> {};

TEST_P(SummaryMinutes, WholeMinutesFromStartToReward)
{
    const MinutesCase& c = GetParam();
    SwipeBroadcastEnd::reset();
    // A start of 0 means that setStartTime is not called, so the start keeps the 0 that reset gave
    // it.
    if (c.start)
        SwipeBroadcastEnd::setStartTime(c.start);
    SwipeBroadcastEnd::broadcastReward(3, c.end);
    EXPECT_EQ(SwipeBroadcastEnd::getMinutes(), c.minutes);
}
// 60999 - 1000 is 59999 ms, still 0 minutes, while 61000 - 1000 is exactly 60000 ms and gives 1.
// Without a start, 185000 ms holds 3 whole minutes and 5 seconds over.
INSTANTIATE_TEST_SUITE_P(
    Cases, SummaryMinutes,
    ::testing::Values(MinutesCase{"OneMillisecondShortOfAMinute", 1000, 60999, 0},
                      MinutesCase{"ExactlyAMinute", 1000, 61000, 1},
                      MinutesCase{"NoStartSeenCountsFromTheAppsStart", 0, 185000, 3}));

TEST_F(Summary, ViewersCountTheBroadcasterAndEachIdOnce)
{
    SwipeBroadcastEnd::reset();
    EXPECT_EQ(SwipeBroadcastEnd::getViewersCount(SwipeBroadcastEnd::viewers()), 1);
    // An update without a list must be accepted and add nobody.
    SwipeBroadcastEnd::updateMyViewers(std::nullopt);
    SwipeBroadcastEnd::updateMyViewers(QStringList{u"v1"_s, u"v2"_s});
    SwipeBroadcastEnd::updateMyViewers(QStringList{u"v2"_s, u"v3"_s});
    // The two lists share v2, so they give three ids, and the broadcaster makes four.
    EXPECT_EQ(SwipeBroadcastEnd::getViewersCount(SwipeBroadcastEnd::viewers()), 4);
}

// Card -1 stands for no reward: the call returns null, and the end time and card type stay as
// reset left them.
TEST_F(Summary, ARewardOfNoCardShowsNothingAndChangesNothing)
{
    SwipeBroadcastEnd::reset();
    SwipeBroadcastEnd::setStartTime(1000);
    EXPECT_EQ(SwipeBroadcastEnd::broadcastReward(-1, 90000), nullptr);
    EXPECT_TRUE(stack().isEmpty());
    EXPECT_EQ(SwipeBroadcastEnd::endTime(), 0);
    EXPECT_EQ(SwipeBroadcastEnd::cardType(), -1);
}

TEST_F(Summary, ARewardShowsTheSheetWithItsFiguresAndCounterOutliveIt)
{
    SwipeBroadcastEnd::reset();
    SwipeBroadcastEnd::setStartTime(1000);
    SwipeBroadcastEnd::addLike();
    SwipeBroadcastEnd::addLike();
    SwipeBroadcastEnd::addShare();
    SwipeBroadcastEnd::updateMyViewers(QStringList{u"v1"_s});
    // The extra 10 ms must vanish in the rounding, leaving 5 minutes.
    SwipeBroadcastEnd* sheet = SwipeBroadcastEnd::broadcastReward(1, 1000 + 5 * 60000 + 10);
    ASSERT_NE(sheet, nullptr);
    // Two frames more than the slide animation has, so the sheet is past its entrance when it is
    // checked.
    frames(SlideAnimation::kFrames + 2);
    EXPECT_TRUE(stack().contains(static_cast<IPopUp*>(sheet)));
    EXPECT_EQ(sheet->minutesNow(), 5);
    // One viewer id plus the broadcaster.
    EXPECT_EQ(sheet->viewersNow(), 2);
    EXPECT_EQ(sheet->likesNow(), 2);
    EXPECT_EQ(sheet->sharesNow(), 1);
    EXPECT_EQ(SwipeBroadcastEnd::cardType(), 1);
    // The card's name must be the text of a link, and the placeholder it replaces must be gone
    // from the line.
    EXPECT_TRUE(sheet->rewardLine().contains(u">Attack</a>"_s))
        << sheet->rewardLine().toStdString();
    EXPECT_FALSE(sheet->rewardLine().contains(u"%cardname%"_s));

    sheet->cardClicked();
    auto* info = dynamic_cast<PopUpCardInfo*>(PopUper::currentScreen());
    ASSERT_NE(info, nullptr);
    PopUper::closeAll();
    frames(SlideAnimation::kFrames + 2);
    // The counters are static and do not belong to the sheet, so closing the popups leaves them
    // alone. The raw viewer list holds just v1, without the broadcaster that the sheet's figure
    // adds.
    EXPECT_EQ(SwipeBroadcastEnd::likesCount(), 2);
    EXPECT_EQ(SwipeBroadcastEnd::viewers().size(), 1);
}

// Card 987 has no name in the bundle, so the string key itself becomes the link's text and the
// reward is still shown.
TEST_F(Summary, AnUnknownCardStillShowsItsKey)
{
    SwipeBroadcastEnd::reset();
    SwipeBroadcastEnd* sheet = SwipeBroadcastEnd::broadcastReward(987, 60000);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->rewardLine().contains(u">card_987</a>"_s));
}

// The line is markup, so a name with tags in it must come out as visible characters and not as
// formatting.
TEST_F(Summary, CardNamesFromTheBundleAreEscapedInTheLine)
{
    useBundle(u"en"_s, QJsonObject{{u"card_5"_s, u"<b>Bold</b>"_s}});
    SwipeBroadcastEnd::reset();
    SwipeBroadcastEnd* sheet = SwipeBroadcastEnd::broadcastReward(5, 60000);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->rewardLine().contains(u"&lt;b&gt;Bold&lt;/b&gt;"_s));
}

struct TextCase {
    const char* name;
    const char* lang;
    int n;
    QString viewers;
    QString likes;
};
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}
class SummaryTexts : public Summary, public ::testing::WithParamInterface<TextCase> {};

TEST_P(SummaryTexts, ViewersAndLikesInTheInterfaceLanguage)
{
    const TextCase& c = GetParam();
    useBundle(QLatin1String(c.lang));
    EXPECT_EQ(SwipeBroadcastEnd::viewersText(c.n), c.viewers);
    EXPECT_EQ(SwipeBroadcastEnd::likesText(c.n), c.likes);
}
// Russian picks the form by the last digits: 1, 21 and 101 end in 1 and take the singular, while
// 11 and 111 end in 11 and take the plural like 12 and 25. The viewers' word is in the genitive,
// so even 1 gives "зрителя".
INSTANTIATE_TEST_SUITE_P(
    Cases, SummaryTexts,
    ::testing::Values(TextCase{"EnglishOne", "en", 1, u"1 viewer"_s, u"1 like"_s},
                      TextCase{"EnglishNone", "en", 0, u"0 viewers"_s, u"0 likes"_s},
                      TextCase{"Russian1", "ru", 1, u"1 зрителя"_s, u"1 лайк"_s},
                      TextCase{"Russian21", "ru", 21, u"21 зрителя"_s, u"21 лайк"_s},
                      TextCase{"Russian101", "ru", 101, u"101 зрителя"_s, u"101 лайк"_s},
                      TextCase{"Russian11", "ru", 11, u"11 зрителей"_s, u"11 лайков"_s},
                      TextCase{"Russian12", "ru", 12, u"12 зрителей"_s, u"12 лайков"_s},
                      TextCase{"Russian25", "ru", 25, u"25 зрителей"_s, u"25 лайков"_s},
                      TextCase{"Russian111", "ru", 111, u"111 зрителей"_s, u"111 лайков"_s}));

TEST_F(Summary, ShareTakesTheFiguresIntoItsDescription)
{
    SwipeBroadcastEnd::reset();
    SwipeBroadcastEnd::addLike();
    SwipeBroadcastEnd::updateMyViewers(QStringList{u"v1"_s, u"v2"_s});
    SwipeBroadcastEnd* sheet = SwipeBroadcastEnd::broadcastReward(1, 60000);
    ASSERT_NE(sheet, nullptr);
    frames(SlideAnimation::kFrames + 2);
    sheet->shareClicked();
    frames(SlideAnimation::kFrames + 2);
    SwipeShare* share = nullptr;
    // The whole stack is searched, so the test does not depend on where the share popup stands in
    // it.
    for (IPopUp* p : stack())
        if (auto* s = dynamic_cast<SwipeShare*>(p))
            share = s;
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->titleText, u"My broadcast"_s);
    // One like was added, and the two viewer ids plus the broadcaster make 3.
    EXPECT_EQ(share->descrText, u"My broadcast got 1 like from 3 viewers!"_s);
}

} // namespace
