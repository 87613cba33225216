/*
 * Tests the pointer states of a context item and the way a row closes up when one is hidden. SetUp
 * replaces the bar scene of the base fixture with a small window holding three items, and the
 * tests send mouse events to that window. Positions are compared before and after, so they do not
 * depend on the skin's exact layout.
 */
#include "DropDownFixture.h"

#include <QSignalSpy>

using namespace lumo;

// Three items in a row of the user sheet; the middle one is driven by real pointer events.
class ContextItems : public DropDownFixture {
protected:
    void SetUp() override
    {
        // The base part still has to run for the scale and the strings, but make() is not used:
        // `window` and `app` are filled here instead.
        DropDownFixture::SetUp();
        window = std::make_unique<QQuickWindow>();
        window->resize(300, 120);
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport Lumo.Ui\n"
                  "Row { x: 10; y: 10; spacing: 10\n"
                  "  TouchContextItem { icon: '\\ue80c'; text: 'Call'; width: 60 }\n"
                  "  TouchContextItem { icon: '\\ue871'; text: 'Report'; width: 60 }\n"
                  "  TouchContextItem { icon: '\\ue806'; text: 'Gift'; width: 60 }\n"
                  "}\n",
                  QUrl(QStringLiteral("qrc:/test/Items.qml")));
        app.reset(qobject_cast<QQuickItem*>(c.create()));
        ASSERT_TRUE(app) << c.errorString().toStdString();
        app->setParentItem(window->contentItem());
        // Child items come in the order of the QML source, so items[1] is the middle one,
        // "Report".
        for (QQuickItem* i : app->childItems())
            if (auto* t = qobject_cast<TouchContextItem*>(i))
                items << t;
        ASSERT_EQ(items.size(), 3);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    QList<TouchContextItem*> items;
};

TEST_F(ContextItems, OverRaisesTheGlyphAndKeepsTheCaption)
{
    TouchContextItem* item = items[1];
    QQuickItem* glyph = item->part(QStringLiteral("glyph"));
    QQuickItem* caption = item->part(QStringLiteral("caption"));
    ASSERT_TRUE(glyph && caption);
    const double glyphY = glyph->y(), captionY = caption->y();
    QTest::mouseMove(window.get(), centre(item));
    EXPECT_EQ(item->currentState(), QLatin1String("over"));
    EXPECT_EQ(glyph->y(), glyphY - 2);
    EXPECT_EQ(caption->y(), captionY);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, centre(item));
    EXPECT_EQ(item->currentState(), QLatin1String("normal"));
    // The spy is created after the press, so its single count shows that the click comes with the
    // release.
    QSignalSpy clicked(item, &TouchContextItem::clicked);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, centre(item));
    EXPECT_EQ(clicked.count(), 1);
    QTest::mouseMove(window.get(), centre(item));
    // The row starts at x 10, so a point at x 5 is outside it.
    QTest::mouseMove(window.get(), QPoint(5, 110));
    EXPECT_EQ(item->currentState(), QLatin1String("normal"));
}

TEST_F(ContextItems, HidingOneClosesTheRow)
{
    (void)window->grabWindow(); // lets the row lay out
    // With items 60 wide and a spacing of 10, the third starts at 140. Once the second is hidden
    // the third moves to 70, the place the hidden item still reports.
    const double third = items[2]->x();
    QSignalSpy visible(items[1], &QQuickItem::visibleChanged);
    items[1]->setShowed(false);
    // Repeating the same value must not emit visibleChanged again, hence the count of 1.
    items[1]->setShowed(false);
    EXPECT_EQ(visible.count(), 1);
    QCoreApplication::processEvents();
    (void)window->grabWindow(); // lets the row lay out
    EXPECT_EQ(items[2]->x(), items[1]->x());
    EXPECT_LT(items[2]->x(), third);
}
