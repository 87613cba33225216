// The splash as it reaches the screen, in English, Russian and Arabic at the density
// classes 160, 320 and 480, rendered offscreen and kept in build/shots/splash-<lang>-<class>.png.
#include "launcher/splash/BusyIndicator.h"
#include "launcher/splash/NoltPreloader.h"
#include "launcher/splash/TabLabels.h"

#include <cmath>

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace zb::launcher::splash {
namespace {

struct ShotCase {
    const char* name;
    const char* language;
    int dpiClass;
    int w;
    int h;
};
void PrintTo(const ShotCase& c, std::ostream* os)
{
    *os << c.name;
}

bool near(const QColor& a, const QColor& b, int by)
{
    return std::abs(a.red() - b.red()) <= by && std::abs(a.green() - b.green()) <= by &&
           std::abs(a.blue() - b.blue()) <= by;
}

int countIn(const QImage& shot, const QRectF& area, const QColor& colour, int by)
{
    int n = 0;
    const QRect r = area.toAlignedRect().intersected(shot.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            n += near(shot.pixelColor(x, y), colour, by) ? 1 : 0;
    }
    return n;
}

// Where the white lines of the outlined tab lie in one column: the centres of the top and
// the bottom line, weighted by how white each pixel is against the orange header.
std::pair<double, double> outlineRows(const QImage& shot, int x, int top, int bottom)
{
    const int middle = (top + bottom) / 2;
    double sum[2] = {0, 0};
    double weight[2] = {0, 0};
    for (int y = top; y <= bottom; ++y) {
        const double white = std::max(0.0, (shot.pixelColor(x, y).blue() - 0x0A) / 245.0);
        const int half = y < middle ? 0 : 1;
        sum[half] += white * (y + 0.5);
        weight[half] += white;
    }
    return {weight[0] > 0 ? sum[0] / weight[0] : -1, weight[1] > 0 ? sum[1] / weight[1] : -1};
}

class SplashShots : public ::testing::TestWithParam<ShotCase> {};

TEST_P(SplashShots, HeaderTabsLabelsAndSpinnerAsDrawn)
{
    const ShotCase& c = GetParam();
    const QString language = QString::fromLatin1(c.language);
    QQuickWindow window;
    window.resize(c.w, c.h);
    auto* splash = new NoltPreloader({language, double(c.dpiClass)}, window.contentItem());
    splash->w = c.w;
    splash->h = c.h;
    splash->init();
    const TabLabels labels = tabLabels(language);
    splash->postersTab(labels.posters);
    splash->chatTab(labels.chat);
    window.show();
    // A few frames in, so the spinner shows a longer arc.
    int swapped = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++swapped; });
    QElapsedTimer bound;
    bound.start();
    while (swapped < 8 && bound.elapsed() < 10000)
        QGuiApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage shot = window.grabWindow();
    ASSERT_EQ(shot.size(), QSize(c.w, c.h));
    const QString dir = QStringLiteral(ZB_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/splash-") + QString::fromLatin1(c.name) +
                          QStringLiteral(".png")));

    const double s = NoltPreloader::scaleMode;
    const bool rtl = NoltPreloader::rightToLeft;
    const QColor header(0xF8A30A);
    const QColor white(Qt::white);
    EXPECT_EQ(shot.pixelColor(2, 2), header);
    EXPECT_EQ(shot.pixelColor(2, int(std::ceil(46 * s)) + 1), QColor(0xF5F6FA));
    EXPECT_EQ(shot.pixelColor(c.w - 3, c.h - 3), QColor(0xF5F6FA));

    // The white tab is on the reading side, the outlined one shows the header through it.
    const QPointF group = splash->tabGroupPosition();
    const QPointF leftInside = group + QPointF(10 * s, 4 * s);
    const QPointF rightInside = group + QPointF(105 * s, 4 * s);
    EXPECT_EQ(shot.pixelColor(leftInside.toPoint()), rtl ? header : white);
    EXPECT_EQ(shot.pixelColor(rightInside.toPoint()), rtl ? white : header);

    // Orange text on the white tab, white text on the outlined one.
    const NoltPreloader::Label& explore = rtl ? splash->rightLabel() : splash->leftLabel();
    const NoltPreloader::Label& chat = rtl ? splash->leftLabel() : splash->rightLabel();
    EXPECT_GT(countIn(shot, explore.box.translated(group), header, 40), 10 * s * s);
    EXPECT_GT(countIn(shot, chat.box.translated(group), white, 40), 10 * s * s);

    // The outline's two long sides lie (32 - 1) px apart at scale 1, 32 * scale otherwise.
    const QRectF outlined = splash->outlinedTab().rect.translated(group);
    const auto [top, bottom] =
        outlineRows(shot, int(outlined.left() + 8 * s), int(outlined.top() - 2 * s),
                    int(outlined.bottom() + 2 * s));
    EXPECT_NEAR(bottom - top, s == 1 ? 31 : 32 * s, 0.5) << top << " " << bottom;

    // White icons on the header, on their mirrored sides.
    EXPECT_GT(countIn(shot, splash->menuIconRect(), white, 30), 0);
    EXPECT_GT(countIn(shot, splash->filterIconRect(), white, 30), 0);
    EXPECT_EQ(splash->menuIconRect().center().x() > c.w / 2.0, rtl);

    const BusyIndicator* spinner = splash->spinner();
    const QRectF spinnerBox(spinner->position() - QPointF(4 * s, 4 * s),
                            QSizeF(2 * spinner->radius + 8 * s, 2 * spinner->radius + 8 * s));
    EXPECT_GT(countIn(shot, spinnerBox, QColor(0xFF9900), 10), 0);
}

INSTANTIATE_TEST_SUITE_P(Classes, SplashShots,
                         ::testing::Values(ShotCase{"en-160", "en-US", 160, 360, 640},
                                           ShotCase{"en-320", "en-US", 320, 720, 1280},
                                           ShotCase{"en-480", "en-US", 480, 1080, 1920},
                                           ShotCase{"ru-160", "ru-RU", 160, 360, 640},
                                           ShotCase{"ru-320", "ru-RU", 320, 720, 1280},
                                           ShotCase{"ru-480", "ru-RU", 480, 1080, 1920},
                                           ShotCase{"ar-160", "ar-EG", 160, 360, 640},
                                           ShotCase{"ar-320", "ar-EG", 320, 720, 1280},
                                           ShotCase{"ar-480", "ar-EG", 480, 1080, 1920}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace zb::launcher::splash
