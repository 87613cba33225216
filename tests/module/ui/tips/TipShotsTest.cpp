// A picture of tooltips asked for beyond each edge of the screen, at two scales; each stands
// wholly on the screen.
#include "TipFixture.h"

#include <QDir>

namespace {

class TipShots : public TipFixture, public ::testing::WithParamInterface<double> {};

TEST_P(TipShots, NearEachEdge)
{
    const double s = GetParam();
    ASSERT_TRUE(makeApp(360, 240, s));
    const struct {
        const char* text;
        QPointF at; // points
    } spots[] = {{"Left edge", {-30, 100}}, {"Right edge, a longer text", {340, 60}},
                 {"Top", {150, -20}},       {"Bottom edge", {120, 235}},
                 {"Middle", {130, 120}},    {"Подарок", {300, 230}},
                 {"هدية للبث", {-10, -10}}};
    QList<ToolTip*> tips;
    for (const auto& spot : spots) {
        auto* t = new ToolTip(app);
        t->setText(QString::fromUtf8(spot.text));
        t->QQuickItem::setVisible(true);
        t->move(spot.at.x() * s, spot.at.y() * s);
        tips << t;
    }
    (void)window->grabWindow();
    const QImage shot = window->grabWindow();
    QDir().mkpath(QStringLiteral(ZB_SHOTS_DIR));
    ASSERT_TRUE(shot.save(QStringLiteral(ZB_SHOTS_DIR "/tooltips-edges-x%1.png").arg(s)));
    const QRectF screen(0, 0, 360 * s, 240 * s);
    for (ToolTip* t : tips) {
        const QRectF r(t->position(), t->size());
        EXPECT_TRUE(screen.contains(r)) << t->text().toStdString();
        // The dark fill shows where the tooltip stands.
        EXPECT_LT(qGray(shot.pixel(int(r.left() + 2 * s), int(r.center().y()))), 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, TipShots, ::testing::Values(1.0, 2.0));

} // namespace
