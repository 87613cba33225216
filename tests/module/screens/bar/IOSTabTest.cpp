// A segment of the tab control: its corners by place, its colours by flags, right to left.
#include "module/screens/bar/IOSTab.h"

#include "QmlFixture.h"
#include "module/screens/bar/ActionBar.h"

using namespace lumo;

namespace {

struct CornerRow {
    const char* place;
    std::array<int, 4> radii; // top-left, top-right, bottom-right, bottom-left
};
void PrintTo(const CornerRow& r, std::ostream* os)
{
    *os << r.place;
}

class TabCorners : public ::testing::TestWithParam<CornerRow> {};

TEST_P(TabCorners, RoundOnlyTheOuterCorners)
{
    IOSTab tab;
    EXPECT_EQ(tab.currentState(), IOSTab::START) << "starts as the first segment";
    tab.setCurrentState(QLatin1String(GetParam().place));
    EXPECT_EQ((std::array{tab.topLeftRadius(), tab.topRightRadius(), tab.bottomRightRadius(),
                          tab.bottomLeftRadius()}),
              GetParam().radii);
}

INSTANTIATE_TEST_SUITE_P(Table, TabCorners,
                         ::testing::Values(CornerRow{"start", {4, 0, 0, 4}},
                                           CornerRow{"mid", {0, 0, 0, 0}},
                                           CornerRow{"end", {0, 4, 4, 0}},
                                           CornerRow{"single", {4, 4, 4, 4}}),
                         [](const auto& info) { return std::string(info.param.place); });

// Every look keeps its caption readable on its fill, and the selected segment differs from a
// plain one.
TEST(TabColours, CaptionStandsOutAndActiveDiffers)
{
    for (bool invert : {false, true}) {
        const IOSTab::Colours on = IOSTab::coloursFor(true, invert);
        const IOSTab::Colours off = IOSTab::coloursFor(false, invert);
        for (const IOSTab::Colours& c : {on, off}) {
            // Over a transparent fill the caption stands on what lies below: the border's
            // colour scheme.
            const QColor under = c.fill.alpha() == 0 ? QColor(0xF8, 0xA3, 0x0A) : c.fill;
            EXPECT_GT(std::abs(qGray(c.caption.rgb()) - qGray(under.rgb())), 40)
                << "invert " << invert;
            EXPECT_EQ(c.border.alpha(), 255);
        }
        EXPECT_NE(on.fill, off.fill) << "invert " << invert;
        EXPECT_NE(on.caption, off.caption) << "invert " << invert;
    }
}

class TabMirroring : public QmlFixture, public ::testing::WithParamInterface<bool> {};

// Right to left the control runs the other way: the first tab stands on the right and its
// rounded corners go with it.
TEST_P(TabMirroring, FirstTabAndItsCornersFollowTheDirection)
{
    const bool rtl = GetParam();
    Settings::W = 360;
    makeLayers();
    auto* holder = create<QQuickItem>(
        QByteArrayLiteral("import QtQuick\nimport Lumo.Screens\n"
                          "Item { width: 240; height: 48\n"
                          "  LayoutMirroring.enabled: ") +
        (rtl ? "true" : "false") +
        QByteArrayLiteral("; LayoutMirroring.childrenInherit: true\n"
                          "  Row { anchors.fill: parent\n"
                          "    IOSTab { objectName: 'a'; width: 120; height: 48 }\n"
                          "    IOSTab { objectName: 'b'; currentState: 'end'; width: 120; "
                          "height: 48 } } }\n"));
    ASSERT_NE(holder, nullptr);
    holder->setParentItem(root);
    auto* first = holder->findChild<IOSTab*>(QStringLiteral("a"));
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(waitFor([first] { return first->skinItem() != nullptr; }, 2000));
    QQuickItem* segment = first->part(QStringLiteral("segment"));
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(first->x() > 0, rtl);
    EXPECT_EQ(segment->property("topLeftRadius").toDouble() > 0, !rtl);
    EXPECT_EQ(segment->property("bottomLeftRadius").toDouble() > 0, !rtl);
    EXPECT_EQ(segment->property("topRightRadius").toDouble() > 0, rtl);
    EXPECT_EQ(segment->property("bottomRightRadius").toDouble() > 0, rtl);
}

INSTANTIATE_TEST_SUITE_P(Directions, TabMirroring, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "RightToLeft" : "LeftToRight");
                         });

} // namespace
