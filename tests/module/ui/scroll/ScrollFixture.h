/*
 * Builds a QML scene with a scrollable list and a skin over it, and gives tests the means to turn
 * the wheel, step time and read the result. SetUp() only resets shared state, so a test must call
 * make() before any other helper. Input goes to the window as real Qt events, while time stands
 * still until frame() moves the test clock and ticks the shared ticker. The raw pointers list,
 * skin and bar point into the tree under root and die with it in TearDown().
 */
#pragma once

#include "ManualClock.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/scroll/ScrollSkin.h"
#include "module/utils/FunctionUtils.h"

#include <memory>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

// A list of 40 rows 50 high in a 300 x 200 Flickable, worn by a scroller skin, in an offscreen
// window; each row counts its clicks. frame() is one display frame.
class ScrollFixture : public ::testing::Test {
protected:
    void SetUp() override { lumo::FunctionUtils::reset(); }
    void TearDown() override
    {
        // setParentItem() sets only the visual parent, so the window does not delete root. It goes
        // first, while its window still exists, and deleting null is harmless when make() never
        // ran.
        delete root;
        window.reset();
        lumo::FunctionUtils::reset();
    }
    void make(const char* skinType = "ScrollSkin", int rows = 40)
    {
        window = std::make_unique<QQuickWindow>();
        window->resize(300, 200);
        QQmlComponent c(&engine);
        // arg() fills the lowest numbered marker first, so skinType goes to %1 and rows to %2,
        // although %2 comes earlier in the text.
        c.setData(
            QStringLiteral("import QtQuick\nimport Lumo.Ui\n"
                           "Item { width: 300; height: 200\n"
                           "  property alias list: list\n"
                           "  property alias skin: skin\n"
                           "  Flickable { id: list; objectName: 'list'; anchors.fill: parent\n"
                           "    contentHeight: column.height\n"
                           "    Column { id: column; width: 300\n"
                           "      Repeater { model: %2\n"
                           "        MouseArea { width: 300; height: 50; objectName: 'row' + index\n"
                           "          property int clicks: 0; onClicked: clicks++ } } } }\n"
                           "  %1 { id: skin; anchors.fill: list; hostComponent: list }\n"
                           "}\n")
                .arg(QLatin1String(skinType))
                .arg(rows)
                .toUtf8(),
            QUrl(QStringLiteral("qrc:/test/Scroll.qml")));
        root = qobject_cast<QQuickItem*>(c.create());
        ASSERT_TRUE(root) << c.errorString().toStdString();
        root->setParentItem(window->contentItem());
        list = root->findChild<QQuickItem*>(QStringLiteral("list"));
        skin = qobject_cast<lumo::ScrollSkin*>(root->property("skin").value<QObject*>());
        bar = skin ? skin->verticalScrollBar() : nullptr;
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(list && skin && bar);
    }
    double y() const { return list->property("contentY").toDouble(); }
    // Repeater rows are no QObject children of the list, so they are looked for by item.
    static QQuickItem* findItem(QQuickItem* in, const QString& name)
    {
        // Depth first: a child's own name is checked before its subtree, and the first match wins.
        for (QQuickItem* c : in->childItems()) {
            if (c->objectName() == name)
                return c;
            if (QQuickItem* found = findItem(c, name))
                return found;
        }
        return nullptr;
    }
    QQuickItem* row(int i) const
    {
        QQuickItem* r = findItem(root, QStringLiteral("row%1").arg(i));
        EXPECT_TRUE(r) << "row " << i;
        return r;
    }
    int clicks(int i) const
    {
        QQuickItem* r = row(i);
        // A missing row gives -1, which no real count can equal, so the caller's check fails
        // without a null access.
        return r ? r->property("clicks").toInt() : -1;
    }
    // A real wheel turn over the list: `notches` of 120 (positive towards the top).
    void wheel(double notches, QPointF at = {150, 100})
    {
        // Only the angle delta is filled in, the pixel delta stays empty. Fractions work down to
        // 1/120 of a notch: -0.5 gives -60.
        QWheelEvent e(at, window->mapToGlobal(at), QPoint(), QPoint(0, int(notches * 120)),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // sendEvent() delivers before it returns, so callers can check running() and y() on the
        // next line.
        QCoreApplication::sendEvent(window.get(), &e);
    }
    void frame()
    {
        // The clock moves before the tick, so that whatever the tick runs already sees the new
        // time.
        clock.advance(16);
        lumo::FrameTicker::instance().tick();
    }
    // Returns the number of frames it took. A result equal to limit can mean that the run is still
    // going.
    int framesUntilStill(int limit = 200)
    {
        int n = 0;
        while (bar->running() && n < limit) {
            frame();
            ++n;
        }
        return n;
    }

    zb::test::ManualClock clock{1000};
    // Declared before window, so it is destroyed after it; the items made by the engine are
    // already gone by then through TearDown().
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* root = nullptr;
    QQuickItem* list = nullptr;
    lumo::ScrollSkin* skin = nullptr;
    lumo::CustomVScrollBar* bar = nullptr;
};
