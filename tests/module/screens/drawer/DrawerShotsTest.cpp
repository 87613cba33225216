#include "DrawerFixture.h"

#include <QDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)

using namespace drawer_test;

namespace {

struct ShotCase {
    const char* lang;
    int w, h;
    bool signedIn;
};
void PrintTo(const ShotCase& c, std::ostream* os)
{
    *os << c.lang << "_" << c.w << "x" << c.h << (c.signedIn ? "_in" : "_out");
}

class DrawerShots : public DrawerFixture, public ::testing::WithParamInterface<ShotCase> {};

// The drawer open over the dimmed page, in the language's direction: the panel is dark along
// the leading edge, the page beside it dimmed, and the rows read from the leading edge.
TEST_P(DrawerShots, DrawnAlongTheLeadingEdge)
{
    const ShotCase& c = GetParam();
    const bool rtl = QLatin1String(c.lang) == QLatin1String("ar");
    loadBundle(QString::fromLatin1(c.lang));
    Cards::importCards({
        {QStringLiteral("8"), QVariantMap{{QStringLiteral("deadly"), true}}},
        {QStringLiteral("14"), QVariantMap{{QStringLiteral("protection"), 0.5}}},
        {QStringLiteral("17"), QVariantMap{}},
    });
    build(c.w, c.h, rtl);
    if (c.signedIn) {
        const QString names[] = {QStringLiteral("Alex"), QStringLiteral("Алексей"),
                                 QStringLiteral("أميرة")};
        signIn(names[QLatin1String(c.lang) == QLatin1String("ru") ? 1 : rtl ? 2 : 0], 7, 120);
        My::setCoins(12500);
        drawer->buffsGroup()->setBuffs(BuffMap{{8, kNow}, {14, kNow}, {17, kNow}});
        NavigationDrawer::setUnreadMessages(3);
    } else {
        signOut();
    }
    QTest::qWait(50);

    window->update();
    const QImage shot = window->grabWindow();
    ASSERT_FALSE(shot.isNull());
    const QString dir = QStringLiteral(ZB_SHOTS_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString name =
        QStringLiteral("drawer_%1_%2x%3_%4.png")
            .arg(QLatin1String(c.lang))
            .arg(c.w)
            .arg(c.h)
            .arg(c.signedIn ? QStringLiteral("signed_in") : QStringLiteral("signed_out"));
    ASSERT_TRUE(shot.save(dir + QLatin1Char('/') + name));

    const double dpr = shot.devicePixelRatio();
    const auto px = [&](double x, double y) {
        return qGray(shot.pixel(int(x * dpr), int(y * dpr)));
    };
    const double panel = rtl ? c.w - 4 : 4;
    const double page = rtl ? 4 : c.w - 4;
    EXPECT_LT(px(panel, c.h - 4), 50) << "the panel is dark along the leading edge";
    EXPECT_GT(px(page, c.h - 4), 70) << "the page beside it is dimmed, not covered";
    EXPECT_LT(px(page, c.h - 4), 120);

    NavBarItem* first = drawer->row(QStringLiteral("catalogue"));
    const double icon = part(first, "iconLabel")->mapToScene({0, 0}).x();
    const double label = part(first, "textLabel")->mapToScene({0, 0}).x();
    EXPECT_EQ(icon < label, !rtl) << "the glyph stands before the label";
    EXPECT_FALSE(first->text().startsWith(QLatin1String("drawer_")));
    const QString head = c.signedIn ? drawer->drawerHeadBlock()->levelText()
                                    : drawer->drawerHeadBlock()->loginText();
    EXPECT_FALSE(head.startsWith(QLatin1String("drawer_"))) << head.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Languages, DrawerShots,
    ::testing::Values(ShotCase{"en", 360, 640, true}, ShotCase{"en", 360, 640, false},
                      ShotCase{"en", 1280, 720, true}, ShotCase{"en", 1280, 720, false},
                      ShotCase{"ru", 360, 640, true}, ShotCase{"ru", 360, 640, false},
                      ShotCase{"ru", 1280, 720, true}, ShotCase{"ru", 1280, 720, false},
                      ShotCase{"ar", 360, 640, true}, ShotCase{"ar", 360, 640, false},
                      ShotCase{"ar", 1280, 720, true}, ShotCase{"ar", 1280, 720, false}),
    [](const auto& info) {
        return std::string(info.param.lang) + "_" + std::to_string(info.param.w) + "x" +
               std::to_string(info.param.h) + (info.param.signedIn ? "_in" : "_out");
    });

} // namespace
