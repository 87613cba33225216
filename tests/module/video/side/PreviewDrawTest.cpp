#include "module/video/side/PreviewDraw.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace lumo;

namespace {

const QRgb kTL = qRgb(255, 0, 0), kTR = qRgb(0, 255, 0), kBL = qRgb(0, 0, 255),
           kBR = qRgb(255, 255, 0), kBack = qRgb(0, 0, 0);

// A 640 × 480 frame with one colour per quadrant, as the video holds it (unturned).
QImage frame()
{
    QImage f(640, 480, QImage::Format_RGB32);
    QPainter p(&f);
    p.fillRect(0, 0, 320, 240, QColor(kTL));
    p.fillRect(320, 0, 320, 240, QColor(kTR));
    p.fillRect(0, 240, 320, 240, QColor(kBL));
    p.fillRect(320, 240, 320, 240, QColor(kBR));
    return f;
}

struct Probe {
    QPoint at;
    QRgb colour;
};

struct Case {
    const char* name;
    QSize target;
    bool fit;
    int turn;
    QRectF drawn;
    std::vector<Probe> probes;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class DrawPreview : public ::testing::TestWithParam<Case> {};

// The video shows at half scale: its size before scaling is the frame's, turned with a
// quarter turn.
TEST_P(DrawPreview, AreaAndPixels)
{
    const Case& c = GetParam();
    const bool quarter = c.turn != 0;
    ShownVideo video{frame(), quarter ? 240.0 : 320.0, quarter ? 320.0 : 240.0, 0.5, 0.5, c.turn};
    QImage target(c.target, QImage::Format_RGB32);
    target.fill(kBack);
    EXPECT_EQ(drawPreview(target, video, c.fit), c.drawn);
    for (const Probe& p : c.probes)
        EXPECT_EQ(target.pixel(p.at), p.colour) << p.at.x() << "," << p.at.y();
}

INSTANTIATE_TEST_SUITE_P(
    Frames, DrawPreview,
    ::testing::Values(
        // The drawing popup's 240 × 180 cover: the frame fills it exactly.
        Case{"CoverUnturned",
             {240, 180},
             false,
             0,
             {0, 0, 240, 180},
             {{{60, 45}, kTL}, {{180, 45}, kTR}, {{60, 135}, kBL}, {{180, 135}, kBR}}},
        // The claim screenshot fitted in 200 × 200: letterboxed at y = 25.
        Case{"FitUnturned",
             {200, 200},
             true,
             0,
             {0, 0, 200, 150},
             {{{100, 10}, kBack}, {{50, 60}, kTL}, {{150, 160}, kBR}, {{100, 190}, kBack}}},
        // Turned +90: 480 × 640 covers 240 × 180 at k = 0.5, x = 240, y = -70.
        Case{"CoverTurnedRight",
             {240, 180},
             false,
             90,
             {0, 0, 240, 320},
             {{{180, 40}, kTL}, {{180, 120}, kTR}, {{60, 40}, kBL}, {{60, 120}, kBR}}},
        // Turned -90 and fitted: k = 0.3125, x = 25, y = 200.
        Case{"FitTurnedLeft",
             {200, 200},
             true,
             -90,
             {0, 0, 150, 200},
             {{{10, 100}, kBack},
              {{50, 150}, kTL},
              {{50, 50}, kTR},
              {{150, 150}, kBL},
              {{150, 50}, kBR},
              {{190, 100}, kBack}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(DrawPreviewWithoutVideo, GivesTheDefaultAreaAndLeavesTheTargetAlone)
{
    QImage target(100, 100, QImage::Format_RGB32);
    target.fill(kBack);
    const QImage before = target;
    EXPECT_EQ(drawPreview(target, std::nullopt), QRectF(0, 0, 240, 180));
    EXPECT_EQ(target, before);
}

} // namespace
