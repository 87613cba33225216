// The catalogue in the application's frame with twenty live broadcasters, at the four sizes in
// English, Russian and Arabic, rendered offscreen and kept in the build's shots folder.
#include "FrameFixture.h"
#include "module/screens/catalogue/PostersScreen.h"
#include "module/users/PoolUsers.h"
#include "module/video/side/PoolPreviews.h"

#include <QDir>
#include <QImage>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

struct ShotRow {
    const char* name;
    int w, h;
    const char* language;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the row's name instead of
// its raw bytes when a case fails.
void PrintTo(const ShotRow& r, std::ostream* os)
{
    *os << r.name;
}

// A preview of a flat colour with a darker band, so each tile reads apart from the next.
QImage preview(int n, int w, int h)
{
    QImage picture(w, h, QImage::Format_RGB32);
    // The hue moves 47 degrees per tile and wraps at 360, so tile 8 gets 376 % 360 = 16.
    picture.fill(QColor::fromHsv((n * 47) % 360, 120, 230));
    QPainter p(&picture);
    // In a 160 by 120 preview the band starts at y = 80 and fills the 40 rows to the bottom.
    p.fillRect(0, h * 2 / 3, w, h / 3, QColor::fromHsv((n * 47) % 360, 160, 160));
    return picture;
}

class CatalogueShots : public FrameFixture, public ::testing::WithParamInterface<ShotRow> {};

TEST_P(CatalogueShots, ShowTheLiveTilesInColumns)
{
    const ShotRow& r = GetParam();
    startFrame(r.w, r.h);
    if (QString::fromLatin1(r.language) != u"en"_s)
        app->setLangModule(QString::fromLatin1(r.language));
    // Landscape, portrait, square and wide pictures take turns by i % 4, so the columns get tiles
    // of different heights.
    static const int sizes[][2] = {{640, 480}, {480, 640}, {360, 360}, {1280, 720}};
    // The empty fill has to come first, so that the starts below may enter the list.
    PostersScreen::setCams(QVariantList{});
    for (int i = 0; i < 20; ++i) {
        const QString uid = QStringLiteral("d%1").arg(i + 1, 31, 10, QLatin1Char('0'));
        UserPtr u = User::make(uid);
        u->setName(QStringLiteral("User %1").arg(i + 1));
        u->setLang(i % 3 ? u"ru"_s : u"en"_s);
        PoolUsers::addUser(u);
        // A quarter of the video size keeps the aspect announced in the metadata: 640 by 480 gives
        // a 160 by 120 preview.
        PoolPreviews::addPreview(uid, preview(i, sizes[i % 4][0] / 4, sizes[i % 4][1] / 4));
        PostersScreen::broadcastStart(
            {{u"uid"_s, uid},
             {u"roomId"_s, uid},
             {u"metadata"_s, QVariantMap{{u"w"_s, sizes[i % 4][0]}, {u"h"_s, sizes[i % 4][1]}}}},
            true);
    }
    PostersScreen::reload();
    PostersScreen* screen = app->look()->findChild<PostersScreen*>(u"postersScreen"_s);
    ASSERT_NE(screen, nullptr);
    for (int i = 0; i < 5; ++i)
        settle();
    screen->layoutTiles();
    ASSERT_FALSE(screen->placedTiles().isEmpty());
    // One tile per broadcast at most; a small window may place fewer.
    EXPECT_LT(screen->placedTiles().size(), 20 + 1);
    for (BroadcastRender* tile : screen->placedTiles())
        EXPECT_FALSE(tile->picture().isNull()) << "each placed tile shows its preview";

    // The size check below holds only at a device pixel ratio of one, because the grabbed image is
    // measured in device pixels.
    const QImage shot = window->grabWindow();
    ASSERT_EQ(shot.size(), QSize(r.w, r.h));
    // The first tile's middle shows its preview's colour, not the white page.
    const BroadcastRender* first = screen->placedTiles().value(0);
    ASSERT_NE(first, nullptr);
    // A quarter of the way down lies above the dark band, which starts at two thirds of the
    // preview.
    const QPoint mid =
        first->mapToScene(QPointF(first->width() / 2, first->height() / 4)).toPoint();
    EXPECT_NE(shot.pixelColor(mid), QColor(Qt::white));
    const QString dir = QStringLiteral(ZB_SHOTS_DIR);
    QDir().mkpath(dir);
    // The ASSERT lines above return early, so a run that fails one of them saves no picture.
    EXPECT_TRUE(shot.save(dir + u"/catalogue_"_s + QString::fromLatin1(r.name) + u".png"_s));
}

INSTANTIATE_TEST_SUITE_P(Sizes, CatalogueShots,
                         ::testing::Values(ShotRow{"en_320x568", 320, 568, "en"},
                                           ShotRow{"en_360x640", 360, 640, "en"},
                                           ShotRow{"en_760x650", 760, 650, "en"},
                                           ShotRow{"en_1280x720", 1280, 720, "en"},
                                           ShotRow{"ru_360x640", 360, 640, "ru"},
                                           ShotRow{"ru_1280x720", 1280, 720, "ru"},
                                           ShotRow{"ar_360x640", 360, 640, "ar"},
                                           ShotRow{"ar_760x650", 760, 650, "ar"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
