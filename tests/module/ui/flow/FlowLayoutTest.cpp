/*
 * Tests the flow layout on two levels. FlowLayout::place() is a calculation on plain sizes, so a
 * table of cases covers wrapping, paddings and rounding without creating items. FlowGroup then
 * declares a layout inside a QML group and checks that the results reach the real children and the
 * group's height. Layouts there run from the event loop, so a test calls settle() between a change
 * and its checks.
 */
#include "module/ui/flow/FlowLayout.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// Links in the statically built QML module, so that `import Lumo.Ui` works in FlowGroup.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)

using namespace lumo;
using Child = FlowLayout::Child;
using Params = FlowLayout::Params;

// The input of one place() call and what it must return. `positions` has one entry per child, and
// an empty optional marks a child that is left out of the layout.
struct PlaceCase {
    const char* name;
    Params params;
    double width;
    std::vector<Child> children;
    std::vector<std::optional<QPointF>> positions;
    int height;
};
void PrintTo(const PlaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class FlowPlacement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(FlowPlacement, PlacesRowsAndHeight)
{
    const PlaceCase& c = GetParam();
    const FlowLayout::Placement p = FlowLayout::place(c.params, c.width, c.children);
    // The sizes must match before the loop indexes both lists, and has_value() must agree before
    // either optional is read.
    ASSERT_EQ(p.positions.size(), c.positions.size());
    for (size_t i = 0; i < c.positions.size(); ++i) {
        ASSERT_EQ(p.positions[i].has_value(), c.positions[i].has_value()) << "child " << i;
        if (c.positions[i]) {
            EXPECT_EQ(p.positions[i]->x(), c.positions[i]->x()) << "child " << i;
            EXPECT_EQ(p.positions[i]->y(), c.positions[i]->y()) << "child " << i;
        }
    }
    EXPECT_EQ(p.height, c.height);
}

// Three children 50 wide need 50 + 10 + 50 + 10 + 50 = 170, so 170 is the narrowest width that
// keeps them in one row and 169 wraps the third.
Params gap10()
{
    Params p;
    p.horizontalGap = 10;
    return p;
}
// At width 190 the side paddings leave 170, again an exact fit. The first row puts a 24 high child
// at 5 + (30 - 24) / 2 = 8 and the group is 5 + 30 + 7 = 42 high. A second row starts 30 + 4
// lower, which gives y 42 and a height of 76.
Params padded()
{
    Params p;
    p.paddingTop = 5;
    p.paddingBottom = 7;
    p.paddingLeft = 10;
    p.paddingRight = 10;
    p.horizontalGap = 10;
    p.verticalGap = 4;
    p.rowHeight = 30;
    return p;
}
const std::vector<Child> three50 = {{50, 24}, {50, 24}, {50, 24}};
const std::optional<QPointF> none;

// The default row is 24 high and children are centred in it: one 40 high gets y (24 - 40) / 2 =
// -8, one 15 high gets 4.5, and neither changes the row. A child wider than the group gets a row
// to itself, without an empty row before it. Sizes lose their fraction first: three of 50.9 count
// as 50 and fit in 170, while untruncated they would need 172.7 and wrap.
INSTANTIATE_TEST_SUITE_P(
    Rows, FlowPlacement,
    ::testing::Values(
        PlaceCase{"ThreeOf50WithGap10FitIn170",
                  gap10(),
                  170,
                  three50,
                  {QPointF(0, 0), QPointF(60, 0), QPointF(120, 0)},
                  24},
        PlaceCase{"ThirdWrapsIn169",
                  gap10(),
                  169,
                  three50,
                  {QPointF(0, 0), QPointF(60, 0), QPointF(0, 24)},
                  48},
        PlaceCase{"PaddingsShiftAndNarrow",
                  padded(),
                  190,
                  three50,
                  {QPointF(10, 8), QPointF(70, 8), QPointF(130, 8)},
                  42},
        PlaceCase{"PaddingsWrapWithVerticalGap",
                  padded(),
                  189,
                  three50,
                  {QPointF(10, 8), QPointF(70, 8), QPointF(10, 42)},
                  76},
        PlaceCase{"NoChildrenIsPaddingsOnly", padded(), 190, {}, {}, 12},
        PlaceCase{"AllLeftOutIsPaddingsOnly",
                  padded(),
                  190,
                  {{50, 24, false}, {50, 24, false}},
                  {none, none},
                  12},
        PlaceCase{"LeftOutChildTakesNoPlace",
                  gap10(),
                  170,
                  {{50, 24}, {500, 24, false}, {50, 24}},
                  {QPointF(0, 0), none, QPointF(60, 0)},
                  24},
        PlaceCase{"WideChildFirstInItsRowStays",
                  Params{},
                  100,
                  {{300, 24}, {20, 24}},
                  {QPointF(0, 0), QPointF(0, 24)},
                  48},
        PlaceCase{"WideChildAfterAnotherWrapsWithoutAnEmptyRow",
                  Params{},
                  100,
                  {{20, 24}, {300, 24}, {20, 24}},
                  {QPointF(0, 0), QPointF(0, 24), QPointF(0, 48)},
                  72},
        PlaceCase{"TallChildSticksOutEvenly", Params{}, 100, {{20, 40}}, {QPointF(0, -8)}, 24},
        PlaceCase{
            "ShortChildCentredWithItsFraction", Params{}, 100, {{20, 15}}, {QPointF(0, 4.5)}, 24},
        PlaceCase{"SizesAreTruncated",
                  gap10(),
                  170,
                  {{50.9, 24.9}, {50.9, 24}, {50.9, 24}},
                  {QPointF(0, 0), QPointF(60, 0), QPointF(120, 0)},
                  24}),
    [](const auto& info) { return std::string(info.param.name); });

// A group laid out by a FlowLayout declared inside it, as screens write it.
class FlowGroup : public ::testing::Test {
protected:
    // `extra` goes into the root item's body, so a test can set further properties on the group
    // before its first layout.
    void make(const char* extra = "")
    {
        QQmlComponent c(&engine);
        c.setData(QStringLiteral("import QtQuick\nimport Lumo.Ui\n"
                                 "Item { width: 170; %1\n"
                                 "  property FlowLayout flow: layout\n"
                                 "  FlowLayout { id: layout; horizontalGap: 10 }\n"
                                 "  Rectangle { implicitWidth: 50; implicitHeight: 20 }\n"
                                 "  Rectangle { implicitWidth: 50; implicitHeight: 20 }\n"
                                 "  Rectangle { implicitWidth: 50; implicitHeight: 20 }\n"
                                 "  Rectangle { objectName: 'hidden'; visible: false; x: 7; y: 9\n"
                                 "    width: 3; implicitWidth: 500; implicitHeight: 20 }\n"
                                 "}\n")
                      .arg(QLatin1String(extra))
                      .toUtf8(),
                  QUrl(QStringLiteral("qrc:/test/Flow.qml")));
        group.reset(qobject_cast<QQuickItem*>(c.create()));
        ASSERT_TRUE(group) << c.errorString().toStdString();
        flow = group->property("flow").value<FlowLayout*>();
        ASSERT_TRUE(flow);
        EXPECT_EQ(flow->target(), group.get()); // the group it is declared in
        settle();
    }
    // Setters just schedule a layout; processing the queue runs it. Several changes made before
    // this call share one layout.
    void settle() { QCoreApplication::processEvents(); }
    // The layout object is not an item and does not count here: 0 to 2 are the plain rectangles
    // and 3 is the hidden one.
    QQuickItem* child(int i) const { return group->childItems().at(i); }

    // Declared before `group` so that the engine is destroyed after the items it created.
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> group;
    FlowLayout* flow = nullptr;
};

TEST_F(FlowGroup, PlacesChildrenAndSizesTheGroup)
{
    make();
    // The children take their implicit size, and 20 in a row of 24 leaves 2 above. When the third
    // wraps at width 169, it lands at 24 + 2 = 26.
    EXPECT_EQ(child(2)->position(), QPointF(120, 2));
    EXPECT_EQ(child(2)->size(), QSizeF(50, 20));
    EXPECT_EQ(group->height(), 24);
    group->setWidth(169);
    settle();
    EXPECT_EQ(child(2)->position(), QPointF(0, 26));
    EXPECT_EQ(group->height(), 48);
    // The hidden child was neither sized nor moved.
    EXPECT_EQ(child(3)->position(), QPointF(7, 9));
    EXPECT_EQ(child(3)->width(), 3);
}

TEST_F(FlowGroup, ANewValueLaysOutAgainTheSameDoesNot)
{
    make();
    const int before = flow->layouts();
    // 10 is the gap declared in the QML and 24 the default row height, so neither call changes a
    // value.
    flow->setHorizontalGap(10);
    flow->setRowHeight(24);
    settle();
    EXPECT_EQ(flow->layouts(), before);
    flow->setRowHeight(40);
    flow->setPaddingTop(3); // one layout for both
    settle();
    EXPECT_EQ(flow->layouts(), before + 1);
    // The padding of 3 plus one row of 40 gives 43, and a 20 high child sits at 3 + (40 - 20) / 2
    // = 13.
    EXPECT_EQ(group->height(), 43);
    EXPECT_EQ(child(0)->y(), 13);
}

TEST_F(FlowGroup, ShowingAChildLaysOutAgain)
{
    make();
    child(3)->setVisible(true);
    settle();
    // The first row is full at 170, so the 500 wide child starts the second one and keeps its
    // implicit width even though it is wider than the group.
    EXPECT_EQ(child(3)->position(), QPointF(0, 26));
    EXPECT_EQ(child(3)->width(), 500);
    EXPECT_EQ(group->height(), 48);
}

TEST_F(FlowGroup, RightToLeftDoesNotMirror)
{
    // Mirrored positions would put the first child at 170 - 50 = 120 and the third at 0.
    make("LayoutMirroring.enabled: true; LayoutMirroring.childrenInherit: true");
    EXPECT_EQ(child(0)->x(), 0);
    EXPECT_EQ(child(2)->x(), 120);
}
