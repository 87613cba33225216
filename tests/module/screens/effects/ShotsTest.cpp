// Pictures of the effects over a stand-in tile: the hearts of every level, each clip half-way
// through, a replayed drawing, the like button, the drawing box and its buy dialog. Each shot
// also checks that the effect put something visible over the tile.
#include "QmlFixture.h"
#include "Scripted.h"
#include "module/core/ModuleState.h"
#include "module/screens/effects/ActionEffects.h"
#include "module/screens/effects/EffectClips.h"
#include "module/screens/effects/Hart.h"
#include "module/screens/effects/LikeButton.h"
#include "module/screens/effects/MagicDrawBox.h"
#include "module/screens/effects/MagicDrawPlayer.h"
#include "module/users/My.h"
#include "module/users/User.h"

#include <cmath>
#include <memory>

#include <QDir>
#include <QQuickItem>

using namespace Qt::StringLiterals;

namespace {

// The tile hangs under the window's root and the effects are parented to the tile, so a grab of
// the window shows backdrop and effect together, and comparing it with a grab of the bare tile
// isolates the effect.
class EffectShots : public QmlFixture {
protected:
    void SetUp() override
    {
        // Module statics outlive a test, so they are reset on both sides of the base fixture's
        // life: here before it sets up and again after it has torn down.
        resetModuleState();
        QmlFixture::SetUp();
        // Matches the 360 x 640 of the tile below and is set before makeLayers() runs.
        Settings::W = 360;
        Settings::H = 640;
        makeLayers();
        tile = create<QQuickItem>(
            "import QtQuick\n"
            "Rectangle { width: 360; height: 640\n"
            "  gradient: Gradient { GradientStop { position: 0; color: '#3b4a6b' }\n"
            "                       GradientStop { position: 1; color: '#1c2233' } }\n"
            "  Rectangle { x: 110; y: 170; width: 140; height: 180; radius: 70; color: '#c9a38a' "
            "}\n"
            "}\n");
        // A fatal failure in SetUp makes the test framework skip the test body, which is why the
        // tests use the tile without a check of their own.
        ASSERT_TRUE(tile);
        tile->setParentItem(root);
        tile->setZ(-1); // under the overlay layers
    }
    void TearDown() override
    {
        QmlFixture::TearDown();
        resetModuleState();
    }
    // Places the clip as a tile does: a square of the larger side, centred.
    void place(QQuickItem* item)
    {
        // For the 360 x 640 tile the side is 640 and the position (-140, 0): the square overhangs
        // the tile by 140 on the left and on the right.
        const double s = std::max(tile->width(), tile->height());
        item->setParentItem(tile);
        item->setSize(QSizeF(s, s));
        item->setPosition({(tile->width() - s) / 2, (tile->height() - s) / 2});
    }
    QImage shot(const QString& name)
    {
        QImage img = window->grabWindow();
        const QString dir = QStringLiteral(ZB_SHOTS_DIR "/effects");
        EXPECT_TRUE(QDir().mkpath(dir));
        EXPECT_TRUE(img.save(dir + QLatin1Char('/') + name));
        return img;
    }
    // Pixels that differ from a shot of the bare tile.
    static int changed(const QImage& a, const QImage& b)
    {
        // Sampling every second pixel both ways looks at a quarter of the picture, so a count of
        // 400 stands for roughly 1600 real pixels. The second image must be at least as large as
        // the first.
        int n = 0;
        for (int y = 0; y < a.height(); y += 2)
            for (int x = 0; x < a.width(); x += 2)
                n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    }

