/*
 * Checks how loosely typed gift-set data becomes typed records, and what the shop then computes
 * from them. JSON text goes through json or record into the fromServer and fromResource readers,
 * whose results feed the gifts functions for order, bonus, price and button placement. Bad input
 * is expected to cost only the field or entry it sits in: the reader falls back to zero, an empty
 * list or no value, and the rest of the record survives. Most cases are tables of named rows, so a
 * new case is usually one more row. The picture test also depends on global Settings and resets
 * them around itself.
 */
#include "module/economy/gifts/GiftSets.h"

#include "module/core/ModuleState.h"
#include "module/core/Settings.h"
#include "module/economy/gifts/SwipeGiftPurchase.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace lumo;
using namespace Qt::StringLiterals;

namespace {

// Text that does not parse gives a null document and so ends up as an empty object, not as an
// error. A typo in a test's JSON therefore shows up as missing fields.
QJsonValue json(const char* text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text));
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

// Only an object at the top level gives entries; an array or broken text yields an empty map.
QVariantMap record(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object().toVariantMap();
}

// Costs used by the sums and prices below. "bad" is in the catalogue but its cost is text, which
// is a different case from an id that is absent altogether.
const QVariantMap kCatalogue{{u"A"_s, QVariantMap{{u"cost"_s, 100}}},
                             {u"B"_s, QVariantMap{{u"cost"_s, 250}}},
                             {u"bad"_s, QVariantMap{{u"cost"_s, u"lots"_s}}}};

} // namespace

struct ColourRow {
    const char* name;
    QVariant value;
    // No value means the input is not a colour, which parseColour keeps apart from a real 0.
    std::optional<qint64> parsed;
};

class Colours : public ::testing::TestWithParam<ColourRow> {};

TEST_P(Colours, ParseAsDecimalOrHexAfter0x)
{
    const ColourRow& row = GetParam();
    EXPECT_EQ(parseColour(row.value), row.parsed);
    // colourOrZero must agree with parseColour on each row and differ only in turning "no colour"
    // into 0.
    EXPECT_EQ(colourOrZero(row.value), row.parsed.value_or(0));
}

