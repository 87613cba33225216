/*
 * Checks the picker's rules, first through its static functions and then through the open picker.
 * The table-driven tests cover which text is a sticker code, when a pack may be used and how a
 * page is cut into cells. The Picker tests press tiles, tabs and buttons or swipe, then read the
 * hooks' records, the current type and the held counts. The pack table, the current type and the
 * counts are static and do not belong to one picker, so the fixtures reset module state around the
 * tests.
 */
#include "StickersFixture.h"
#include "module/screens/cards/PageCards.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/ui/banner/UpMessage.h"

Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ChatPlugin)

namespace {

// One text and whether it should be taken as a sticker code.
struct CodeCase {
    const char* name;
    QString text;
    bool sticker;
};

class StickerTest : public ::testing::TestWithParam<CodeCase> {
protected:
    void SetUp() override
    {
        resetModuleState();
        // Visibility and price play no part in the test.
        Settings::stickersPacks =
            QVariantMap{{u"cats"_s, QVariantMap{{u"price"_s, 0}, {u"visible"_s, true}}},
                        {u"dogs"_s, QVariantMap{{u"price"_s, 200}, {u"visible"_s, false}}},
                        {u"gone"_s, QVariant()}};
    }
    void TearDown() override { resetModuleState(); }
};

TEST_P(StickerTest, TellsACodeFromText)
{
    EXPECT_EQ(PopUpStickers::isSticker(GetParam().text), GetParam().sticker);
}

// The limit covers the whole code in UTF-16 units: "cats_" is 5, so 35 more make 40 and pass,
// while 36 make 41 and fail. The pack "gone" is a key in the table, but its value is invalid and
// it counts as unknown. After the underscore even nothing or a lone surrogate will do.
INSTANTIATE_TEST_SUITE_P(
    Codes, StickerTest,
    ::testing::Values(CodeCase{"PackAndPart", u"cats_hi"_s, true},
                      CodeCase{"PackAndNothing", u"cats_"_s, true},
                      CodeCase{"HiddenPaidPack", u"dogs_spy3"_s, true},
                      CodeCase{"BehindASpace", u" cats_hi"_s, false},
                      CodeCase{"PackWithoutUnderscore", u"cats"_s, false},
                      CodeCase{"LeadingUnderscore", u"_hi"_s, false},
                      CodeCase{"UnknownPack", u"bird_hi"_s, false},
                      CodeCase{"PackWithoutEntry", u"gone_hi"_s, false},
                      CodeCase{"Empty", QString(), false},
                      CodeCase{"FortyUnits", u"cats_"_s + QString(35, u'x'), true},
                      CodeCase{"FortyOneUnits", u"cats_"_s + QString(36, u'x'), false},
                      CodeCase{"TenKilobytes", u"cats_"_s + QString(10000, u'x'), false},
                      CodeCase{"LoneSurrogate", u"cats_"_s + QChar(0xD800), true}),
    [](const auto& info) { return std::string(info.param.name); });

// The pack table and the held counts to install, with the answer expected for the pack "p".
struct UseCase {
    const char* name;
    QVariantMap packs;
    QVariantMap counts;
    bool mayUse;
};

class PackUse : public ::testing::TestWithParam<UseCase> {
protected:
    void TearDown() override { resetModuleState(); }
};

TEST_P(PackUse, FreeOrHeld)
{
    // This fixture has no SetUp, so the test clears the state itself before its own table and
    // counts go in.
    resetModuleState();
    Settings::stickersPacks = GetParam().packs;
    PopUpStickers::setStickers(GetParam().counts);
    EXPECT_EQ(PopUpStickers::mayUse(u"p"_s), GetParam().mayUse);
    // What the send road asks: only a known pack's code, and only when usable.
    EXPECT_EQ(PopUpStickers::isOwnSticker(u"p_hi"_s),
              GetParam().mayUse && GetParam().packs.contains(u"p"_s));
    // A leading blank makes it plain text, even when the pack is free or held.
    EXPECT_FALSE(PopUpStickers::isOwnSticker(u" p_hi"_s));
}

// A price of 0 frees a pack with no count at all, while a missing price counts as paid. A pack
// gone from the table may still be used if 5 are held, yet its code is not an own sticker, because
// the table no longer knows the pack.
INSTANTIATE_TEST_SUITE_P(
    Packs, PackUse,
    ::testing::Values(
        UseCase{"FreeWithNoCounts", {{u"p"_s, QVariantMap{{u"price"_s, 0}}}}, {}, true},
        UseCase{"PaidAtZero", {{u"p"_s, QVariantMap{{u"price"_s, 150}}}}, {{u"p"_s, 0}}, false},
        UseCase{"PaidHeld", {{u"p"_s, QVariantMap{{u"price"_s, 150}}}}, {{u"p"_s, 3}}, true},
        UseCase{"NoPriceIsPaid", {{u"p"_s, QVariantMap{}}}, {}, false},
        UseCase{"GoneFromTheTableButHeld", {}, {{u"p"_s, 5}}, true},
        UseCase{"GoneFromTheTable", {}, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The page size, the number of tiles, the least number to make room for and a shape factor go in;
// the last four fields are the expected grid.
struct CellCase {
    const char* name;
    double w, h;
    int tiles, least;
    double tall;
    int columns, rows;
    double columnWidth, rowHeight;
};

class TileSizes : public ::testing::TestWithParam<CellCase> {};

TEST_P(TileSizes, FollowThePage)
{
    const CellCase& c = GetParam();
    const auto cells = PageStickers::cellSize(c.w, c.h, c.tiles, c.least, c.tall);
    ASSERT_TRUE(cells);
    EXPECT_EQ(cells->columns, c.columns);
    EXPECT_EQ(cells->rows, c.rows);
    // A tolerance is needed because widths such as 408 / 7 have no exact double.
    EXPECT_NEAR(cells->columnWidth, c.columnWidth, 1e-6);
    EXPECT_NEAR(cells->rowHeight, c.rowHeight, 1e-6);
}

// In these cases 32 comes off the width and off the height before the division. A page of 440 x
// 332 leaves 408 x 300; 12 tiles are raised to 20, which gives 5 columns of 81.6 and 4 rows of 75.
// With 30 tiles it becomes 7 x 5, 35 cells of which 5 stay empty.
INSTANTIATE_TEST_SUITE_P(
    Pages, TileSizes,
    ::testing::Values(CellCase{"TwelveStickersCountAsTwenty", 440, 332, 12, 20, 1.3, 5, 4, 81.6,
                               75},
                      CellCase{"ThirtyStickers", 440, 332, 30, 20, 1.3, 7, 5, 408.0 / 7, 60},
                      CellCase{"WideLowPage", 1000, 200, 20, 20, 1.3, 11, 2, 88, 84},
                      CellCase{"NarrowPageOneColumn", 132, 1000, 4, 20, 1.3, 1, 20, 100, 48.4},
                      CellCase{"CardsRule", 440, 332, 3, 14, 1.4, 4, 4, 102, 75}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TileSizesTooSmall, HaveNoCell)
{
    // A width of 32 leaves nothing once the 32 is taken off, and 40 x 40 leaves 8 x 8 for 200
    // tiles. The result is then empty, so a caller has to test it before reading columns or rows.
    EXPECT_FALSE(PageStickers::cellSize(32, 300, 10));
    EXPECT_FALSE(PageStickers::cellSize(40, 40, 200));
}

// The table's packs A (free), B (paid) and C (free), as the server's map orders them.
class Picker : public StickersFixture {
protected:
    void SetUp() override
    {
        // The base goes first, because it resets the module state before this table is put in.
        StickersFixture::SetUp();
        Settings::stickersPacks = QVariantMap{{u"a"_s, pack(0, codes(u"a"_s, 12))},
                                              {u"b"_s, pack(150, codes(u"b"_s, 30))},
                                              {u"c"_s, pack(0, codes(u"c"_s, 3))},
                                              {u"hidden"_s, pack(0, codes(u"hidden"_s, 2), false)}};
        makeLayers();
    }
    // Takes the pack from the text before the first underscore and looks through that pack's page
    // for the code. The result is null when the pack has no page, as with "hidden", or no such
    // tile. The tests call clicked() on it unchecked, so they must ask for codes that are in the
    // table.
    StickerItem* tile(PopUpStickers* p, const QString& code)
    {
        const QString pack = code.section(u'_', 0, 0);
        PageStickers* page = p->pageOf(pack);
        if (!page)
            return nullptr;
        for (StickerItem* t : page->tiles())
            if (t->stickerType() == code)
                return t;
        return nullptr;
    }
};

// Two orders are at work here. types() follows the table and sets the order of pages and swipes,
// while tabOrder() is what the bar shows: the free packs c and a, then the paid b, then the cards.
TEST_F(Picker, FreePacksLeadTheBarAndTheCardsComeLast)
{
    PopUpStickers* p = open(u"b"_s);
    EXPECT_EQ(p->tabOrder(), (QStringList{u"c"_s, u"a"_s, u"b"_s, u"cards"_s}));
    EXPECT_EQ(p->types(), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"cards"_s}));
    EXPECT_EQ(p->pageOf(u"hidden"_s), nullptr) << "a hidden pack has no page";
    // Left to right in the bar, with the close cross after the tabs.
    double x = -1;
    for (const QString& type : p->tabOrder()) {
        PopUpStickersTab* t = p->tabOf(type);
        ASSERT_NE(t, nullptr) << type.toStdString();
        EXPECT_GT(t->x(), x) << type.toStdString();
        x = t->x();
    }
    EXPECT_GT(p->crossLabel()->x(), x);
    EXPECT_TRUE(p->tabOf(u"b"_s)->selected());
    EXPECT_EQ(p->tabOf(u"b"_s)->lookColor(), PopUpStickersTab::SELECTED);
    EXPECT_EQ(p->tabOf(u"a"_s)->lookColor(), PopUpStickersTab::NORMAL);
    // Hover is set by hand on a tab that is not selected; the mouse plays no part.
    p->tabOf(u"a"_s)->setOver(true);
    EXPECT_EQ(p->tabOf(u"a"_s)->lookColor(), PopUpStickersTab::OVER);
}

TEST_F(Picker, SwipesFollowTheTableOrderAndWrap)
{
    PopUpStickers* p = open(u"a"_s);
    struct Step {
        int dx;
        const char16_t* then;
    };
    // A step of -1 goes forward through types() and 1 goes back. Going forward from the cards
    // leads to a, going back from a leads to the cards, and 0 changes nothing.
    for (const Step& s : {Step{-1, u"b"},
                          {-1, u"c"},
                          {-1, u"cards"},
                          {-1, u"a"},
                          {1, u"cards"},
                          {1, u"c"},
                          {0, u"c"}}) {
        p->swipe(s.dx);
        const QString want = QString::fromUtf16(s.then);
        EXPECT_EQ(PopUpStickers::currentType(), want);
        // types() and pages() run in parallel, so index i names the same pack in both. Each step
        // must leave one page visible and one tab selected.
        for (qsizetype i = 0; i < p->types().size(); ++i) {
            const bool on = p->types().at(i) == want;
            EXPECT_EQ(p->pages().at(i)->isVisible(), on) << p->types().at(i).toStdString();
            EXPECT_EQ(p->tabOf(p->types().at(i))->selected(), on);
        }
    }
}

TEST_F(Picker, ARealDragAcrossThePageSwipes)
{
    PopUpStickers* p = open(u"a"_s);
    // Mouse events take window coordinates, so the picker's centre is mapped to the scene first.
    const QPointF c = p->mapToScene(QPointF(p->width() / 2, p->height() / 2));
    QTest::mousePress(window.get(), Qt::LeftButton, {}, c.toPoint());
    QTest::mouseMove(window.get(), (c - QPointF(60, 0)).toPoint());
    // The release is 120 to the left of the press and 4 higher. The small drift is tolerated and
    // the drag acts as a swipe of -1, from a to b.
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, (c - QPointF(120, 4)).toPoint());
    EXPECT_EQ(PopUpStickers::currentType(), u"b"_s);
    EXPECT_TRUE(toChat.isEmpty()) << "a swipe presses no sticker";
}

TEST_F(Picker, AHiddenCurrentPackShowsNoPageUntilATabIsPressed)
{
    // The type is kept although no page or tab matches it, so nothing is shown as current and a
    // swipe has no place to start from.
    PopUpStickers* p = open(u"hidden"_s);
    for (QQuickItem* page : p->pages())
        EXPECT_FALSE(page->isVisible());
    for (const QString& type : p->types())
        EXPECT_FALSE(p->tabOf(type)->selected());
    p->swipe(-1);
    EXPECT_EQ(PopUpStickers::currentType(), u"hidden"_s) << "nothing to swipe from";
    const QPointF at = p->tabOf(u"c"_s)->mapToScene(QPointF(10, 10));
    QTest::mousePress(window.get(), Qt::LeftButton, {}, at.toPoint());
    EXPECT_EQ(PopUpStickers::currentType(), u"c"_s) << "on the press, not the release";
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, at.toPoint());
    EXPECT_TRUE(p->pageOf(u"c"_s)->isVisible());
}

TEST_F(Picker, TilesFillTheirPageAtTheRuleSizes)
{
    PopUpStickers* p = open(u"a"_s);
    PageStickers* a = p->pageOf(u"a"_s);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(a->tiles().size(), 12);
    QQuickItem* grid = a->part(u"tileGroup"_s);
    ASSERT_NE(grid, nullptr);
    // The expected grid is worked out from the tile group's live size, so the test does not depend
    // on the exact layout around it.
    const auto want = PageStickers::cellSize(grid->width(), grid->height(), 12);
    ASSERT_TRUE(want);
    EXPECT_EQ(a->cells().columns, want->columns);
    const StickerItem* last = a->tiles().last();
    EXPECT_EQ(last->stickerType(), u"a_11"_s) << "in the table's order";
    EXPECT_DOUBLE_EQ(last->width(), want->columnWidth);
    // 16 is the bottom half of the 32 that cellSize takes off the height; the small extra absorbs
    // rounding.
    EXPECT_LE(last->y() + last->height(), grid->height() - 16 + 1e-6) << "no scrolling";
    EXPECT_EQ(last->parentItem(), grid);
}

TEST_F(Picker, AFreeStickerGoesToTheChatWithNoCounts)
{
    PopUpStickers* p = open(u"a"_s);
    ASSERT_EQ(PopUper::currentScreen()->popupItem(), p);
    // clicked() is called directly, so the way from a mouse press to this call is not covered
    // here.
    tile(p, u"a_3"_s)->clicked();
    EXPECT_EQ(toChat, QStringList{u"a_3"_s});
    EXPECT_EQ(PopUper::currentScreen(), nullptr) << "the picker closed";
    EXPECT_EQ(PopUpStickers::stickers(), QVariantMap()) << "counts change only by the server";
}

TEST_F(Picker, AnOpenPrivateDialogTakesTheSticker)
{
    // The dialog hook now answers true, and the chat hook must not be called as well.
    dialogOpen = true;
    PopUpStickers* p = open(u"c"_s);
    tile(p, u"c_1"_s)->clicked();
    EXPECT_EQ(toDialog, QStringList{u"c_1"_s});
    EXPECT_TRUE(toChat.isEmpty());
}

TEST_F(Picker, ALockedPackOffersThePurchaseAndStaysOpen)
{
    // The banner queue is static, so it is emptied first; a banner found later then comes from
    // this press.
    UpMessager::cleanQueue();
    PopUpStickers* p = open(u"b"_s);
    tile(p, u"b_0"_s)->clicked();
    EXPECT_TRUE(toChat.isEmpty() && toDialog.isEmpty());
    ASSERT_NE(PopUper::currentScreen(), nullptr);
    EXPECT_EQ(PopUper::currentScreen()->popupItem(), p);
    const UpMessage* banner = UpMessager::current();
    // The banner may be up already or still be waiting its turn. Either will do, but its text can
    // be checked only once it is up.
    const bool queued = !UpMessager::messageQueue().isEmpty();
    EXPECT_TRUE(banner || queued) << "no buy banner";
    if (banner) {
        EXPECT_EQ(banner->text(), u"need_to_buy_stickers_body"_s);
    }
    // Held now: the same press sends it.
    PopUpStickers::setStickers({{u"b"_s, 2}});
    tile(p, u"b_0"_s)->clicked();
    EXPECT_EQ(toChat, QStringList{u"b_0"_s});
}

TEST_F(Picker, SignedOutPressesOpenTheSignInAndSendNothing)
{
    signedIn = false;
    PopUpStickers* p = open(u"a"_s);
    // The two presses take different roads: a sticker calls the guest hook, the buy button calls
    // the plain login hook.
    tile(p, u"a_0"_s)->clicked();
    p->pageOf(u"b"_s)->buyClicked();
    EXPECT_EQ(guestLogins, 1);
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(toChat.isEmpty());
    EXPECT_TRUE(bought.isEmpty());
    EXPECT_EQ(p->pageOf(u"b"_s)->myNumStickers(), 0);
}

TEST_F(Picker, TheBuyButtonCountsOnlyWhatWentOut)
{
    PopUpStickers::setStickers({{u"b"_s, 7}});
    PopUpStickers* p = open(u"b"_s);
    PageStickers* b = p->pageOf(u"b"_s);
    EXPECT_EQ(b->myNumStickers(), 7);
    EXPECT_EQ(b->packPrice(), 150);
    buyGoesOut = false;
    b->buyClicked();
    EXPECT_EQ(b->myNumStickers(), 7) << "nothing was sent, nothing is added";
    buyGoesOut = true;
    b->buyClicked();
    // Both attempts are on record, the refused one too, because the hook notes the call before it
    // answers.
    EXPECT_EQ(bought, (QStringList{u"b:150"_s, u"b:150"_s}));
    // The purchase that went out adds 100 to the page's own number, 7 + 100 = 107, while the
    // shared count stays at 7.
    EXPECT_EQ(b->myNumStickers(), 107);
    EXPECT_EQ(PopUpStickers::countOf(u"b"_s), 7) << "the counts wait for the server";
}

TEST_F(Picker, CountsReplaceTheMapAndTellTheCurrentPacksNumber)
{
    PopUpStickers::setCurrentType(u"b"_s);
    int told = -1;
    // The connection is tied to ctx. It is declared after told and so destroyed before it, which
    // cuts the connection while told is still alive.
    QObject ctx;
    QObject::connect(PopUpStickers::notifier(), &StickersNotifier::numOfCurrentStickerChanged, &ctx,
                     [&](int n) { told = n; });
    // Two packs change, but the signal carries the number of the current one, b.
    PopUpStickers::setStickers({{u"b"_s, 4}, {u"a"_s, 1}});
    EXPECT_EQ(PopUpStickers::numOfCurrentSticker(), 4);
    EXPECT_EQ(told, 4);
    // The new map has no b, and a missing pack counts as 0 instead of keeping its old 4.
    PopUpStickers::setStickers({{u"a"_s, 1}});
    EXPECT_EQ(PopUpStickers::countOf(u"b"_s), 0) << "replaced whole";
    EXPECT_EQ(told, 0);
}

TEST_F(Picker, TheCardsPageAimsAtTheTargetAndCanBeLeftOut)
{
    // Lets NavigationLogic open the picker without the test making one; the empty maker set
    // further down takes that away again.
    PopUpStickers::installOpener();
    NavigationLogic::openStickers(u"cards"_s);
    frames(10);
    auto* p = qobject_cast<PopUpStickers*>(PopUper::currentScreen()->popupItem());
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->cardsPage(), nullptr);
    EXPECT_TRUE(p->cardsPage()->isVisible());
    p->setToUid(u"u42"_s);
    EXPECT_EQ(p->cardsPage()->toUid(), u"u42"_s);
    PopUper::close();
    frames(30);
    NavigationLogic::setStickersMaker({});

    auto* without = new PopUpStickers;
    // The choice is made before build(), which then leaves out both the cards page and its entry
    // in types().
    without->setShowCardsPage(false);
    without->build();
    EXPECT_EQ(without->cardsPage(), nullptr);
    EXPECT_FALSE(without->types().contains(u"cards"_s));
    // This picker was never handed to PopUper, so the test has to delete it.
    delete without;
}

} // namespace
