#pragma once

#include "AppFixture.h"
#include "module/app/MainGP.h"
#include "module/ui/FrameTicker.h"
#include "platform/device/Orientation.h"
#include "platform/device/SoftKeyboard.h"

#include <QQuickItem>
#include <QTest>

// A keyboard the test raises and lowers.
class FakeKeyboard final : public zb::device::SoftKeyboard {
public:
    bool up = false;
    int hides = 0;
    bool isVisible() const override { return up; }
    void hide() override { ++hides; }
    void set(bool v)
    {
        up = v;
        emit visibilityChanged(v);
    }
};

// A device the test turns, with cameras mounted as the test says.
class FakeOrientation final : public zb::device::ScreenOrientation {
public:
    zb::device::Orientation now = zb::device::Orientation::Portrait;
    QList<int> mountings;
    zb::device::Orientation orientation() const override { return now; }
    int cameraMounting(int index) const override
    {
        return index >= 0 && index < mountings.size() ? mountings.at(index) : 0;
    }
    void turn(zb::device::Orientation o)
    {
        now = o;
        emit orientationChanged(o);
    }
};

// Counts the presses and releases of the first button that reach it.
class TapProbe : public QQuickItem {
public:
    explicit TapProbe(QQuickItem* parent) : QQuickItem(parent)
    {
        setAcceptedMouseButtons(Qt::LeftButton);
        setAcceptTouchEvents(true);
    }
    int presses = 0;
    int releases = 0;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        ++presses;
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
    void touchEvent(QTouchEvent* e) override
    {
        if (e->type() == QEvent::TouchBegin)
            ++presses;
        if (e->type() == QEvent::TouchEnd)
            ++releases;
        e->accept();
    }
};

// The application object on a shown offscreen window of `w` x `h` pixels at density 120, with
// the fake keyboard and orientation installed before it starts.
class FrameFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        zb::device::setSoftKeyboard(&keyboard);
        zb::device::setScreenOrientation(&orientation);
    }
    void TearDown() override
    {
        AppFixture::TearDown();
        zb::device::setSoftKeyboard(nullptr);
        zb::device::setScreenOrientation(nullptr);
    }

    void startFrame(int w = 360, int h = 640)
    {
        english({});
        startApp(120, w, h);
        window->show();
        ASSERT_NE(app->look(), nullptr);
    }
    void resizeStage(int w, int h)
    {
        window->resize(w, h);
        stage->setSize(QSizeF(w, h));
    }
    QQuickItem* part(const char* name) const
    {
        return app->look()->findChild<QQuickItem*>(QString::fromLatin1(name));
    }
    // Frames until the drawer's slide ends (at most `limit`).
    int settle(int limit = 100)
    {
        int frames = 0;
        while (app->drawerSliding() && frames < limit) {
            lumo::FrameTicker::instance().tick();
            ++frames;
        }
        return frames;
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            lumo::FrameTicker::instance().tick();
    }

    // A real drag of the first mouse button from `from` to `to`, in window pixels.
    void drag(QPointF from, QPointF to)
    {
        QTest::mousePress(window.get(), Qt::LeftButton, {}, from.toPoint());
        QTest::mouseMove(window.get(), ((from + to) / 2).toPoint());
        QTest::mouseMove(window.get(), to.toPoint());
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, to.toPoint());
    }
    void click(QPointF at) { QTest::mouseClick(window.get(), Qt::LeftButton, {}, at.toPoint()); }

    FakeKeyboard keyboard;
    FakeOrientation orientation;
};