// Decimal 16711680 equals 0xFF0000, so both notations meet in one number. 0x1FFFFFFFF needs 33
// bits and is refused, not cut down, and 1.5 is refused, not rounded. The last argument turns the
// row's name into part of the test name, so names must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Rows, Colours,
                         ::testing::Values(ColourRow{"Decimal", u"16711680"_s, 0xFF0000},
                                           ColourRow{"Hex", u"0xFF00FF"_s, 0xFF00FF},
                                           ColourRow{"HexUpperPrefix", u"0X10"_s, 16},
                                           ColourRow{"Number", 255, 255},
                                           ColourRow{"CssHashIsNotOne", u"#FF0000"_s, std::nullopt},
                                           ColourRow{"Word", u"red"_s, std::nullopt},
                                           ColourRow{"Negative", u"-5"_s, std::nullopt},
                                           ColourRow{"TooLarge", u"0x1FFFFFFFF"_s, std::nullopt},
                                           ColourRow{"Fraction", 1.5, std::nullopt},
                                           ColourRow{"Empty", u""_s, std::nullopt},
                                           ColourRow{"Missing", QVariant(), std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SetRow {
    const char* name;
    const char* server;
    bool enabled;
    double priority;
    // In milliseconds, whereas the server text in the same row gives seconds: 1600000000 there is
    // expected as 1'600'000'000'000 here.
    std::optional<qint64> endDate;
};

class SetParsing : public ::testing::TestWithParam<SetRow> {};

TEST_P(SetParsing, EnabledPriorityAndEnd)
{
    const SetRow& row = GetParam();
    // A fixed moment between the two end dates in the rows, handed to enabledAt so the result does
    // not depend on the day the test runs.
    constexpr qint64 now = 1'700'000'000'000;
    const SetData set = SetData::fromServer(u"s1"_s, record(row.server));
    EXPECT_EQ(set.setId, u"s1"_s);
    EXPECT_EQ(set.enabledAt(now), row.enabled);
    EXPECT_DOUBLE_EQ(set.priority, row.priority);
    EXPECT_EQ(set.endDate, row.endDate);
}

// Priority may come as text, and "high" falls back to 0 without disabling the set. The number 1
// counts as enabled, while a missing flag counts as disabled. An endDate of 0 means no end; read
// as a time, it would lie in the past and switch the set off.
INSTANTIATE_TEST_SUITE_P(
    Rows, SetParsing,
    ::testing::Values(
        SetRow{"PriorityAsText", R"({"enabled": true, "priority": "7"})", true, 7, std::nullopt},
        SetRow{"NoPriority", R"({"enabled": true})", true, 0, std::nullopt},
        SetRow{"PriorityNotANumber", R"({"enabled": 1, "priority": "high"})", true, 0,
               std::nullopt},
        SetRow{"NotEnabled", R"({"enabled": false, "priority": 3})", false, 3, std::nullopt},
        SetRow{"EnabledAbsent", R"({"priority": 3})", false, 3, std::nullopt},
        SetRow{"EndedInThePast", R"({"enabled": true, "endDate": 1600000000})", false, 0,
               1'600'000'000'000},
        SetRow{"EndsLater", R"({"enabled": true, "endDate": 1800000000})", true, 0,
               1'800'000'000'000},
        SetRow{"EndZeroNeverEnds", R"({"enabled": true, "endDate": 0})", true, 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Sets, GiftsBonusAndPriceSurviveBadInput)
{
    // Each field is spoiled in its own way. A price of -5 becomes 0; of the four gifts, "1" and 2
    // are kept as text while the object and 2.5 are dropped; buffs that are no list read as empty
    // without harming the cards beside them.
    const SetData set = SetData::fromServer(
        u"s"_s, record(R"({"enabled": true, "fullPrice": -5, "gifts": ["1", 2, {"x": 1}, 2.5],
                           "bonus": {"buffs": "nope", "cards": [14]}})"));
    EXPECT_DOUBLE_EQ(set.fullPrice, 0);
    EXPECT_EQ(set.gifts, (QStringList{u"1"_s, u"2"_s}));
    EXPECT_TRUE(set.bonusBuffs().isEmpty());
    EXPECT_EQ(set.bonusCards(), QStringList{u"14"_s});
    const SetData none = SetData::fromServer(u"n"_s, record(R"({"enabled": true})"));
    EXPECT_TRUE(none.gifts.isEmpty());
    EXPECT_FALSE(gifts::bonusCard(none));
}

TEST(Sets, ShopOrdersByPriorityHighestFirst)
{
    QList<SetData> sets;
    // Only the first element spells out std::pair, which fixes the type for the other two.
    // Priorities 5, 10 and 0 must come out as b, a, c.
    for (const auto& [id, priority] : {std::pair{"a", 5.0}, {"b", 10.0}, {"c", 0.0}}) {
        SetData s;
        s.setId = QString::fromLatin1(id);
        s.priority = priority;
        sets.append(s);
    }
    QStringList order;
    for (const SetData& s : gifts::byPriority(sets))
        order << s.setId;
    EXPECT_EQ(order, (QStringList{u"b"_s, u"a"_s, u"c"_s}));
}

struct BonusRow {
    const char* name;
    // A null pointer leaves the bonus key out of the record, which is not the same input as an
    // empty bonus object.
    const char* bonus;
    std::optional<int> card;
};

class Bonus : public ::testing::TestWithParam<BonusRow> {};

TEST_P(Bonus, ActsOnlyWithExactlyOneList)
{
    QVariantMap server = record(R"({"enabled": true})");
    if (GetParam().bonus)
        server.insert(u"bonus"_s, record(GetParam().bonus));
    EXPECT_EQ(gifts::bonusCard(SetData::fromServer(u"s"_s, server)), GetParam().card);
}

// A bonus counts only if exactly one of the two lists is filled, and then its first entry is used:
// [14, 45] gives 14. With both lists present there is no bonus, not a choice between them.
INSTANTIATE_TEST_SUITE_P(Rows, Bonus,
                         ::testing::Values(BonusRow{"VipBuff", R"({"buffs": [18]})", 18},
                                           BonusRow{"FirstCard", R"({"cards": [14, 45]})", 14},
                                           BonusRow{"Both", R"({"buffs": [18], "cards": [14]})",
                                                    std::nullopt},
                                           BonusRow{"Neither", R"({})", std::nullopt},
                                           BonusRow{"NoBonus", nullptr, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SetResources, TopStyleTakesTypedValuesOnly)
{
    // Colours may be written as text but positions must be numbers, so "255" is read for timerText
    // while "40" leaves timerY at 0. A colour that cannot be read gives 0 in nickColor but no
    // value in timerFill, so code drawing the timer has to check for a value first.
    const SetTopStyle s = SetTopStyle::fromResource(json(
        R"({"backColor": "0x102030", "nickColor": "bogus", "timerX": 12, "timerY": "40",
            "timerSetX": 5.5, "timerFill": "", "timerStroke": "0xFFFFFF", "timerText": "255"})"));
    EXPECT_EQ(s.backColor, 0x102030);
    EXPECT_EQ(s.nickColor, 0); // unparsable gives 0
    EXPECT_DOUBLE_EQ(s.timerX, 12);
    EXPECT_DOUBLE_EQ(s.timerY, 0); // a position in text is not one
    EXPECT_DOUBLE_EQ(s.timerSetX, 5.5);
    EXPECT_FALSE(s.timerFill); // empty: no fill
    EXPECT_EQ(s.timerStroke, 0xFFFFFF);
    EXPECT_EQ(s.timerText, 255);
    const SetTopStyle missing = SetTopStyle::fromResource(QJsonValue());
    EXPECT_EQ(missing.backColor, 0);
    EXPECT_FALSE(missing.timerText);
}

TEST(SetResources, ButtonsKeepOnlyWhitelistedTypedStyles)
{
    // Two of the four entries survive: the second names neither gift nor price, and the third is
    // not an object. From the first, only the corner radius and the background colour reach
    // styles; "blue" is not a readable colour, and onClick, toUser and width are left out.
    const QList<SetButtonEntry> list = SetButtonEntry::listFromResource(json(
        R"([{"gift": "A", "x": 10, "y": 50, "cornerRadius": 6, "backgroundColor": "0x00FF00",
             "stroke": "blue", "onClick": "run it", "toUser": "x", "width": 9000},
            {"x": 1, "y": 2},
            "not an entry",
            {"price": "s1", "x": 20, "y": 200, "cornerRadius": "round"}])"));
    // Fatal on purpose, since the lines after it index the list.
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].gift, u"A"_s);
    EXPECT_EQ(list[0].styles,
              (QVariantMap{{u"cornerRadius"_s, 6.0}, {u"backgroundColor"_s, qint64(0x00FF00)}}));
    // An entry with a price and no gift stands for the whole set. Its corner radius "round" is not
    // a number, so the style is dropped but the button stays.
    EXPECT_TRUE(list[1].isWholeSet());
    EXPECT_TRUE(list[1].styles.isEmpty());
    EXPECT_TRUE(SetButtonEntry::listFromResource(json(R"({"gift": "A"})")).isEmpty());
}

TEST(SetButtons, PriceBlocksCarryTheSumOfEverySingleBeforeThem)
{
    // The running sum at the first price block is 100 + 250 = 350, as the gift unknown to the
    // catalogue adds nothing. One more A makes it 450 at the second block, because the sum carries
    // on past the first.
    const QList<SetButtonEntry> entries = SetButtonEntry::listFromResource(
        json(R"([{"gift": "A", "y": 10}, {"gift": "B", "y": 20}, {"gift": "missing", "y": 30},
                 {"price": "s1", "y": 300}, {"gift": "A", "y": 40}, {"price": "s1", "y": 400}])"));
    // Direction moves only the block's px, 120 or 124; the sums, and the py 33 above the entry's
    // own y, must be the same both ways.
    for (const bool rtl : {false, true}) {
        const QList<PlacedButton> placed = gifts::placeButtons(entries, kCatalogue, rtl);
        ASSERT_EQ(placed.size(), 6);
        ASSERT_TRUE(placed[3].priceBlock);
        EXPECT_DOUBLE_EQ(placed[3].priceBlock->sumPrice, 350);
        EXPECT_DOUBLE_EQ(placed[3].priceBlock->py, 300 - 33);
        EXPECT_DOUBLE_EQ(placed[3].priceBlock->px, rtl ? 124 : 120);
        EXPECT_EQ(placed[3].priceBlock->totalPrice, u"s1"_s);
        ASSERT_TRUE(placed[5].priceBlock);
        EXPECT_DOUBLE_EQ(placed[5].priceBlock->sumPrice, 450); // never reset
        EXPECT_FALSE(placed[0].priceBlock);
    }
}

// The whole-set button takes the set's fullPrice with the fraction cut off, 499.9 to 499. A single
// gift takes its catalogue cost and needs no set. Where there is no numeric cost, because the id
// is unknown or its cost is text, the id itself is returned, so a caller must be ready for a
// QVariant holding either a number or text.
TEST(SetButtons, PriceIsTheSetsWholePriceTheGiftsCostOrTheId)
{
    SetData set;
    set.fullPrice = 499.9;
    SetButtonEntry whole;
    whole.price = u"s1"_s;
    SetButtonEntry a;
    a.gift = u"A"_s;
    SetButtonEntry missing;
    missing.gift = u"zz"_s;
    SetButtonEntry bad;
    bad.gift = u"bad"_s;
    EXPECT_EQ(gifts::buttonPrice(whole, kCatalogue, set), QVariant(499.0));
    EXPECT_EQ(gifts::buttonPrice(a, kCatalogue, std::nullopt), QVariant(100.0));
    EXPECT_EQ(gifts::buttonPrice(missing, kCatalogue, std::nullopt), QVariant(u"zz"_s));
    EXPECT_EQ(gifts::buttonPrice(bad, kCatalogue, std::nullopt), QVariant(u"bad"_s));
}

TEST(Pictures, AddressesKeepIdsInsideTheirSegmentAndHeightsFollowTheFactor)
{
    resetModuleState();
    Settings::IMG_URL = u"https://img.test"_s;
    Settings::RESOLUTION = u"m"_s;
    EXPECT_EQ(gifts::bannerUrl(u"301"_s, u"de"_s),
              u"https://img.test/presents/set/de/m/301_set.jpg"_s);
    EXPECT_EQ(gifts::coverUrl(u"301"_s, u"ar"_s),
              u"https://img.test/presents/set/ar/m/301_cover.jpg"_s);
    // The slash in the id is percent-encoded, so "../x" stays one file name and cannot climb out
    // of its folder.
    EXPECT_EQ(gifts::giftPictureUrl(u"../x"_s), u"https://img.test/presents/big/m/..%2Fx.png"_s);
    // Pixel heights are divided by 1 for s, 1.5 for m and 2 for l: 301 gives about 200.67 and
    // 150.5, expected as 201 and 151.
    EXPECT_EQ(gifts::pointHeight(300, u"s"_s), 300);
    EXPECT_EQ(gifts::pointHeight(301, u"m"_s), 201);
    EXPECT_EQ(gifts::pointHeight(301, u"l"_s), 151);
    // The checks above are not fatal, so this reset still runs when one of them fails.
    resetModuleState();
}

struct PaddingRow {
    const char* name;
    bool rtl;
    bool side;
    double form, screen;
    QPointF padding;
};

class CommentPadding : public ::testing::TestWithParam<PaddingRow> {};

TEST_P(CommentPadding, FollowsDirectionAndSideSheet)
{
    const PaddingRow& r = GetParam();
    EXPECT_EQ(SwipeGiftPurchase::commentPaddingFor(r.rtl, r.side, r.form, r.screen), r.padding);
}

// Right to left swaps 16 and 8. In a side sheet it also shifts both by the screen width outside
// the form, 1280 - 400 = 880: 8 - 880 = -872 and 16 + 880 = 896, so their sum stays 24. Left to
// right needs no shift, even in a side sheet.
INSTANTIATE_TEST_SUITE_P(
    Rows, CommentPadding,
    ::testing::Values(
        PaddingRow{"LeftToRight", false, false, 360, 360, {16, 8}},
        PaddingRow{"LeftToRightSide", false, true, 400, 1280, {16, 8}},
        PaddingRow{"RightToLeft", true, false, 360, 360, {8, 16}},
        PaddingRow{"RightToLeftSide", true, true, 400, 1280, {400 + 8 - 1280, 1280 - 400 + 16}}),
    [](const auto& info) { return std::string(info.param.name); });