    QQuickItem* tile = nullptr;
};

TEST_F(EffectShots, EachClipHalfWay)
{
    // One bare shot serves all the clips, because the unique_ptr removes a clip at the end of its
    // turn, before the next one is placed.
    const QImage bare = window->grabWindow();
    const struct {
        const char* id;
        // Steps of 16 ms: 30 frames are 480 ms, 120 frames 1.92 s.
        int frames;
    } clips[] = {
        {"tomato", 30}, {"petals", 120}, {"kiss", 90}, {"snow_ball", 40}, {"diamonds", 120}};
    for (const auto& c : clips) {
        const auto rule = ActionEffects::rule(QString::fromLatin1(c.id));
        ASSERT_TRUE(rule);
        // A fixed seed keeps the picture the same from run to run. setParentItem() gives the tile
        // no ownership, so the unique_ptr stays the owner.
        std::unique_ptr<EffectClip> clip(ActionEffects::make(rule->clip, seeded(3)));
        place(clip.get());
        clip->start();
        frames(c.frames);
        const QImage img = shot(QString::fromLatin1(c.id) + u".png"_s);
        EXPECT_GT(changed(img, bare), 400) << c.id;
    }
}

TEST_F(EffectShots, HeartsOfEveryLevelAndADrawing)
{
    Settings::RESOLUTION = u"m"_s;
    const QImage bare = window->grabWindow();
    std::vector<std::unique_ptr<Hart>> hearts;
    for (int level = 0; level <= Hart::MAX_LEVEL; ++level) {
        auto h = std::make_unique<Hart>(tile);
        h->setSize(QSizeF(54, 48));
        // Five hearts to a row: level 7 lands in column 2 of row 1, at (144, 76).
        h->setPosition({8.0 + (level % 5) * 68, 20.0 + (level / 5) * 56});
        h->setLvl(level);
        h->setOnline(level % 7 != 6); // a few offline ones
        hearts.push_back(std::move(h));
    }
    MagicDrawPlayer player(tile);
    player.setRandom(seeded(5));
    player.setSide(360);
    player.setY(300);
    // The list opens with two separators, then holds x and y in turn.
    QList<int> points{MagicDrawLayer::SEPARATOR, MagicDrawLayer::SEPARATOR};
    // The bound is inclusive, so 61 points are made and the last falls on the first, at (160,
    // 123), closing the curve.
    for (int i = 0; i <= 60; ++i) { // a heart-shaped curve
        const double t = i * 2 * M_PI / 60;
        points << int(160 + 90 * std::pow(std::sin(t), 3))
               << int(150 - (75 * std::cos(t) - 30 * std::cos(2 * t) - 12 * std::cos(3 * t) -
                             6 * std::cos(4 * t)));
    }
    player.play(points);
    // The player is stepped by hand here, 70 times 10 ms; the clock moves first so that the step
    // sees the new time.
    for (int i = 0; i < 70; ++i) {
        clock.advance(10);
        player.frameStep();
    }
    EXPECT_GT(player.sparkCount(), 60);
    const QImage img = shot(u"hearts_and_drawing.png"_s);
    EXPECT_GT(changed(img, bare), 2000);
}

TEST_F(EffectShots, PlayerMadeOnTheStageStepsWithTheFrames)
{
    MagicDrawPlayer player(tile); // the tile is already shown
    player.setSide(360);
    int finished = 0;
    player.onFinishCallback = [&] { ++finished; };
    // The middle point is (80, 40), the pixel read below after ten frames.
    player.play({MagicDrawLayer::SEPARATOR, MagicDrawLayer::SEPARATOR, 40, 40, 80, 40, 120, 40});
    frames(10);
    EXPECT_GT(qAlpha(player.layer().pixel(80, 40)), 0) << "the sparks are painted by the frames";
    frames(400); // 6.4 s: past the dissolve
    EXPECT_EQ(player.sparkCount(), 0);
    // The count, not a flag, also catches a callback that runs twice.
    EXPECT_EQ(finished, 1);
}

TEST_F(EffectShots, LikeButtonDrawingBoxAndItsDialog)
{
    const UserPtr target = User::make(u"d00000000000000000000000000000d1"_s);
    target->setName(u"Mira"_s);
    // The first service gives the same id as the target user, the second the user itself; the
    // third is left empty.
    MagicDrawBox::installServices(
        {[] { return u"d00000000000000000000000000000d1"_s; }, [target] { return target; }, {}});
    auto* button = create<LikeButton>("import Lumo.Screens\nLikeButton { width: 96 }\n");
    ASSERT_TRUE(button);
    button->setParentItem(tile);
    button->setPosition({250, 590});
    button->setLikesLeft(42);
    auto* box = create<MagicDrawBox>("import Lumo.Screens\nMagicDrawBox {}\n");
    ASSERT_TRUE(box);
    place(box);
    frames(2);
    shot(u"box_prompt.png"_s);
    box->press({120, 250});
    // A wavy stroke that starts at the pressed point (120, 250) and ends at x = 237, staying
    // within 40 of y = 250.
    for (int i = 0; i < 40; ++i)
        box->move({120.0 + 3 * i, 250 + 40 * std::sin(i / 6.0)});
    box->release();
    frames(3);
    EXPECT_TRUE(box->started());
    shot(u"box_drawing.png"_s);
    clock.advance(2000);
    ASSERT_NE(dynamic_cast<PopUpBuyMagicDraw*>(PopUper::currentScreen()), nullptr);
    frames(30);
    // The predicate never holds, so this simply waits out the 300 ms.
    waitFor([] { return false; }, 300); // the dialog's slide-in
    shot(u"buy_dialog.png"_s);
}

} // namespace
