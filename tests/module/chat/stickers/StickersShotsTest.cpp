/*
 * Opens the picker at four window sizes, each in a left-to-right and a right-to-left language, and
 * saves the window as a PNG. Direction, strings, size, packs and counts are all set before the
 * layers and the picker are made. The grab waits until the tiles of the open page have their
 * pictures. The checks ask for a shot that exists, has the background at one point and reaches the
 * disk; the rest of its look is for a person to judge.
 */
#include "StickersFixture.h"
#include "module/lang/StringStore.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>

// Statically linked QML plugins must be named in the executable, or their types are not found when
// the QML loads.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ChatPlugin)

namespace {

// The language serves as bundle key, locale and file suffix; "ar" also turns the layout around.
struct ShotCase {
    const char* name;
    int w, h;
    const char* lang;
};

class StickerShots : public StickersFixture, public ::testing::WithParamInterface<ShotCase> {};

// The picker on a paid pack, with its pictures, kept as a PNG of the whole window.
TEST_P(StickerShots, ThePickerOnAPaidPack)
{
    const ShotCase& c = GetParam();
    const QString lang = QString::fromLatin1(c.lang);
    QGuiApplication::setLayoutDirection(lang == u"ar" ? Qt::RightToLeft : Qt::LeftToRight);
    StringStore::instance().addBundle(lang, StringStore::BASE,
                                      lang == u"ar" ? QJsonObject{{u"stickers"_s, u"ملصقات"_s},
                                                                  {u"alert_btn_buy"_s, u"شراء"_s},
                                                                  {u"cats"_s, u"قطط"_s},
                                                                  {u"dogs"_s, u"كلاب"_s}}
                                                    : QJsonObject{{u"stickers"_s, u"stickers"_s},
                                                                  {u"alert_btn_buy"_s, u"Buy"_s},
                                                                  {u"cats"_s, u"Cats"_s},
                                                                  {u"dogs"_s, u"Dogs"_s}});
    StringStore::instance().setLocaleChain({lang});
    Settings::W = c.w;
    Settings::H = c.h;
    // 760 x 650 and 1280 x 720 count as landscape, the two phone sizes do not.
    Settings::landscape = c.w > c.h;
    Settings::stickersPacks = QVariantMap{{u"cats"_s, pack(0, codes(u"cats"_s, 12))},
                                          {u"dogs"_s, pack(150, codes(u"dogs"_s, 30))}};
    PopUpStickers::setStickers({{u"dogs"_s, 7}});
    makeLayers();
    PopUpStickers* p = open(u"dogs"_s);
    // Polled until true. A tile whose image part does not exist yet counts as not ready, just like
    // one still without a picture.
    ASSERT_TRUE(waitFor([p] {
        for (StickerItem* t : p->pageOf(u"dogs"_s)->tiles()) {
            auto* image = t->part(u"image"_s);
            if (!image || !image->property("hasPicture").toBool())
                return false;
        }
        return true;
    }));
    // A picture that is loaded still has to be drawn before the grab can show it.
    frames(10);
    QTest::qWait(30);
    const QImage shot = window->grabWindow();
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    ASSERT_FALSE(shot.isNull());
    // Not blank: the page colour and the bar both show.
    EXPECT_EQ(shot.pixelColor(int(p->mapToScene(QPointF(p->width() - 60, 60)).x()),
                              int(p->mapToScene(QPointF(0, 60)).y()))
                      .rgb() &
                  0xFFFFFF,
              PopUpStickers::BACKGROUND);
    const QString dir = QStringLiteral(ZB_SHOTS_DIR);
    QDir().mkpath(dir);
    // The last case gives stickers_1280x720_ar.png. Two cases with the same size and language
    // would overwrite each other.
    const QString file = dir + QStringLiteral("/stickers_%1x%2_%3.png").arg(c.w).arg(c.h).arg(lang);
    EXPECT_TRUE(shot.save(file)) << file.toStdString();
}

// The first field becomes part of the test's name, so it must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sizes, StickerShots,
                         ::testing::Values(ShotCase{"Phone_en", 320, 568, "en"},
                                           ShotCase{"Phone_ar", 320, 568, "ar"},
                                           ShotCase{"Android_en", 360, 640, "en"},
                                           ShotCase{"Android_ar", 360, 640, "ar"},
                                           ShotCase{"Tablet_en", 760, 650, "en"},
                                           ShotCase{"Tablet_ar", 760, 650, "ar"},
                                           ShotCase{"Desktop_en", 1280, 720, "en"},
                                           ShotCase{"Desktop_ar", 1280, 720, "ar"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
