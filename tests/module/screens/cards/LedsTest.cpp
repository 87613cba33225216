// The buff LEDs: where the grid puts them, which buffs a row shows and in what order, and the
// countdown that takes an LED away when its buff ends.
#include "CardsFixture.h"
#include "module/economy/shop/PopupBuyVIP.h"
#include "module/economy/shop/PopupShortStore.h"
#include "module/screens/cards/BuffLed.h"
#include "module/screens/cards/BuffsGroup.h"
#include "module/screens/cards/CardLedsLayout.h"
#include "module/screens/cards/PopUpCardInfo.h"
#include "module/ui/PopUp.h"

#include <QCoreApplication>

// The shops that PopUper opens are the economy's.
[[maybe_unused]] static const bool kShops = (lumo::PopupShortStore::installMakers(), true);

using namespace Qt::StringLiterals;

namespace {

// ---- the grid ----

struct GridCase {
    const char* name;
    double width;
    int count;
    // Anything other than JUSTIFY is tried here only as "left", and its rows still come out
    // centred.
    QString columnAlign;
    int paddingTop, paddingBottom;
    // Expected cells in child order, each as x, y, width and height.
    QList<CardLedsLayout::Cell> cells;
    // Expected total: the rows of 60 plus both paddings.
    int height;
};
// Found by gtest through argument-dependent lookup, so a failure prints the name of the case and
// not its bytes.
void PrintTo(const GridCase& c, std::ostream* os)
{
    *os << c.name;
}
class Grid : public ::testing::TestWithParam<GridCase> {};

// Checks the arithmetic alone: measure() takes a width and a count, so no items are needed.
TEST_P(Grid, PlacesCentredRowsOfFixedCells)
{
    const GridCase& c = GetParam();
    CardLedsLayout layout;
    layout.setColumnAlign(c.columnAlign);
    layout.setPaddingTop(c.paddingTop);
    layout.setPaddingBottom(c.paddingBottom);
    const CardLedsLayout::Pass pass = layout.measure(c.width, c.count);
    EXPECT_EQ(pass.cells, c.cells);
    EXPECT_EQ(pass.height, c.height);
}

const QString kLeft = u"left"_s;
// Cells are 50 by 60. At 120 wide two columns take 100 and the spare 20 is halved, so x starts at
// 10; a lone cell in the last row starts at (120 - 50) / 2 = 35. At 40 wide one column remains and
// overhangs both sides, (40 - 50) / 2 = -5. At 256 five columns leave 6, so x starts at 3. JUSTIFY
// shares the width out instead, 120 / 2 = 60 each. With paddings the height is 7 + 60 + 5 = 72.
INSTANTIATE_TEST_SUITE_P(
    Cases, Grid,
    ::testing::Values(
        GridCase{"TwoColumnsShortLastRowCentred",
                 120,
                 3,
                 kLeft,
                 0,
                 0,
                 {{10, 0, 50, 60}, {60, 0, 50, 60}, {35, 60, 50, 60}},
                 120},
        GridCase{"NarrowWidthStillOneColumn",
                 40,
                 2,
                 kLeft,
                 0,
                 0,
                 {{-5, 0, 50, 60}, {-5, 60, 50, 60}},
                 120},
        GridCase{
            "FiveColumns",
            256,
            5,
            kLeft,
            0,
            0,
            {{3, 0, 50, 60}, {53, 0, 50, 60}, {103, 0, 50, 60}, {153, 0, 50, 60}, {203, 0, 50, 60}},
            60},
        GridCase{"JustifiedCellsSpreadOverTheWidth",
                 120,
                 2,
                 CardLedsLayout::JUSTIFY,
                 0,
                 0,
                 {{0, 0, 60, 60}, {60, 0, 60, 60}},
                 60},
        GridCase{"PaddingsMoveRowsAndAddHeight", 120, 1, kLeft, 7, 5, {{35, 7, 50, 60}}, 72}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GridContainer, EmptyRowIsItsPaddingsHighAndHiddenChildrenTakeNoCell)
{
    QQuickItem box;
    CardLedsLayout layout;
    layout.setPaddingTop(4);
    layout.setPaddingBottom(6);
    // No children means no rows, which leaves 4 + 6.
    EXPECT_EQ(layout.layout(&box, 120), 10);
    EXPECT_EQ(box.height(), 10);

    // Declared after box so that they are destroyed before it. In the other order box, being their
    // QObject parent, would delete objects that live on the stack.
    QQuickItem shown(&box), hidden(&box);
    hidden.setVisible(false);
    // A position the layout would not give, so any move would show.
    hidden.setPosition(QPointF(-1, -1));
    EXPECT_EQ(layout.layout(&box, 120), 70);
    // The height of 70 would be the same with two cells in the row, so it is the position that
    // proves the hidden child is skipped: counted, it would push this one to x = 10.
    EXPECT_EQ(shown.position(), QPointF(35, 4)) << "the one child that takes part is centred";
    EXPECT_EQ(hidden.position(), QPointF(-1, -1)) << "a hidden child is neither moved nor sized";
}

TEST(GridContainer, ChangingASettingLaysTheRowOutAgain)
{
    BuffsGroup row;
    row.setWidth(120);
    QQuickItem a(&row);
    // A first pass by hand gives the row its 60; the change to 80 below then has to come from the
    // setter alone, as relayout() is not called again.
    row.relayout();
    EXPECT_EQ(row.height(), 60);
    row.layout()->setRowHeight(80);
    EXPECT_EQ(row.height(), 80);
}

// ---- the row ----

struct Led {
    int card;
    // Empty for the LED of a global buff.
    QString user;
    bool operator==(const Led&) const = default;
};
void PrintTo(const Led& l, std::ostream* os)
{
    *os << l.card << "/" << l.user.toStdString();
}

// Copies card and user out as plain values in row order, so a row can be compared with a literal
// list, order included.
QList<Led> ledsOf(const BuffsGroup& row)
{
    QList<Led> out;
    for (const BuffLed* led : row.leds())
        out.append({led->cardType(), led->userId()});
    return out;
}

// The globals go to Buffs and the own buffs to the row; leds is the expected outcome, in order.
struct RowCase {
    const char* name;
    BuffMap globals;
    BuffMap own;
    QList<Led> leds;
};
void PrintTo(const RowCase& c, std::ostream* os)
{
    *os << c.name;
}
class Row : public CardsFixture, public ::testing::WithParamInterface<RowCase> {};

// 3 and 4 last a minute, 9 has no duration, 13 has a duration of 0, 99 is not in the catalogue.
TEST_P(Row, ShowsGlobalThenOwnBuffsInForceWithVipFirst)
{
    const RowCase& c = GetParam();
    // The helper adds 60000 only where the "duration" key is missing. Card 9 has the key with an
    // invalid value, so it stays without a duration, while 3 and 4 get the minute.
    catalogue({{3, {}},
               {4, {}},
               {Cards::VIP, {{u"duration"_s, 86400000}}},
               {9, {{u"duration"_s, QVariant()}}},
               {13, {{u"duration"_s, 0}}}});
    QVariantMap globals;
    for (const BuffEntry& e : c.globals)
        globals.insert(QString::number(e.card), e.start);
    // The globals go in before setBuffs(), which builds the LEDs from both lists.
    Buffs::setLists({}, globals);
    BuffsGroup row;
    // Set before the LEDs are built, as the personal ones are expected to carry this id.
    row.setUserId(kOther);
    row.setBuffs(c.own);
    EXPECT_EQ(ledsOf(row), c.leds);
    EXPECT_EQ(row.isEmpty(), c.leds.isEmpty());
}

// A buff stands while start + duration is later than now. One begun at kNow - 60000 ends exactly
// at kNow and is already gone, and a global begun at kNow - 70000 ended ten seconds ago, so the
// personal one shows. Without a duration only a start still ahead keeps a global LED, which is why
// 9 stands and 13 does not. Where both lists hold card 3 it appears once, as the global. VIP comes
// first although it is a personal buff.
INSTANTIATE_TEST_SUITE_P(
    Cases, Row,
    ::testing::Values(RowCase{"OwnBuffInForce", {}, {{3, kNow - 1000}}, {{3, kOther}}},
                      RowCase{"EndedBuffGivesNone", {}, {{3, kNow - 60000}}, {}},
                      RowCase{"UnknownCardGivesNone", {}, {{99, kNow}}, {}},
                      RowCase{"NoDurationGivesNoPersonalLed", {}, {{9, kNow}}, {}},
                      RowCase{"ZeroDurationGivesNoPersonalLed", {}, {{13, kNow}}, {}},
                      RowCase{
                          "FutureStartStillCountsAsInForce", {}, {{3, kNow + 5000}}, {{3, kOther}}},
                      RowCase{"GlobalCoversPersonalOfTheSameCard",
                              {{3, kNow - 1000}},
                              {{3, kNow - 2000}, {4, kNow}},
                              {{3, {}}, {4, kOther}}},
                      RowCase{"EndedGlobalLeavesThePersonalOne",
                              {{3, kNow - 70000}},
                              {{3, kNow - 2000}},
                              {{3, kOther}}},
                      RowCase{"GlobalWithoutDurationOnlyWhileStartIsAhead",
                              {{9, kNow + 3000}, {13, kNow - 3000}},
                              {},
                              {{9, {}}}},
                      RowCase{"VipStandsAheadOfGlobals",
                              {{3, kNow}},
                              {{4, kNow}, {Cards::VIP, kNow - 1000}},
                              {{Cards::VIP, kOther}, {3, {}}, {4, kOther}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CardsFixture, RebuildReplacesEveryLedAndNoneKeepsTheGlobalOnes)
{
    catalogue({{3, {}}, {4, {}}});
    Buffs::setLists({}, {{u"4"_s, kNow}});
    BuffsGroup row;
    row.setBuffs(BuffMap{{3, kNow}});
    const QList<BuffLed*> first = row.leds();
    // Global card 4 and own card 3.
    ASSERT_EQ(first.size(), 2);
    row.setBuffs(BuffMap{{3, kNow}});
    EXPECT_EQ(row.leds().size(), 2) << "a rebuild does not add to the old LEDs";
    // nullopt stands for no own buffs at all; the global LED is still built.
    row.setBuffs(std::nullopt);
    // The extra parentheses keep the macro from taking the comma inside the braces as a separator
    // between its arguments.
    EXPECT_EQ(ledsOf(row), (QList<Led>{{4, {}}}));
    Buffs::setLists({}, {});
    // The test builds the row again after emptying the global list, and only then expects it to be
    // empty.
    row.setBuffs(std::nullopt);
    EXPECT_TRUE(row.isEmpty());
    EXPECT_EQ(row.height(), 0);
}

// ---- the countdown ----

struct CountdownCase {
    const char* name;
    double startOffset; // from kNow
    qint64 standsAfter; // ms after kNow at which the LED still stands
    qint64 goneAfter;   // and from which it is gone
};
void PrintTo(const CountdownCase& c, std::ostream* os)
{
    *os << c.name;
}
class Countdown : public CardsFixture, public ::testing::WithParamInterface<CountdownCase> {};

// Steps to the last millisecond at which the LED stands and then one further, so an end that is
// off by one in either direction fails.
TEST_P(Countdown, LedGoesOnTheFirstFrameAtTheEnd)
{
    const CountdownCase& c = GetParam();
    catalogue({{3, {}}});
    // Parented to the window's content item, because an LED counts down only while it is on
    // screen.
    auto* row = new BuffsGroup(window.contentItem());
    row->setBuffs(BuffMap{{3, kNow + c.startOffset}});
    ASSERT_EQ(row->leds().size(), 1);
    ASSERT_TRUE(row->leds().first()->counting()) << "on screen, the LED counts down";
    advance(c.standsAfter);
    EXPECT_EQ(row->leds().size(), 1) << "at start + duration - 1";
    EXPECT_FALSE(row->isEmpty());
    // advance() is relative and both fields count from kNow, so the difference is what is left to
    // go: 60000 - 59999 = 1 ms.
    advance(c.goneAfter - c.standsAfter);
    EXPECT_TRUE(row->leds().isEmpty()) << "at start + duration";
    EXPECT_TRUE(row->isEmpty());
    // No event loop runs here, so pending deferred deletions are carried out by hand before the
    // row itself is deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete row;
}

// The start is rounded to a whole second before the minute is added: 1500 becomes 2000 and ends at
// 62000, while 1499 becomes 1000 and ends at 61000.
INSTANTIATE_TEST_SUITE_P(
    Cases, Countdown,
    ::testing::Values(CountdownCase{"WholeSecondStart", 0, 59999, 60000},
                      // 1.5 s after a whole second rounds to the next one.
                      CountdownCase{"HalfSecondStartRoundsUp", 1500, 61999, 62000},
                      CountdownCase{"StartJustBelowHalfRoundsDown", 1499, 60999, 61000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CardsFixture, LabelShowsTheTimeLeftAndOnlyOnScreenLedsCount)
{
    catalogue({{3, {}}});
    BuffsGroup offscreen;
    offscreen.setBuffs(BuffMap{{3, kNow}});
    ASSERT_EQ(offscreen.leds().size(), 1);
    EXPECT_FALSE(offscreen.leds().first()->counting()) << "an LED off screen has no frame handler";

    auto* row = new BuffsGroup(window.contentItem());
    row->setBuffs(BuffMap{{3, kNow}});
    BuffLed* led = row->leds().first();
    const QString atStart = led->timeText();
    EXPECT_FALSE(atStart.isEmpty());
    // Half of the card's minute, so the LED still stands and its text must have changed. Only the
    // change is checked, not the wording.
    advance(30000);
    EXPECT_NE(led->timeText(), atStart) << "the label follows the clock";
    // This takes the row and its LEDs out of the window but destroys nothing, so led can still be
    // asked.
    row->setParentItem(nullptr);
    EXPECT_FALSE(led->counting()) << "taken off screen, the handler stops";
    delete row;
}

TEST_F(CardsFixture, MirrorLedRunningOutUnmirrorsOnlyWithoutAnotherMirror)
{
    // Both cards carry the mirror action. The first gets the default minute and card 40 has ten,
    // so 40 is still running when the first ends.
    catalogue({{Cards::MIRROR_LAND, {{u"actions"_s, QVariantList{Cards::MIRROR_LAND}}}},
               {40, {{u"actions"_s, QVariantList{Cards::MIRROR_LAND}}, {u"duration"_s, 600000}}}});
    for (const bool another : {false, true}) {
        SCOPED_TRACE(another ? "another mirror stands" : "no other mirror");
        // The mirror state follows the buffs of the signed-in user in Buffs, while the LED that
        // runs out belongs to the row, so the buff is given to both.
        Buffs::addBuff(kMe, Cards::MIRROR_LAND, kNow);
        if (another)
            Buffs::addBuff(kMe, 40, kNow);
        ASSERT_TRUE(Buffs::mirrowApp());
        auto* row = new BuffsGroup(window.contentItem());
        row->setBuffs(BuffMap{{Cards::MIRROR_LAND, kNow}});
        advance(60000);
        EXPECT_TRUE(row->leds().isEmpty());
        EXPECT_TRUE(Buffs::mirrowApp()) << "the check waits 100 ms";
        // One millisecond past the 100 ms wait. The app must then be mirrored only if card 40 is
        // there to keep it so.
        advance(101);
        EXPECT_EQ(Buffs::mirrowApp(), another);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete row;
        // Each pass moves the clock by 60101 ms and leaves buffs behind. Lists, mirror state and
        // clock are put back so that the second pass starts like the first.
        Buffs::setLists({}, {});
        Buffs::UnmirrorApp();
        Server::setTime(kNow);
    }
}

// ---- taps ----

struct TapCase {
    const char* name;
    int card;
    // The card is put on the global list as well. The row gets it as an own buff either way, and
    // the global one covers it, so one LED is left in both cases.
    bool global;
    bool drawerOpen;
    QString toId; // of the details; empty for the VIP shop
};
void PrintTo(const TapCase& c, std::ostream* os)
{
    *os << c.name;
}
class Tap : public CardsFixture, public ::testing::WithParamInterface<TapCase> {};

// Calls the LED's click directly and then looks at which popup is on top, what it was given, and
// whether the drawer was told to slide.
TEST_P(Tap, OpensTheDetailsForItsUserOrTheVipShop)
{
    const TapCase& c = GetParam();
    catalogue({{3, {}}, {Cards::VIP, {}}});
    if (c.global)
        Buffs::setLists({}, {{QString::number(c.card), kNow}});
    host.slided = c.drawerOpen;
    BuffsGroup row;
    row.setUserId(kOther);
    row.setBuffs(BuffMap{{c.card, kNow}});
    ASSERT_EQ(row.leds().size(), 1);
    row.leds().first()->clicked();
    EXPECT_EQ(host.drawerSlides, c.drawerOpen ? 1 : 0) << "an open drawer closes first";
    ASSERT_NE(PopUper::currentScreen(), nullptr);
    // The casts below give null for any other kind of popup, so a wrong dialog fails the assertion
    // that follows them.
    QObject* shown = PopUper::currentScreen()->popupItem();
    if (c.card == Cards::VIP) {
        auto* vip = qobject_cast<PopupBuyVIP*>(shown);
        ASSERT_NE(vip, nullptr);
        EXPECT_EQ(vip->reason(), u"click-vip-buff"_s);
        // The shop has no card or recipient to check, so toId is not looked at for VIP.
        return;
    }
    auto* info = qobject_cast<PopUpCardInfo*>(shown);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(info->card(), nullptr);
    EXPECT_EQ(info->card()->type, c.card);
    EXPECT_EQ(info->toId(), c.toId);
}

// Card 3 is tapped as a personal and as a global buff: the first passes kOther on to the details,
// the second an empty id. The last case differs from the first only in the open drawer, which must
// slide exactly once.
INSTANTIATE_TEST_SUITE_P(Cases, Tap,
                         ::testing::Values(TapCase{"PersonalNamesItsUser", 3, false, false, kOther},
                                           TapCase{"GlobalHasNoUser", 3, true, false, {}},
                                           TapCase{"VipOpensTheShop", Cards::VIP, false, false, {}},
                                           TapCase{"DrawerClosesFirst", 3, false, true, kOther}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
