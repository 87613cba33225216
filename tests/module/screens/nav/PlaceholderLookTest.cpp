/*
 * Shows a placeholder dialog and a placeholder sheet in a real window, looks at the result and
 * closes them by clicking the cross. Each test runs at several window sizes and once mirrored for
 * a right-to-left language. The set-up writes the size to Settings first, then builds the window
 * and its two layers from it. The tests let frames pass before they look, and save a picture of
 * what was drawn.
 */
#include "QmlFixture.h"
#include "module/screens/interim/Placeholders.h"

#include <QDir>
#include <QtQml/qqmlextensionplugin.h>

// The QML modules are linked in statically, so their plugins must be imported here for QML to find
// types such as those of Lumo.Ui.
Q_IMPORT_QML_PLUGIN(Lumo_UiPlugin)
Q_IMPORT_QML_PLUGIN(Lumo_ScreensPlugin)

using namespace lumo;

namespace {

struct LookCase {
    const char* name;
    int w, h;
    bool rtl;
};
void PrintTo(const LookCase& c, std::ostream* os)
{
    *os << c.name;
}

// The placeholders in a real window: their screen name shows, and a click on the cross
// closes them.
class PlaceholderLook : public QmlFixture, public ::testing::WithParamInterface<LookCase> {
protected:
    // Settings must be filled before the layers are made, because the window takes its size from
    // there. A window wider than it is high counts as landscape: 760x650 does, 360x640 does not.
    void SetUp() override
    {
        QmlFixture::SetUp();
        Settings::W = GetParam().w;
        Settings::H = GetParam().h;
        Settings::landscape = GetParam().w > GetParam().h;
        makeMirroredLayers(GetParam().rtl);
    }
    // The fixture's two layers under a root that mirrors them for a right-to-left language.
    void makeMirroredLayers(bool rtl)
    {
        // Mirroring has to be set on a common parent, and childrenInherit passes it on to both
        // layers and what they show.
        window = std::make_unique<QQuickWindow>();
        window->resize(int(Settings::W), int(Settings::H));
        root = create<QQuickItem>(
            QByteArrayLiteral("import QtQuick\nimport Lumo.Ui\n"
                              "Item { anchors.fill: parent\n"
                              "  LayoutMirroring.enabled: ") +
            (rtl ? "true" : "false") +
            QByteArrayLiteral("\n  LayoutMirroring.childrenInherit: true\n"
                              "  PopUper { objectName: 'popupManager'; anchors.fill: parent }\n"
                              "  SwipeMenuContainer { objectName: 'menu'; anchors.fill: parent }\n"
                              "}\n"));
        ASSERT_NE(root, nullptr);
        // The root's anchors refer to its parent, so it gets its size only once it is placed in
        // the window.
        root->setParentItem(window->contentItem());
        popup = root->findChild<PopUper*>(QStringLiteral("popupManager"));
        menu = root->findChild<SwipeMenuContainer*>(QStringLiteral("menu"));
        window->show();
        // An unexposed window may not draw, so pictures and clicks have to wait for this.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Draws the window afresh and saves it under the kind and the row's name, for example
    // "placeholder-dialog-320x568.png". The image is returned so that a test can read pixels from
    // it.
    QImage shoot(const QString& what)
    {
        window->update();
        QCoreApplication::processEvents();
        const QImage shot = window->grabWindow();
        EXPECT_FALSE(shot.isNull());
        const QString dir = QStringLiteral(ZB_SHOTS_DIR);
        EXPECT_TRUE(QDir().mkpath(dir));
        EXPECT_TRUE(shot.save(
            dir +
            QStringLiteral("/placeholder-%1-%2.png").arg(what, QLatin1String(GetParam().name))));
        return shot;
    }
    QQuickItem* part(QQuickItem* in, const char* name)
    {
        return in->findChild<QQuickItem*>(QLatin1String(name));
    }
    // Clicks the centre of the item through the window, so the event takes the same route as a
    // user's click and an item lying on top would catch it.
    void clickOn(QQuickItem* item)
    {
        const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, c.toPoint());
    }
    // The cross stands in the top corner on the side where lines end.
    void expectCrossAtTheEnd(QQuickItem* cross, QQuickItem* box)
    {
        // The middle of the cross is compared with the middle of the box: in a box 300 wide it
        // must lie beyond 150, or before 150 when mirrored.
        const QPointF c = cross->mapToItem(box, QPointF(cross->width() / 2, 0));
        if (GetParam().rtl)
            EXPECT_LT(c.x(), box->width() / 2);
        else
            EXPECT_GT(c.x(), box->width() / 2);
    }
};

TEST_P(PlaceholderLook, DialogShowsItsNameAndClosesByTheCross)
{
    auto* dialog = new PopUpFindUser;
    PopUper::show(dialog);
    frames(3);
    ASSERT_EQ(PopUper::currentScreen(), dialog);
    QQuickItem* name = part(dialog, "placeholderName");
    QQuickItem* cross = part(dialog, "closeCross");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(cross, nullptr);
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("findUser"));
    EXPECT_GT(dialog->width(), 0);
    EXPECT_LE(dialog->width(), Settings::W);
    expectCrossAtTheEnd(cross, dialog);
    const QImage shot = shoot(QStringLiteral("dialog"));
    // A point halfway across and a quarter of the way down the card. White has a grey value of
    // 255, and the limit of 240 leaves some room.
    const QPointF mid = dialog->mapToScene(QPointF(dialog->width() / 2, dialog->height() / 4));
    EXPECT_GT(qGray(shot.pixel(mid.toPoint())), 240) << "the card is white";

    // The dialog must be gone as soon as the click is handled; no frames are run in between.
    clickOn(cross);
    EXPECT_EQ(PopUper::currentScreen(), nullptr);
}

TEST_P(PlaceholderLook, SheetShowsItsNameAndSlidesOutByTheCross)
{
    auto* sheet = new SwipeShare;
    PopUper::show(sheet);
    // The sheet slides in over kFrames frames, and three more let it settle before its parts are
    // examined.
    frames(SlideAnimation::kFrames + 3);
    ASSERT_TRUE(PopUper::onStack(sheet));
    QQuickItem* name = part(sheet, "placeholderName");
    QQuickItem* cross = part(sheet, "closeCross");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(cross, nullptr);
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("share"));
    EXPECT_TRUE(name->isVisible());
    shoot(QStringLiteral("sheet"));

    // Unlike the dialog, the sheet leaves the stack only after sliding out, so the same number of
    // frames must pass before the check.
    clickOn(cross);
    frames(SlideAnimation::kFrames + 3);
    EXPECT_FALSE(PopUper::onStack(sheet));
}

// Five rows for two tests make ten runs. The mirrored row repeats 360x640, so a difference between
// those two comes from the direction and not the size.
INSTANTIATE_TEST_SUITE_P(Sizes, PlaceholderLook,
                         ::testing::Values(LookCase{"320x568", 320, 568, false},
                                           LookCase{"360x640", 360, 640, false},
                                           LookCase{"760x650", 760, 650, false},
                                           LookCase{"1280x720", 1280, 720, false},
                                           LookCase{"360x640_rtl", 360, 640, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
