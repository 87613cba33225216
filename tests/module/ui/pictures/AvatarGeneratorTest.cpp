// Letter avatars: the letter, the colour the name fixes, the metrics, and names that are
// empty, long, right-to-left or made of combining marks.
#include "module/ui/pictures/AvatarGenerator.h"

#include <gtest/gtest.h>

using namespace lumo;

using namespace Qt::StringLiterals;

namespace {

// Tests the steps that turn a name into a letter avatar, first one by one and then in the finished
// picture. The name gives a letter and, through the sum of its UTF-16 units, a hue; the size gives
// the font size and baseline. The drawing tests call generate() and compare its pixels with what
// background() and metrics() report for the same input. inkBounds finds the letter by its
// difference from the background, so those tests need fonts that have the letters used.
struct LetterCase {
    const char* name;
    QString text;
    QString letter;
};

class Letter : public ::testing::TestWithParam<LetterCase> {};

TEST_P(Letter, IsTheFirstUnitUpperCasedExceptArabicAndSpaces)
{
    EXPECT_EQ(AvatarGenerator::letter(GetParam().text), GetParam().letter);
}

// Only the first UTF-16 unit decides. A leading space or the 0x202B embedding character gives G
// instead, while a leading combining mark is returned as it is. Arabic and Korean letters have no
// upper case and stay the same.
INSTANTIATE_TEST_SUITE_P(
    Rows, Letter,
    ::testing::Values(
        LetterCase{"Latin", u"anna"_s, u"A"_s}, LetterCase{"Space", u" bob"_s, u"G"_s},
        LetterCase{"RightToLeftEmbedding", QString(QChar(0x202B)) + u"x"_s, u"G"_s},
        LetterCase{"ArabicUnchanged", u"سارة"_s, u"س"_s}, LetterCase{"Cyrillic", u"ёлка"_s, u"Ё"_s},
        LetterCase{"Korean", u"민준"_s, u"민"_s}, LetterCase{"Digit", u"7up"_s, u"7"_s},
        LetterCase{"Empty", u""_s, u""_s},
        LetterCase{"CombiningMarkFirst", QString(QChar(0x0301)) + u"a"_s, QString(QChar(0x0301))}),
    [](const auto& info) { return std::string(info.param.name); });

struct ColourCase {
    const char* name;
    QString text;
    int hue;
    QRgb rgb;
};

class Colour : public ::testing::TestWithParam<ColourCase> {};

// The hue is the sum of the name's units modulo 360: "anna" is 97 + 110 + 110 + 97 = 414, which
// wraps to 54. Channels drop their fraction instead of rounding: 0.752 * 255 = 191.76 becomes 191.
TEST_P(Colour, IsTheHueOfTheUnitSumAtSixtyPercentSaturationAndEightyBrightness)
{
    const ColourCase& c = GetParam();
    EXPECT_EQ(AvatarGenerator::hue(c.text), c.hue);
    EXPECT_EQ(AvatarGenerator::background(c.text).rgb(), c.rgb);
    const QImage avatar = AvatarGenerator::generate(c.text, 100, 100);
    ASSERT_FALSE(avatar.isNull());
    // Opposite corners lie outside the letter, so they show the plain background and that it fills
    // the picture.
    EXPECT_EQ(avatar.pixel(0, 0), c.rgb);
    EXPECT_EQ(avatar.pixel(99, 99), c.rgb);
}

// Hand-worked: brightness 0.8 is 204 at the top, 0.8 x 0.4 = 0.32 is 81 at the bottom.
INSTANTIATE_TEST_SUITE_P(
    Rows, Colour,
    ::testing::Values(ColourCase{"Anna", u"anna"_s, 54, qRgb(204, 191, 81)},   // 0.752 -> 191
                      ColourCase{"NHasHue78", u"N"_s, 78, qRgb(167, 204, 81)}, // 0.656 -> 167
                      ColourCase{"Hue0", QString(QChar(360)), 0, qRgb(204, 81, 81)},
                      ColourCase{"Hue180", QString(QChar(180)), 180, qRgb(81, 204, 204)},
                      ColourCase{"Hue300", QString(QChar(300)), 300, qRgb(204, 81, 204)},
                      ColourCase{"SumOfTwoUnits", u"zz"_s, 244, qRgb(89, 81, 204)},
                      ColourCase{"SumWrapsPast360", u"~~~~"_s, 144, qRgb(81, 204, 130)}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture size with the font size and the baseline, measured from the top, that it must give.
struct MetricsCase {
    const char* name;
    int w, h;
    int fontSize;
    double baseline;
};

class Metrics : public ::testing::TestWithParam<MetricsCase> {};

// The font size is two thirds of the width, cut to a whole number and capped at 200: 100 gives 66,
// and 450 by 100 gives 200 although its height alone would give 66. The baselines fit 0.74 of the
// height, less 0.37 for each unit cut off by the cap. For 600 that is 444 - 0.37 * (400 - 200) =
// 370; for 301 the uncapped size is already 200, so nothing is taken off.
TEST_P(Metrics, FontSizeCapsAtTwoHundredAndTheBaselineFollows)
{
    const MetricsCase& c = GetParam();
    const AvatarGenerator::Metrics m = AvatarGenerator::metrics(c.w, c.h);
    EXPECT_EQ(m.fontSize, c.fontSize);
    EXPECT_DOUBLE_EQ(m.baselineY, c.baseline);
}

INSTANTIATE_TEST_SUITE_P(Rows, Metrics,
                         ::testing::Values(MetricsCase{"Side100", 100, 100, 66, 74},
                                           MetricsCase{"Side600", 600, 600, 200, 370},
                                           MetricsCase{"Side300AtTheCap", 300, 300, 200, 222},
                                           MetricsCase{"Side301", 301, 301, 200, 222.74},
                                           MetricsCase{"Wide", 450, 100, 200, 74 - 37},
                                           MetricsCase{"Side1", 1, 1, 0, 0.74}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the letter's white ink lands: centred across, above the baseline.
QRect inkBounds(const QImage& avatar, QRgb background)
{
    // Starts null and grows by one pixel at a time. If no pixel differs by more than 30 in red or
    // blue it stays null, which callers see as an empty rectangle.
    QRect box;
    for (int y = 0; y < avatar.height(); ++y)
        for (int x = 0; x < avatar.width(); ++x)
            if (qAbs(qRed(avatar.pixel(x, y)) - qRed(background)) > 30 ||
                qAbs(qBlue(avatar.pixel(x, y)) - qBlue(background)) > 30)
                box |= QRect(x, y, 1, 1);
    return box;
}

struct DrawCase {
    const char* name;
    QString text;
    int side;
};

class Drawn : public ::testing::TestWithParam<DrawCase> {};

TEST_P(Drawn, LetterSitsCentredOnTheBaseline)
{
    const DrawCase& c = GetParam();
    const QImage avatar = AvatarGenerator::generate(c.text, c.side, c.side);
    ASSERT_EQ(avatar.size(), QSize(c.side, c.side));
    const QRect ink = inkBounds(avatar, AvatarGenerator::background(c.text).rgb());
    ASSERT_FALSE(ink.isEmpty()) << "no letter drawn";
    const double centre = ink.left() + ink.width() / 2.0;
    // The tolerance grows with the picture: 4 pixels at a side of 100 and 24 at 600. It leaves
    // room for the space fonts put beside a letter.
    EXPECT_NEAR(centre, c.side / 2.0, c.side * 0.04);
    const double baseline = AvatarGenerator::metrics(c.side, c.side).baselineY;
    // The lowest inked row should meet the baseline, 74 for a side of 100, which works for letters
    // without a part hanging below it.
    EXPECT_NEAR(ink.bottom(), baseline, c.side * 0.04) << "the letter stands on the baseline";
}

INSTANTIATE_TEST_SUITE_P(Rows, Drawn,
                         ::testing::Values(DrawCase{"LatinH", u"hanna"_s, 100},
                                           DrawCase{"LatinLarge", u"hanna"_s, 600},
                                           DrawCase{"CyrillicSha", u"шура"_s, 100},
                                           DrawCase{"HangulMieum", u"민준"_s, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

struct OddName {
    const char* name;
    QString text;
    bool drawn;
};

class OddNames : public ::testing::TestWithParam<OddName> {};

// An odd name may give a null picture, but one that is drawn must have the full size and the
// name's background. The letter itself is not checked, since some of these characters have no
// visible shape.
TEST_P(OddNames, GiveAPictureOrNullWithoutFailing)
{
    const QImage avatar = AvatarGenerator::generate(GetParam().text, 100, 100);
    EXPECT_EQ(!avatar.isNull(), GetParam().drawn);
    if (!avatar.isNull()) {
        EXPECT_EQ(avatar.size(), QSize(100, 100));
        EXPECT_EQ(avatar.pixel(0, 0), AvatarGenerator::background(GetParam().text).rgb());
    }
}

// The 500-letter name draws one letter like any other; its length only adds to the hue's sum.
// 0xD83D is the first half of a surrogate pair without its second half, and it must still give a
// picture.
INSTANTIATE_TEST_SUITE_P(
    Rows, OddNames,
    ::testing::Values(OddName{"Empty", u""_s, false}, OddName{"OneCharacter", u"x"_s, true},
                      OddName{"FiveHundredCharacters", QString(500, QChar(u'w')), true},
                      OddName{"RightToLeftArabic", u"محمد"_s, true},
                      OddName{"RightToLeftMarkFirst", QString(QChar(0x200F)) + u"ab"_s, true},
                      OddName{"CombiningOnly", QString(3, QChar(0x0301)), true},
                      OddName{"LoneSurrogate", QString(QChar(0xD83D)), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LetterAvatarLetter, WhiteAtSeventyPercentOverTheBackground)
{
    // A big letter "I" has a solid stem: its middle is the 70 % mix of white and the colour.
    const QString name = QStringLiteral("ivan");
    // At a side of 300 the font reaches its largest size, 200, so the stem is wide enough for its
    // middle to be free of smoothed edges.
    const QImage avatar = AvatarGenerator::generate(name, 300, 300);
    const QColor bg = AvatarGenerator::background(name);
    const QRect ink = inkBounds(avatar, bg.rgb());
    ASSERT_FALSE(ink.isEmpty());
    const QColor stem = avatar.pixelColor(ink.center());
    // "ivan" sums to 430, hue 70, with a red of 183, so the stem's red should be near 178.5 + 54.9
    // = 233.4. The margin of 3 covers rounding in the blend.
    EXPECT_NEAR(stem.red(), 0.7 * 255 + 0.3 * bg.red(), 3);
    EXPECT_NEAR(stem.blue(), 0.7 * 255 + 0.3 * bg.blue(), 3);
}

} // namespace
