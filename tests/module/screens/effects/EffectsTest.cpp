// The price list's order, the effects' display rules and the clips' random settings.
#include "ManualClock.h"
#include "Scripted.h"
#include "module/core/ModuleState.h"
#include "module/screens/effects/ActionEffects.h"
#include "module/screens/effects/EffectClips.h"
#include "module/ui/FrameTicker.h"

#include <cmath>
#include <memory>

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace lumo;
using namespace Qt::StringLiterals;

namespace {

// Builds one server price record. The price is a QVariant, so a row can give it as a number or as
// text.
QVariantMap cost(const char* name, QVariant price)
{
    return {{QStringLiteral("name"), QString::fromLatin1(name)}, {QStringLiteral("price"), price}};
}

// Reads the names in list order, so one comparison checks both which entries are present and how
// they are sorted. An entry that is no map gives an empty name instead of being skipped, so it
// would show up as a mismatch.
QStringList names(const QVariantList& list)
{
    QStringList out;
    for (const QVariant& r : list)
        out << r.toMap().value(QStringLiteral("name")).toString();
    return out;
}

// The price list sits in static state shared by the whole test program. Resetting before and after
// each test keeps one test's prices out of the next, even when a test stops early at an ASSERT.
class EffectsTest : public ::testing::Test {
protected:
    EffectsTest() { resetModuleState(); }
    ~EffectsTest() override { resetModuleState(); }
    zb::test::ManualClock clock{1000};
};

// ---- price list ----

struct PriceRow {
    // Also becomes the suffix of the test's name, so it may hold only letters, digits and
    // underscores and must be unique among the rows.
    const char* name;
    // The value as the server would send it: a map, a list or nothing valid.
    QVariant server;
    QStringList order;
};
// GoogleTest finds this overload through the argument's namespace and prints the row's name in
// place of its raw bytes.
void PrintTo(const PriceRow& r, std::ostream* os)
{
    *os << r.name;
}

class PriceOrder : public EffectsTest, public ::testing::WithParamInterface<PriceRow> {};

// Sets the raw server value and checks the list derived from it. The raw value must read back
// unchanged, whatever was added, sorted or left out on the way to the list.
TEST_P(PriceOrder, HighestFirstWithTheDrawing)
{
    // The spy has to exist before the setter runs, or the one signal would be missed.
    QSignalSpy changed(ActionEffects::notifier(), &ActionEffects::effectsCostArraylistChanged);
    ActionEffects::setEffectsCost(GetParam().server);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(ActionEffects::effectsCost(), GetParam().server);
    const QVariantList list = ActionEffects::effectsCostArraylist();
    EXPECT_EQ(names(list), GetParam().order);
    // The drawing is checked here too, so the entry added to the server's records must have the
    // same type as they do.
    for (const QVariant& r : list)
        EXPECT_EQ(r.toMap().value(QStringLiteral("type")).toString(), u"effect");
    const auto draw = std::find_if(list.begin(), list.end(), [](const QVariant& r) {
        return r.toMap().value(QStringLiteral("name")) == ActionEffects::MAGIC_DRAW;
    });
    // An ASSERT, because the next line dereferences the iterator.
    ASSERT_NE(draw, list.end());
    EXPECT_EQ(draw->toMap().value(QStringLiteral("price")).toInt(), 30);
}

// The drawing costs 30 and is sorted in with the rest: 50, 30, 10 puts it in the middle, while 90,
// 40, 31, 30 puts it last. In the row with text prices, comparing as text would put "9" ahead of
// "100"; as numbers the order is 100, 30, 9.
INSTANTIATE_TEST_SUITE_P(
    Rows, PriceOrder,
    ::testing::Values(
        PriceRow{"MapOfTwo",
                 QVariantMap{{u"a"_s, cost("tomato", 10)}, {u"b"_s, cost("kiss", 50)}},
                 {u"kiss"_s, u"magic_draw"_s, u"tomato"_s}},
        PriceRow{"ListOfTwo",
                 QVariantList{cost("tomato", 10), cost("kiss", 50)},
                 {u"kiss"_s, u"magic_draw"_s, u"tomato"_s}},
        PriceRow{"AllAboveThePriceOfTheDrawing",
                 QVariantList{cost("petals", 40), cost("diamonds", 90), cost("kiss", 31)},
                 {u"diamonds"_s, u"petals"_s, u"kiss"_s, u"magic_draw"_s}},
        PriceRow{
            "PricesAsTextSortAsNumbers",
            QVariantList{cost("tomato", QStringLiteral("9")), cost("kiss", QStringLiteral("100"))},
            {u"kiss"_s, u"magic_draw"_s, u"tomato"_s}},
        PriceRow{"NoRecordsLeavesTheDrawingAlone", QVariant(), {u"magic_draw"_s}},
        PriceRow{"EmptyMap", QVariantMap(), {u"magic_draw"_s}},
        PriceRow{"EntriesThatAreNoRecordsLeftOut",
                 QVariantList{u"tomato"_s, 12, cost("kiss", 50)},
                 {u"kiss"_s, u"magic_draw"_s}}),
    [](const auto& info) { return std::string(info.param.name); });

// Before the first set the list has no entries at all, not even the drawing. That differs from
// setting an invalid value or an empty map, which leaves the drawing as the one entry.
TEST_F(EffectsTest, PriceListStartsEmptyAndResets)
{
    EXPECT_TRUE(ActionEffects::effectsCostArraylist().isEmpty());
    // The starting value is an empty map and not an invalid QVariant.
    EXPECT_EQ(ActionEffects::effectsCost(), QVariant(QVariantMap()));
    // Fills the list first, so that the reset has something to clear.
    ActionEffects::setEffectsCost(QVariantList{cost("kiss", 50)});
    resetModuleState();
    EXPECT_TRUE(ActionEffects::effectsCostArraylist().isEmpty());
}

// ---- display rules ----

struct RuleRow {
    const char* id;
    // Whether the id has a display rule. When false, the remaining fields are fillers that the
    // test does not compare.
    bool plays;
    ActionEffects::Clip clip;
    int shownMs;
    bool fades;
};
void PrintTo(const RuleRow& r, std::ostream* os)
{
    *os << r.id;
}

class EffectRules : public ::testing::TestWithParam<RuleRow> {};

// Looks up the rule by the effect's id and then builds the clip it names, so a rule cannot point
// to a clip that the factory does not make.
TEST_P(EffectRules, ClipAndTime)
{
    const auto rule = ActionEffects::rule(QString::fromLatin1(GetParam().id));
    // Must stop the test on a mismatch: going on with an empty optional would read a rule that is
    // not there.
    ASSERT_EQ(rule.has_value(), GetParam().plays);
    if (!rule)
        return;
    EXPECT_EQ(rule->clip, GetParam().clip);
    EXPECT_EQ(rule->shownMs, GetParam().shownMs);
    EXPECT_EQ(rule->fades, GetParam().fades);
    // The caller owns the clip that make returns.
    std::unique_ptr<EffectClip> made(ActionEffects::make(rule->clip));
    EXPECT_NE(made, nullptr);
}

using C = ActionEffects::Clip;
// The ids are matched exactly: "snow_ball" plays the snow clip while "snow" has no rule. The
// drawing is on the price list but has no clip of its own.
INSTANTIATE_TEST_SUITE_P(Rows, EffectRules,
                         ::testing::Values(RuleRow{"tomato", true, C::Tomato, 1300, false},
                                           RuleRow{"petals", true, C::Petals, 15000, true},
                                           RuleRow{"kiss", true, C::Kiss, 4000, false},
                                           RuleRow{"snow_ball", true, C::Snow, 1500, false},
                                           RuleRow{"diamonds", true, C::Diamonds, 15000, true},
                                           RuleRow{"magic_draw", false, C::Tomato, 0, false},
                                           RuleRow{"snow", false, C::Tomato, 0, false},
                                           RuleRow{"", false, C::Tomato, 0, false}),
                         [](const auto& info) {
                             // GoogleTest does not accept an empty test name, so the row with the
                             // empty id needs a substitute.
                             const std::string id = info.param.id;
                             return id.empty() ? std::string("empty") : id;
                         });

// ---- tomato ----

struct TomatoRow {
    const char* name;
    // The values handed out in turn: first the mirroring, then x, then y.
    QList<double> random;
    bool mirrored;
    double x, y;
};
void PrintTo(const TomatoRow& r, std::ostream* os)
{
    *os << r.name;
}

class TomatoPlace : public EffectsTest, public ::testing::WithParamInterface<TomatoRow> {};

// The place is drawn in start(), so the clip has to be started before its position is read.
TEST_P(TomatoPlace, MirrorImagesWithinTheBox)
{
    TomatoClip clip(scripted(GetParam().random));
    clip.start();
    EXPECT_EQ(clip.mirrored(), GetParam().mirrored);
    EXPECT_DOUBLE_EQ(clip.splatX(), GetParam().x);
    EXPECT_DOUBLE_EQ(clip.splatY(), GetParam().y);
}

// A first value below 0.5 mirrors; 0.5 itself does not. Plain x is -100 + 270 x the second value,
// giving -100 to 170. Mirrored x is 500 minus that: for 0.5, 500 - 35 = 465. In both cases y is
// 270 x the third value, so 0.9 gives 243.
INSTANTIATE_TEST_SUITE_P(
    Rows, TomatoPlace,
    ::testing::Values(TomatoRow{"LowHalfMirrors", {0.4, 0.5, 0.5}, true, 465, 135},
                      TomatoRow{"HighHalfDoesNot", {0.5, 0, 0.9}, false, -100, 243},
                      TomatoRow{"LeftmostMirrored", {0, 0, 0}, true, 600, 0},
                      TomatoRow{"RightmostPlain", {0.99, 1, 1}, false, 170, 270}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- falling particles ----

struct ParticleRow {
    const char* name;
    FallingClip::Kind kind;
    // True for a clip's opening particles, which draw their own y. False for a respawn, which
    // starts just above the box and takes one value fewer from the source.
    bool first;
    QList<double> random;
    FallingClip::Particle want;
};
void PrintTo(const ParticleRow& r, std::ostream* os)
{
    *os << r.name;
}

class ParticleSettings : public EffectsTest, public ::testing::WithParamInterface<ParticleRow> {};

// Runs a single spawn on scripted values. Since each setting takes the next value in turn, adding,
// dropping or swapping a draw shifts the later settings and fails the rows.
TEST_P(ParticleSettings, DrawnFromTheRandomSource)
{
    const ParticleRow& row = GetParam();
    FallingClip clip(row.kind, scripted(row.random));
    FallingClip::Particle p;
    clip.spawn(p, row.first);
    const FallingClip::Particle& w = row.want;
    EXPECT_EQ(p.look, w.look);
    // The settings are sums and products of fractions such as 1/3, so they are compared with a
    // tolerance; look and blur are whole numbers and must match exactly.
    EXPECT_NEAR(p.k, w.k, 1e-9);
    EXPECT_NEAR(p.x, w.x, 1e-9);
    EXPECT_NEAR(p.y, w.y, 1e-9);
    EXPECT_NEAR(p.rotation, w.rotation, 1e-9);
    EXPECT_NEAR(p.spin, w.spin, 1e-9);
    EXPECT_NEAR(p.drift, w.drift, 1e-9);
    EXPECT_NEAR(p.fall, w.fall, 1e-9);
    EXPECT_NEAR(p.alpha, w.alpha, 1e-9);
    EXPECT_EQ(p.blur, w.blur);
    EXPECT_NEAR(p.glitter, w.glitter, 1e-9);
}

// Builds the expected particle. The arguments do not follow the draw order: glitter comes second
// for both kinds and is 0 for petals, and drift is 0 for diamonds. The height is not set, as no
// row compares it.
FallingClip::Particle particle(int look, double glitter, double k, double x, double y, double rot,
                               double spin, double drift, double fall, double alpha, int blur)
{
    FallingClip::Particle p;
    p.look = look;
    p.glitter = glitter;
    p.k = k;
    p.x = x;
    p.y = y;
    p.rotation = rot;
    p.spin = spin;
    p.drift = drift;
    p.fall = fall;
    p.alpha = alpha;
    p.blur = blur;
    return p;
}

using K = FallingClip::Kind;
// Draw order: look, (diamonds: glitter), scale, x, (first: y), rotation, spin, (petals: drift),
// fall, blur.
INSTANTIATE_TEST_SUITE_P(
    Rows, ParticleSettings,
    ::testing::Values(
        // k 1.3 against the focus 1.5: fall 4 - 0.2 + 0.5, alpha 1 - 0.1, blur |trunc(-1 + 4.5)|.
        ParticleRow{"PetalFirst",
                    K::Petals,
                    true,
                    {0.5, 0.5, 0.2, 0.4, 0.25, 0.75, 0.75, 0.5, 0.9},
                    particle(2, 0, 1.3, 100, -200, 90, 2.5, 1, 4.3, 0.9, 3)},
        // Respawn: y = -2 x height (30 x 0.9); the blur's negative value counts by its size.
        ParticleRow{"PetalRespawnAtTheSmallestScale",
                    K::Petals,
                    false,
                    {0, 0, 0.5, 0, 0, 0, 0, 0},
                    particle(0, 0, 0.9, 250, -54, 0, -5, -2, 3.4, 0.7, 3)},
        ParticleRow{"PetalBlurRoundsTowardZero",
                    K::Petals,
                    true,
                    {0, 0.5, 0, 0, 0, 0.5, 0.5, 0, 0.1},
                    particle(0, 0, 1.3, 0, 0, 0, 0, 0, 3.8, 0.9, 0)},
        // k 0.25 against the focus 0.2: fall 6 + 0.05 + 3 x 1/3, spin 2 x -1 + 4.
        ParticleRow{"DiamondFirst",
                    K::Diamonds,
                    true,
                    {0.9, 0.3, 0.5, 0.5, 0.1, 0.5, 0, 1.0 / 3, 0},
                    particle(2, 0.3, 0.25, 250, -50, 180, 2, 0, 7.05, 1, 0)},
        // Respawn: x over [-100, 600), y = -height (110 x 0.15); the fastest spin is near 6.
        ParticleRow{"DiamondRespawnWide",
                    K::Diamonds,
                    false,
                    {0, 0.5, 0, 0, 0, 0.999, 0, 0.99},
                    particle(0, 0.5, 0.15, -100, -16.5, 0, 5.996, 0, 5.95, 1, 4)}),
    [](const auto& info) { return std::string(info.param.name); });

// Steps a full clip with a repeatable random source and checks the limits after each frame. A
// petal falls at least 3.4 a frame, so 2000 frames cover 6800 or more, enough for every petal to
// pass the box of 500 several times.
TEST_F(EffectsTest, ParticlesStayInTheirRangesOverManyRespawns)
{
    for (const K kind : {K::Petals, K::Diamonds}) {
        const bool petals = kind == K::Petals;
        FallingClip clip(kind, seeded(7));
        clip.start();
        ASSERT_EQ(int(clip.particles().size()), petals ? 30 : 32);
        const FallingClip::Params pr = FallingClip::params(kind);
        for (int f = 0; f < 2000; ++f) {
            clip.step();
            for (const FallingClip::Particle& p : clip.particles()) {
                // ASSERT and not EXPECT, so a broken range stops at the first bad particle instead
                // of reporting thousands.
                ASSERT_GE(p.k, pr.kMin);
                ASSERT_LT(p.k, pr.kMax);
                // This is the respawn line: two heights below the box for petals, 1.2 for
                // diamonds. A particle that crosses it is moved back above within the same step,
                // so none is found past it.
                ASSERT_LE(p.y, 500 + (petals ? 2 : 1.2) * p.height) << "respawned past the box";
                ASSERT_GE(p.spin, petals ? -5 : 2);
                ASSERT_LT(p.spin, petals ? 5 : 6);
                ASSERT_LE(p.blur, 5);
            }
        }
    }
}

TEST_F(EffectsTest, AParticlePastTheBottomStartsAgainAbove)
{
    FallingClip clip(K::Petals, scripted({0.5}));
    FallingClip::Particle p;
    clip.spawn(p, true);
    // With 0.5 for every draw the scale is 1.3, the height 39 and the fall 4.3. The line lies at
    // 578, y starts at 573.71, and one move takes it to 578.01, just past the line, so it restarts
    // at -78.
    p.y = 500 + 2 * p.height - p.fall + 0.01; // one frame from the respawn line
    clip.move(p);
    EXPECT_LT(p.y, 0);
    EXPECT_DOUBLE_EQ(p.y, -2 * p.height);
}

// Tiles use names with the "ef_" prefix, unlike the bare ids of the rules. The clips come back
// already running; a bare id or the drawing gives null.
TEST_F(EffectsTest, TilesAskForStartedClipsByTypeName)
{
    for (const char* name : {"ef_tomato", "ef_petals", "ef_snow", "ef_kiss", "ef_diamonds"}) {
        std::unique_ptr<EffectClip> clip(ActionEffects::byName(QString::fromLatin1(name)));
        ASSERT_NE(clip, nullptr) << name;
        EXPECT_TRUE(clip->running()) << name;
    }
    EXPECT_EQ(ActionEffects::byName(QStringLiteral("tomato")), nullptr);
    EXPECT_EQ(ActionEffects::byName(QStringLiteral("ef_magic_draw")), nullptr);
}

// Each tick of the shared ticker moves a running clip on by one frame. Stopping must both rewind
// the count and end the ticks, so the test ticks once more afterwards.
TEST_F(EffectsTest, StopPutsTheClipBackAtItsStart)
{
    std::unique_ptr<EffectClip> clip(ActionEffects::ef_kiss());
    clip->start();
    EXPECT_TRUE(clip->running());
    for (int i = 0; i < 5; ++i)
        FrameTicker::instance().tick();
    EXPECT_EQ(clip->frame(), 5);
    clip->stop();
    EXPECT_FALSE(clip->running());
    EXPECT_EQ(clip->frame(), 0);
    FrameTicker::instance().tick();
    EXPECT_EQ(clip->frame(), 0) << "a stopped clip takes no frames";
}

// ---- blur ----

// The box blur written the plain way: each pixel the window's sum (cut at the ends) over the
// full span, along the rows and then the columns.
QImage plainBoxBlur(QImage img, int radius)
{
    const int span = 2 * radius + 1;
    for (bool rows : {true, false}) {
        // Keeps the input of this pass. The first setPixel detaches img from it, so pixels already
        // written do not feed into the sums of their neighbours.
        const QImage in = img;
        const int n = rows ? img.width() : img.height();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                std::array<int, 4> sum{};
                for (int k = -radius; k <= radius; ++k) {
                    const int i = (rows ? x : y) + k;
                    // Pixels outside the image add nothing, yet the sum is still divided by the
                    // full span, so edges fade. A lone pixel of alpha 255 at radius 3 becomes 255
                    // / 7 = 36 after the rows and 36 / 7 = 5 after the columns.
                    if (i < 0 || i >= n)
                        continue;
                    const QRgb v = in.pixel(rows ? i : x, rows ? y : i);
                    sum[0] += qRed(v), sum[1] += qGreen(v), sum[2] += qBlue(v), sum[3] += qAlpha(v);
                }
                // The division cuts off the fraction in each pass, so a blur compared with this
                // one for equality has to round at the same points.
                img.setPixel(x, y,
                             qRgba(sum[0] / span, sum[1] / span, sum[2] / span, sum[3] / span));
            }
    }
    return img;
}

struct BlurRow {
    const char* name;
    QSize size;
    int radius;
};
void PrintTo(const BlurRow& r, std::ostream* os)
{
    *os << r.name;
}
class Blur : public ::testing::TestWithParam<BlurRow> {};

TEST_P(Blur, InPlaceMatchesThePlainBoxBlur)
{
    const BlurRow& row = GetParam();
    // Premultiplied pixels from a fixed pattern, each channel at most the alpha.
    QImage source(row.size, QImage::Format_ARGB32_Premultiplied);
    // A fixed start makes the same picture on each run; the unsigned arithmetic wraps by
    // definition.
    uint32_t seed = 7;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            const int a = int(seed >> 24);
            source.setPixel(x, y,
                            qRgba(a * int((seed >> 8) & 0xFF) / 255,
                                  a * int((seed >> 16) & 0xFF) / 255, a / 2, a));
        }
    const QImage kept = source.copy();
    // Shares its pixels with source until written to. Blurring in place must therefore detach
    // first, which the last check of this test confirms.
    QImage once = source;
    EffectArt::blurInPlace(once, row.radius, 1);
    EXPECT_EQ(once, plainBoxBlur(source, row.radius));
    EXPECT_EQ(EffectArt::blurred(source, row.radius, 2),
              plainBoxBlur(plainBoxBlur(source, row.radius), row.radius));
    EXPECT_EQ(source, kept) << "a shared copy is left alone";
}

// The rows cover windows larger than the picture as well as ordinary ones. At radius 3 on a height
// of 3, each column window of 7 spans the whole column and is cut at the ends.
INSTANTIATE_TEST_SUITE_P(Rows, Blur,
                         ::testing::Values(BlurRow{"OnePixel", {1, 1}, 3},
                                           BlurRow{"Wide", {9, 4}, 1},
                                           BlurRow{"RadiusPastTheHeight", {7, 3}, 3},
                                           BlurRow{"Square", {16, 16}, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
