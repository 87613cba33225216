/*
 * Checks the tile arithmetic of PostersLayout and two text helpers of BroadcastRender. A layout
 * test hands updateDisplayList a list, a width, a window height and a scroll position, and reads
 * columns, placed rectangles and content height from the returned pass. The layout keeps picture
 * ratios from one pass to the next, so additions to the list have to be reported through
 * elementAdded. The text helpers depend on static settings and the friends list instead.
 */
#include "CatalogueFixture.h"

#include <cmath>

namespace {

BroadcastPtr record(int w, int h, int angle = 0, const QString& photo = {})
{
    auto b = std::make_shared<BroadcastData>();
    UserPtr u = User::make(QStringLiteral("u"));
    u->setPhoto(photo);
    b->setUser(u);
    b->setVideoW(w);
    b->setVideoH(h);
    b->setRotateCamAngle(angle);
    return b;
}

// ---- columns ----

struct WidthRow {
    const char* name;
    double width;
    int columns;
    double column;
};
void PrintTo(const WidthRow& r, std::ostream* os)
{
    *os << r.name;
}
class Columns : public ::testing::TestWithParam<WidthRow> {};

TEST_P(Columns, FollowTheContainerWidth)
{
    PostersLayout layout;
    const auto pass = layout.updateDisplayList({}, GetParam().width, 640, 0);
    EXPECT_EQ(pass.columns, GetParam().columns);
    EXPECT_DOUBLE_EQ(pass.column, GetParam().column);
    EXPECT_EQ(pass.contentHeight, 28) << "an empty list is its paddings";
}

// A column is what remains after 14 of side padding and 4 between columns: (360 - 14 - 4) / 2 =
// 171. At 554 three columns of 177.33 fit, while one pixel less leaves two of 267.5.
INSTANTIATE_TEST_SUITE_P(Widths, Columns,
                         ::testing::Values(WidthRow{"Phone", 360, 2, 171},
                                           WidthRow{"Narrow", 320, 2, (320 - 14 - 4) / 2.0},
                                           WidthRow{"JustBelowThree", 553, 2, (553 - 14 - 4) / 2.0},
                                           WidthRow{"Three", 554, 3, (554 - 14 - 8) / 3.0},
                                           WidthRow{"Wide", 1280, 7, (1280 - 14 - 24) / 7.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- tile sizes ----

struct SizeRow {
    const char* name;
    QList<BroadcastPtr> items;
    int index;
    QRectF rect;
};
void PrintTo(const SizeRow& r, std::ostream* os)
{
    *os << r.name;
}
class Tiles : public ::testing::TestWithParam<SizeRow> {};

TEST_P(Tiles, TakeTheirPictureAspect)
{
    PostersLayout layout;
    const auto pass = layout.updateDisplayList(GetParam().items, 360, 640, 0);
    // A pass holds only the tiles near the window, so the tile is looked up by its index and not
    // by its position.
    const auto placed = std::find_if(pass.placed.cbegin(), pass.placed.cend(),
                                     [](const auto& p) { return p.index == GetParam().index; });
    ASSERT_NE(placed, pass.placed.cend());
    EXPECT_EQ(placed->rect, GetParam().rect);
}

// Two columns of 171 at 360; a portrait first tile keeps a 4:3 one out of the wide form.
const BroadcastPtr portrait = record(480, 640);
// Heights of the real records are width times ratio, cut down to tens: 171 * 0.75 = 128.25 gives
// 120, and 171 * 4 / 3 = 228 gives 220. The wide form covers two columns and their gap, 2 * 171 +
// 4 = 346, and the second column starts at 4 + 171 + 4 = 179. A null entry still takes a place,
// 180 high.
INSTANTIATE_TEST_SUITE_P(
    Sizes, Tiles,
    ::testing::Values(
        SizeRow{"LandscapeFirstSpansTwo", {record(640, 480)}, 0, QRectF(4, 4, 346, 250)},
        SizeRow{"OneColumnLandscape", {portrait, record(640, 480)}, 1, QRectF(179, 4, 171, 120)},
        SizeRow{"TurnedNeverWide", {record(640, 480, 90)}, 0, QRectF(4, 4, 171, 220)},
        SizeRow{"PhotoProportions",
                {record(0, 0, 0, QStringLiteral("http://h/p_400_1200.jpg"))},
                0,
                QRectF(4, 4, 171, 510)},
        SizeRow{"NoSizeAnywhere", {portrait, record(0, 0)}, 1, QRectF(179, 4, 171, 120)},
        SizeRow{"ZeroWidthIsTallest", {record(0, 100)}, 0, QRectF(4, 4, 171, 510)},
        SizeRow{"NegativeSizeIsNone", {portrait, record(-640, 480)}, 1, QRectF(179, 4, 171, 120)},
        SizeRow{"NotARecord", {portrait, nullptr}, 1, QRectF(179, 4, 171, 180)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PostersLayoutWide, ComesAtMostOnceInTwiceTheColumns)
{
    PostersLayout layout;
    QList<BroadcastPtr> items;
    for (int i = 0; i < 12; ++i)
        items.append(record(640, 480));
    // The huge window places all twelve tiles in one pass, so the spacing can be read over the
    // whole list.
    const auto pass = layout.updateDisplayList(items, 360, 100000, 0);
    QList<int> wide;
    for (const auto& p : pass.placed) {
        if (p.rect.width() > 171)
            wide << p.index;
    }
    // Stops the test before first(), which must not be called on an empty list.
    ASSERT_FALSE(wide.isEmpty());
    EXPECT_EQ(wide.first(), 0);
    for (int i = 1; i < wide.size(); ++i)
        EXPECT_GE(wide[i] - wide[i - 1], 4) << "2n = 4 items between wide tiles";
}

TEST(PostersLayoutWindow, PlacesOnlyTilesNearTheWindowAndStopsBelowIt)
{
    PostersLayout layout;
    QList<BroadcastPtr> items;
    for (int i = 0; i < 300; ++i)
        items.append(record(480, 640)); // 220 high in one column
    const auto first = layout.updateDisplayList(items, 360, 640, 0);
    EXPECT_TRUE(first.full);
    const double full = first.contentHeight;
    // Two columns make 150 rows, each 220 high with a gap of 4, plus the 28 of an empty list:
    // 33628.
    EXPECT_EQ(full, 150 * 224 + 28);
    // Tiles are placed up to 540 beyond the window's edge, here down to 1180.
    for (const auto& p : first.placed)
        EXPECT_LE(p.rect.y(), 640 + 540);

    const auto scrolled = layout.updateDisplayList(items, 360, 640, 5000);
    EXPECT_FALSE(scrolled.full) << "the ratios are cached";
    ASSERT_FALSE(scrolled.placed.isEmpty());
    for (const auto& p : scrolled.placed) {
        EXPECT_GE(p.rect.bottom(), 5000 - 540);
        EXPECT_LE(p.rect.y(), 5000 + 640 + 540);
    }
    EXPECT_EQ(scrolled.contentHeight, full) << "an early stop keeps the content size";
    // Between 4460 and 6180 at most nine rows of 224 can show, which is 18 tiles.
    EXPECT_LT(scrolled.placed.size(), 30);
}

TEST(PostersLayoutCache, AppendingKeepsTheRatiosAndAnInsertionDropsThem)
{
    PostersLayout layout;
    QList<BroadcastPtr> items{record(640, 480), record(480, 640)};
    layout.updateDisplayList(items, 360, 640, 0);
    // A changed size on a listed record shows only once the cache goes.
    items[1]->setVideoW(640);
    items[1]->setVideoH(480);
    items.append(record(480, 640));
    // An addition at the end, index 2 in a list of now 3, leaves the ratios of the earlier items
    // in place.
    layout.elementAdded(2, 3);
    auto pass = layout.updateDisplayList(items, 360, 640, 0);
    EXPECT_EQ(pass.placed[1].rect.height(), 220) << "cached";
    // Nothing is inserted here; reporting index 0 is enough to drop the ratios, so the next pass
    // measures 640 by 480.
    layout.elementAdded(0, 3);
    pass = layout.updateDisplayList(items, 360, 640, 0);
    EXPECT_EQ(pass.placed[1].rect.height(), 120);
}

TEST(PostersLayoutRatio, ReadsSizedPhotoUrls)
{
    EXPECT_DOUBLE_EQ(PostersLayout::proportionsByUrl(QStringLiteral("https://a.b/x_400_1200.jpg")),
                     3.0);
    // NaN stands for no size and equals nothing, hence isnan. The last name has enough parts, but
    // letters where the numbers belong.
    EXPECT_TRUE(std::isnan(PostersLayout::proportionsByUrl(QStringLiteral("https://a.b/x.jpg"))));
    EXPECT_TRUE(std::isnan(PostersLayout::proportionsByUrl(QStringLiteral("nodots"))));
    EXPECT_TRUE(std::isnan(PostersLayout::proportionsByUrl(QStringLiteral("a_b_c.jpg"))));
}

} // namespace

namespace {

// ---- the tile's texts ----

struct FlagRow {
    const char* name;
    const char* code;
    const char* flag;
};
void PrintTo(const FlagRow& r, std::ostream* os)
{
    *os << r.name;
}
class Flags : public CatalogueFixture, public ::testing::WithParamInterface<FlagRow> {};

TEST_P(Flags, FollowTheLanguagesFirstTwoLetters)
{
    Settings::IMG_URL = QStringLiteral("https://img.example/lumo/img");
    Settings::RESOLUTION = QStringLiteral("l");
    EXPECT_EQ(BroadcastRender::getLangFlagURL(QString::fromLatin1(GetParam().code)),
              QStringLiteral("https://img.example/lumo/img/flags_1/l/") +
                  QString::fromLatin1(GetParam().flag) + QStringLiteral(".png"));
}

// Some codes differ from their flag: en becomes us and uk becomes ua. An empty code falls back to
// us.
INSTANTIATE_TEST_SUITE_P(Codes, Flags,
                         ::testing::Values(FlagRow{"EnglishRegion", "en_US", "us"},
                                           FlagRow{"Ukrainian", "uk", "ua"},
                                           FlagRow{"UpperCase", "RU", "ru"},
                                           FlagRow{"Empty", "", "us"},
                                           FlagRow{"Arabic", "ar", "ar"}),
                         [](const auto& info) { return std::string(info.param.name); });

using TileTexts = CatalogueFixture;

TEST_F(TileTexts, StatusLineGlyphsComeInTheirOrder)
{
    My::setFriends({{kOther, true}});
    const QString followed = QString(QChar(0xE868)) + QLatin1Char(' ');
    const QString third = QString(QChar(0xE88B)) + QLatin1Char(' ');
    const QString call = QString(QChar(0xE821)) + QLatin1Char(' ');
    EXPECT_EQ(BroadcastRender::getLedString(true, kOther, true), followed + third + call);
    // The first argument alone brings only the call glyph, still with its trailing space; the two
    // glyphs before it leave no gap.
    EXPECT_EQ(BroadcastRender::getLedString(true, kMe, false), call);
    EXPECT_EQ(BroadcastRender::getLedString(false, kMe, false), QString());
}

} // namespace
