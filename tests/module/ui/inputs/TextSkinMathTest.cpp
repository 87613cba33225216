// Where the text skins put the native field and the prompt, at the app's scales.
#include "module/ui/inputs/TextSkins.h"

#include <gtest/gtest.h>

using namespace lumo;

namespace {

// Checks the two layout functions as plain arithmetic, with no window or font. A row is written in
// points; metricsOf turns it into the functions' input, and scaled() turns the expected rectangles
// into pixels. The one-line layout centres text and prompt in the height, and the multi-line
// layout puts both at the top left. Running the same points at several scales shows that rounding
// is done in points, before scaling.
struct SkinCase {
    const char* name;
    double scale;
    double w, h;           // points
    double l, r, t, b;     // paddings
    double textH, promptH; // points
    QRectF text, prompt;   // expected, points
};
void PrintTo(const SkinCase& c, std::ostream* os)
{
    *os << c.name;
}

// Size and the two heights are handed over in pixels, but paddings stay in points, as the layout
// scales them itself. Multiplying the paddings here as well would count the scale twice.
TextSkinMetrics metricsOf(const SkinCase& c)
{
    TextSkinMetrics m;
    m.scale = c.scale;
    m.size = QSizeF(c.w * c.scale, c.h * c.scale);
    m.paddingLeft = c.l;
    m.paddingRight = c.r;
    m.paddingTop = c.t;
    m.paddingBottom = c.b;
    m.textHeight = c.textH * c.scale;
    m.promptHeight = c.promptH * c.scale;
    return m;
}

// Scales position and size alike, so expected values can be written once in points for any scale.
QRectF scaled(const QRectF& r, double s)
{
    return QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s);
}

class OneLine : public ::testing::TestWithParam<SkinCase> {};

// The text's top is half the free height, rounded, plus 2, with no top padding; the prompt's top
// adds the padding. In the row with a height of 40 and paddings 9 and 1, the free height is 30, so
// the text is at (30 - 16) / 2 + 2 = 9 and the prompt at 9 + 9 = 18. Rounding in pixels would show
// at scale 2: the 34-point field would give 9 + 4 = 13 pixels instead of the expected 7 * 2 = 14.
TEST_P(OneLine, PlacesTextAndPrompt)
{
    const SkinCase& c = GetParam();
    const TextSkinLayout l = layoutOneLine(metricsOf(c));
    EXPECT_EQ(l.text, scaled(c.text, c.scale));
    // The prompt's rectangle is optional, so it is tested before it is dereferenced.
    ASSERT_TRUE(l.prompt);
    EXPECT_EQ(*l.prompt, scaled(c.prompt, c.scale));
}

// 200 x 34 field, paddings 8/8/4/4: tw 184, th 26. Text of 17: (26 - 17) / 2 = 4.5 -> 5, + 2.
// Paddings taller than the field: th 0, (0 - 17) / 2 = -8.5 rounds up to -8.
INSTANTIATE_TEST_SUITE_P(
    Scales, OneLine,
    ::testing::Values(
        SkinCase{"Scale1", 1, 200, 34, 8, 8, 4, 4, 17, 17, {8, 7, 184, 26}, {8, 11, 184, 17}},
        SkinCase{"Scale1_5", 1.5, 200, 34, 8, 8, 4, 4, 17, 17, {8, 7, 184, 26}, {8, 11, 184, 17}},
        SkinCase{"Scale2", 2, 200, 34, 8, 8, 4, 4, 17, 17, {8, 7, 184, 26}, {8, 11, 184, 17}},
        // Equal heights: the prompt sits exactly paddingTop below the text.
        SkinCase{"PromptLowerByTheTopPadding",
                 1,
                 200,
                 40,
                 10,
                 6,
                 9,
                 1,
                 16,
                 16,
                 {10, 9, 184, 30},
                 {10, 18, 184, 16}},
        // A taller field than text: (th - p) / 2 is whole.
        SkinCase{"WholeHalf", 1.5, 120, 50, 0, 0, 0, 0, 20, 14, {0, 17, 120, 50}, {0, 20, 120, 14}},
        // -0.5 rounds up to 0, not down to -1.
        SkinCase{"NegativeHalfRoundsUp",
                 2,
                 100,
                 20,
                 0,
                 0,
                 0,
                 0,
                 21,
                 21,
                 {0, 2, 100, 20},
                 {0, 2, 100, 21}},
        SkinCase{"PaddingsWiderThanTheField",
                 1,
                 30,
                 34,
                 20,
                 20,
                 4,
                 4,
                 17,
                 17,
                 {20, 7, 0, 26},
                 {20, 11, 0, 17}},
        SkinCase{"PaddingsTallerThanTheField",
                 2,
                 200,
                 10,
                 8,
                 8,
                 8,
                 8,
                 17,
                 17,
                 {8, -6, 184, 0},
                 {8, 2, 184, 17}}),
    [](const auto& info) { return std::string(info.param.name); });

class Multiline : public ::testing::TestWithParam<SkinCase> {};

// Nothing is centred here. The text fills what the paddings leave, and the prompt shares its
// corner and width but keeps its own height.
TEST_P(Multiline, PutsBothAtTheTopLeftPadding)
{
    const SkinCase& c = GetParam();
    const TextSkinLayout l = layoutMultiline(metricsOf(c));
    EXPECT_EQ(l.text, scaled(c.text, c.scale));
    ASSERT_TRUE(l.prompt);
    EXPECT_EQ(*l.prompt, scaled(c.prompt, c.scale));
}

// For 300 by 100 with paddings 16, 8, 6 and 4, the text gets 300 - 24 = 276 by 100 - 10 = 90. In
// the last row the paddings add up to more than the field, 24 against 20 and 10 against 8, so
// width and height stop at 0 instead of going negative; the prompt's height of 17 does not depend
// on the field.
INSTANTIATE_TEST_SUITE_P(
    Scales, Multiline,
    ::testing::Values(
        SkinCase{"Scale1", 1, 300, 100, 16, 8, 6, 4, 17, 17, {16, 6, 276, 90}, {16, 6, 276, 17}},
        SkinCase{
            "Scale1_5", 1.5, 300, 100, 16, 8, 6, 4, 17, 17, {16, 6, 276, 90}, {16, 6, 276, 17}},
        SkinCase{"Scale2", 2, 300, 100, 8, 16, 6, 4, 17, 34, {8, 6, 276, 90}, {8, 6, 276, 34}},
        SkinCase{"PaddingsLargerThanTheField",
                 2,
                 20,
                 8,
                 16,
                 8,
                 6,
                 4,
                 17,
                 17,
                 {16, 6, 0, 0},
                 {16, 6, 0, 17}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no promptHeight set, the layout returns no prompt rectangle at all rather than an empty
// one. The text is still centred: (34 - 18) / 2 + 2 = 10.
TEST(OneLineWithoutPrompt, PlacesOnlyTheText)
{
    TextSkinMetrics m;
    m.size = QSizeF(100, 34);
    m.textHeight = 18;
    const TextSkinLayout l = layoutOneLine(m);
    EXPECT_EQ(l.text, QRectF(0, 10, 100, 34));
    EXPECT_FALSE(l.prompt);
}

} // namespace
