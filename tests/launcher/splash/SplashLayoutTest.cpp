/*
 * Pins the splash's geometry and texts as plain numbers, without rendering a frame. Tables of dpi
 * values and language tags go through densityFor, tabLabels and NoltPreloader, and the resulting
 * rects, labels and icon boxes are compared with values worked out from the scale. A splash gets w
 * and h first, then init(), then its two label texts; after a later change of w and h,
 * resizeDisplay() lays it out again. The scale and the reading direction are static members of
 * NoltPreloader, shared by all splashes, so the tests read them only after making their own.
 */
#include "launcher/splash/BusyIndicator.h"
#include "launcher/splash/Density.h"
#include "launcher/splash/NoltPreloader.h"
#include "launcher/splash/TabLabels.h"

#include <memory>

#include <QFontInfo>

#include <gtest/gtest.h>

namespace zb::launcher::splash {
namespace {

using namespace Qt::StringLiterals;

// One dpi value with the density class, scale and pixel sizes it has to give. The sizes are
// written out as literals, so a wrong scale can't hide behind an expectation computed from it.
struct DensityCase {
    const char* name;
    double dpi;
    int dpiClass;
    double scale;
    char iconSize;
    // Not a plain multiple of the scale: 31 at scale 1, but 32 * scale above it, so 48 at 1.5 and
    // 64 at 2.
    int outlinedTabHeight; // in pixels
    int menuSide;
    int filterSide;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const DensityCase& c, std::ostream* os)
{
    *os << c.name;
}

class Densities : public ::testing::TestWithParam<DensityCase> {};

TEST_P(Densities, ClassGivesScaleIconsAndTabSizes)
{
    const DensityCase& c = GetParam();
    const Density d = densityFor(c.dpi);
    EXPECT_EQ(d.dpiClass, c.dpiClass);
    EXPECT_EQ(d.scale, c.scale);
    EXPECT_EQ(d.iconSize, c.iconSize);

    NoltPreloader splash({QStringLiteral("en-US"), c.dpi});
    splash.w = 1000;
    splash.h = 1600;
    splash.init();
    // The scale is a static member, so this reads what the splash made just above has left there.
    EXPECT_EQ(NoltPreloader::scaleMode, c.scale);
    EXPECT_EQ(splash.outlinedTab().rect.height(), c.outlinedTabHeight);
    EXPECT_EQ(splash.outlinedTab().stroke, c.scale);
    // Tab sizes stay fractional: at scale 1.5 the tab is 142.5 x 49.5, which is why QSizeF is
    // compared and nothing is rounded.
    EXPECT_EQ(splash.filledTab().rect.size(), QSizeF(95 * c.scale, 33 * c.scale));
    EXPECT_EQ(splash.outlinedTab().rect.width(), 95 * c.scale);
    EXPECT_EQ(splash.outlinedTab().radius, 4 * c.scale);
    EXPECT_EQ(splash.headerHeight(), 46 * c.scale);
    EXPECT_EQ(splash.menuIconRect().size(), QSizeF(c.menuSide, c.menuSide));
    EXPECT_EQ(splash.filterIconRect().size(), QSizeF(c.filterSide, c.filterSide));
    EXPECT_EQ(splash.leftLabel().font.pixelSize(), qRound(14 * c.scale));
}

// The dpi values sit on both sides of the class limits: 140 is still class 120 and 141 is 160, 200
// is 160 and 201 is 240, 560 is 480 and 561 is 640. Zero falls into the lowest class, and the
// classes 120 and 160 share scale 1.
INSTANTIATE_TEST_SUITE_P(Dpi, Densities,
                         ::testing::Values(DensityCase{"Zero", 0, 120, 1, 's', 31, 24, 28},
                                           DensityCase{"Dpi140", 140, 120, 1, 's', 31, 24, 28},
                                           DensityCase{"Dpi141", 141, 160, 1, 's', 31, 24, 28},
                                           DensityCase{"Dpi200", 200, 160, 1, 's', 31, 24, 28},
                                           DensityCase{"Dpi201", 201, 240, 1.5, 'm', 48, 36, 42},
                                           DensityCase{"Dpi280", 280, 240, 1.5, 'm', 48, 36, 42},
                                           DensityCase{"Dpi320", 320, 320, 2, 'l', 64, 48, 56},
                                           DensityCase{"Dpi400", 400, 320, 2, 'l', 64, 48, 56},
                                           DensityCase{"Dpi480", 480, 480, 3, 'u', 96, 72, 84},
                                           DensityCase{"Dpi560", 560, 480, 3, 'u', 96, 72, 84},
                                           DensityCase{"Dpi561", 561, 640, 4, 'e', 128, 96, 112},
                                           DensityCase{"Dpi900", 900, 640, 4, 'e', 128, 96, 112}),
                         [](const auto& info) { return std::string(info.param.name); });

struct LabelCase {
    const char* name;
    const char* language;
    QString posters;
    QString chat;
};
void PrintTo(const LabelCase& c, std::ostream* os)
{
    *os << c.name;
}

class Labels : public ::testing::TestWithParam<LabelCase> {};

// Only the two texts are looked up here, with no splash made; the Layout cases check how they are
// placed.
TEST_P(Labels, RowOfTheDevicesFirstLanguage)
{
    const LabelCase& c = GetParam();
    const TabLabels labels = tabLabels(QString::fromLatin1(c.language));
    EXPECT_EQ(labels.posters, c.posters);
    EXPECT_EQ(labels.chat, c.chat);
}

// Tags come with a hyphen or an underscore. Ukrainian takes the Russian row, while Brazilian
// Portuguese, Italian and an empty tag fall back to English. Chinese needs its region: zh_HK and
// zh_CN find their texts, a bare zh gets the English ones.
INSTANTIATE_TEST_SUITE_P(
    Languages, Labels,
    ::testing::Values(LabelCase{"BrazilianPortugueseIsEnglish", "pt-BR", u"Explore"_s, u"Chat"_s},
                      LabelCase{"UkrainianIsRussian", "uk-UA", u"Каталог"_s, u"Чат"_s},
                      LabelCase{"Russian", "ru_RU", u"Каталог"_s, u"Чат"_s},
                      LabelCase{"Arabic", "ar-EG", u"اكتشف"_s, u"دردشة"_s},
                      LabelCase{"German", "de-DE", u"Erkunden"_s, u"Chat"_s},
                      LabelCase{"French", "fr", u"Explorer"_s, u"Chatter"_s},
                      LabelCase{"Turkish", "tr-TR", u"Keşfet"_s, u"Sohbet"_s},
                      LabelCase{"SpanishOfSpain", "es_ES", u"Explorar"_s, u"Chat"_s},
                      LabelCase{"SpanishOfMexico", "es-MX", u"Explorar"_s, u"Chat"_s},
                      LabelCase{"Korean", "ko-KR", u"탐색"_s, u"채팅"_s},
                      LabelCase{"Japanese", "ja", u"探究する"_s, u"チャット"_s},
                      LabelCase{"ChineseOfHongKongIsTraditional", "zh_HK", u"探索"_s, u"聊天"_s},
                      LabelCase{"ChineseSimplified", "zh_CN", u"探索"_s, u"聊天"_s},
                      LabelCase{"BareChineseIsEnglish", "zh", u"Explore"_s, u"Chat"_s},
                      LabelCase{"Italian", "it-IT", u"Explore"_s, u"Chat"_s},
                      LabelCase{"Empty", "", u"Explore"_s, u"Chat"_s}),
    [](const auto& info) { return std::string(info.param.name); });

// A splash made as the host makes it: size, init, the two labels.
std::unique_ptr<NoltPreloader> made(const QString& language, double dpi, int w, int h)
{
    // No parent item is given, so the returned pointer is the sole owner of the splash.
    auto splash = std::make_unique<NoltPreloader>(SplashDevice{language, dpi});
    splash->w = w;
    splash->h = h;
    splash->init();
    const TabLabels labels = tabLabels(language);
    splash->postersTab(labels.posters);
    splash->chatTab(labels.chat);
    return splash;
}

// rightToLeft and embeddedFont are expected values, not inputs: Arabic alone mirrors, and the
// embedded font is used for English and Russian but not for Arabic, Japanese, Korean or Chinese.
struct MirrorCase {
    const char* name;
    const char* language;
    double dpi;
    bool rightToLeft;
    bool embeddedFont;
};
void PrintTo(const MirrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class Layout : public ::testing::TestWithParam<MirrorCase> {};

TEST_P(Layout, ExploreLabelSitsInTheFilledTabAndTheHeaderMirrorsForArabic)
{
    const MirrorCase& c = GetParam();
    const int w = 720;
    const int h = 1280;
    auto splash = made(QString::fromLatin1(c.language), c.dpi, w, h);
    const double s = NoltPreloader::scaleMode;
    EXPECT_EQ(NoltPreloader::rightToLeft, c.rightToLeft);
    EXPECT_EQ(splash->embeddedFont(), c.embeddedFont);

    // The filled tab is on the reading side and rounded on its outer corners.
    const NoltPreloader::Tab& filled = splash->filledTab();
    const NoltPreloader::Tab& outlined = splash->outlinedTab();
    // The two tabs lie side by side, 95 * s apart, and swap places for Arabic: at scale 2 the
    // filled one starts at 190 and the outlined one at 0.
    EXPECT_EQ(filled.rect.x(), c.rightToLeft ? 95 * s : 0);
    EXPECT_EQ(filled.rect.y(), 0);
    EXPECT_EQ(filled.stroke, 0);
    EXPECT_EQ(filled.roundedLeft, !c.rightToLeft);
    EXPECT_EQ(outlined.rect.x(), c.rightToLeft ? 0 : 95 * s);
    // One pixel at any density, unlike the other offsets, which grow with the scale.
    EXPECT_EQ(outlined.rect.y(), 1);
    EXPECT_EQ(outlined.roundedLeft, c.rightToLeft);

    const TabLabels labels = tabLabels(QString::fromLatin1(c.language));
    // leftLabel() and rightLabel() go by position and not by meaning, so the explore text is in
    // the right one when the header is mirrored.
    const NoltPreloader::Label& explore =
        c.rightToLeft ? splash->rightLabel() : splash->leftLabel();
    const NoltPreloader::Label& chat = c.rightToLeft ? splash->leftLabel() : splash->rightLabel();
    const ArabicStringUtils shaper;
    // For Arabic the label has to hold the shaped text, not the string as tabLabels returns it.
    EXPECT_EQ(explore.text,
              c.rightToLeft ? shaper.GetCorrectArabic(labels.posters) : labels.posters);
    EXPECT_EQ(chat.text, c.rightToLeft ? shaper.GetCorrectArabic(labels.chat) : labels.chat);
    EXPECT_EQ(explore.color, QColor(0xF8A30A));
    EXPECT_EQ(chat.color, QColor(Qt::white));
    // Each label is centred in its tab (one pixel right), on whole pixels.
    for (const auto& [label, tab] : {std::pair{&explore, &filled}, std::pair{&chat, &outlined}}) {
        EXPECT_FALSE(label->box.isEmpty());
        // The tolerance leaves room for moving the box to a whole pixel, which shifts its centre
        // by up to half a pixel.
        EXPECT_NEAR(label->box.center().x(), tab->rect.center().x() + 1, 1.0);
        EXPECT_EQ(label->box.x(), std::round(label->box.x()));
        EXPECT_EQ(label->box.y(), std::round((33 * s - label->box.height()) / 2 - 1));
    }

    EXPECT_EQ(splash->size(), QSizeF(w, h));
    // With w = 720 and scale 2 the group starts at (720 - 384) / 2 + 2 = 170, 14 pixels down.
    EXPECT_EQ(splash->tabGroupPosition(), QPointF((w - 192 * s) / 2 + s, 7 * s));
    const QRectF menu = splash->menuIconRect();
    const QRectF filter = splash->filterIconRect();
    EXPECT_EQ(menu.y(), 11 * s);
    EXPECT_EQ(filter.y(), 9 * s);
    // At 720 wide and scale 2 the 48 pixel menu icon is at x = 20, or at 720 - 48 - 20 = 652 for
    // Arabic. The filter icon takes the opposite side with its own margin of 8 * s.
    EXPECT_EQ(menu.x(), c.rightToLeft ? w - menu.width() - 10 * s : 10 * s);
    EXPECT_EQ(filter.x(), c.rightToLeft ? 8 * s : w - filter.width() - 8 * s);
}

INSTANTIATE_TEST_SUITE_P(Languages, Layout,
                         ::testing::Values(MirrorCase{"English", "en-US", 160, false, true},
                                           MirrorCase{"Russian", "ru-RU", 320, false, true},
                                           MirrorCase{"Arabic", "ar-EG", 320, true, false},
                                           MirrorCase{"ArabicLowDensity", "ar", 120, true, false},
                                           MirrorCase{"Japanese", "ja-JP", 480, false, false},
                                           MirrorCase{"Korean", "ko", 160, false, false},
                                           MirrorCase{"Chinese", "zh-TW", 160, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SplashResize, MovesTheHeaderAndSpinnerButKeepsTheLabels)
{
    auto splash = made(QStringLiteral("ar"), 320, 720, 1280);
    // Copies, not references: the labels are compared after the resize with what they were before
    // it.
    const NoltPreloader::Label left = splash->leftLabel();
    const NoltPreloader::Label right = splash->rightLabel();
    const double s = NoltPreloader::scaleMode;
    const int radius = splash->spinner()->radius;
    EXPECT_EQ(splash->spinner()->position(), QPointF(360 - radius - 3 * s, 640));

    splash->w = 1280;
    splash->h = 720;
    // w and h are plain fields, so the new size reaches the layout through this call.
    splash->resizeDisplay();
    EXPECT_EQ(splash->size(), QSizeF(1280, 720));
    EXPECT_EQ(splash->tabGroupPosition(), QPointF((1280 - 192 * s) / 2 + s, 7 * s));
    EXPECT_EQ(splash->menuIconRect().x(), 1280 - splash->menuIconRect().width() - 10 * s);
    EXPECT_EQ(splash->spinner()->position(), QPointF(640 - radius - 3 * s, 360));
    EXPECT_EQ(splash->leftLabel().text, left.text);
    EXPECT_EQ(splash->leftLabel().box, left.box);
    EXPECT_EQ(splash->rightLabel().box, right.box);
}

// Until its first frame the spinner keeps the radius it was made with, and the layout
// takes the radius it has at that moment.
TEST(SplashResize, SpinnerIsPlacedByItsCurrentRadius)
{
    auto splash = made(QStringLiteral("en"), 320, 720, 1280);
    // An ASSERT, because the literal positions below are worked out from this radius: 360 - 18 - 6
    // = 336 before the step and 360 - 36 - 6 = 318 after it.
    ASSERT_EQ(splash->spinner()->radius, 18);
    EXPECT_EQ(splash->spinner()->x(), 360 - 18 - 6);
    splash->spinner()->step();
    ASSERT_EQ(splash->spinner()->radius, 36);
    splash->resizeDisplay();
    EXPECT_EQ(splash->spinner()->x(), 360 - 36 - 6);
}

} // namespace
} // namespace zb::launcher::splash
