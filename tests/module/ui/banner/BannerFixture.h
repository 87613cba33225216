/*
 * Gives banner tests an offscreen-sized window, a clock moved by hand and a picture loader that
 * answers on demand. A test calls makeWindow() first, which registers the layer as the banners'
 * host, then drives animation with frame(), framesFor() or settle() and looks at the result
 * through the text and item helpers. UpMessager and FunctionUtils keep static state, so both are
 * reset before and after a test.
 */
#pragma once

#include "ManualClock.h"
#include "module/core/Settings.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/banner/UpMessage.h"
#include "module/ui/banner/UpMessager.h"
#include "module/utils/FunctionUtils.h"

#include <memory>
#include <vector>

#include <QElapsedTimer>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

using namespace lumo;

// A picture loader that keeps its requests until the test answers them.
struct HeldLoader {
    struct Request {
        QString url;
        std::function<void(std::optional<QImage>)> done;
    };
    std::vector<Request> requests;

    // The returned function holds a pointer to this object, so the HeldLoader must stay in place
    // and outlive its use. Calling it only stores the request; nothing completes until the test
    // calls done, with a picture or with an empty optional.
    UpMessager::PictureLoader loader()
    {
        return [this](const QString& url, std::function<void(std::optional<QImage>)> done) {
            requests.push_back({url, std::move(done)});
        };
    }
};

// A 760 x 650 offscreen window whose top layer (a light "chat" background) hosts the banners,
// with the chat screen 400 points wide at the right; a manual clock; frame() is one display frame.
class BannerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings::SCALE_N = 1.0;
        FunctionUtils::reset();
        UpMessager::reset();
    }
    void TearDown() override
    {
        // The messager is reset while the layer it was given still exists. The layer is deleted by
        // hand because the component's create() passes ownership to the caller and the window is
        // only its visual parent; deleting null is harmless if no window was made.
        UpMessager::reset();
        delete layer;
        window.reset();
        FunctionUtils::reset();
    }

    void makeWindow()
    {
        window = std::make_unique<QQuickWindow>();
        window->resize(760, 650);
        QQmlComponent component(&engine);
        component.setData(
            QByteArrayLiteral(
                "import QtQuick\n"
                "Rectangle { width: 760; height: 650; color: '#e9edf1'\n"
                "  Rectangle { x: 360; width: 400; height: parent.height; color: '#ffffff' }\n"
                "  MouseArea { objectName: 'behind'; anchors.fill: parent\n"
                "    property int clicks: 0; onClicked: clicks++ }\n"
                "}\n"),
            QUrl(QStringLiteral("qrc:/test/Layer.qml")));
        layer = qobject_cast<QQuickItem*>(component.create());
        ASSERT_TRUE(layer) << component.errorString().toStdString();
        layer->setParentItem(window->contentItem());
        // The width is read through a function, so a test can change chatWidth later and the next
        // call sees the new value.
        UpMessager::setHost({layer, [this] { return chatWidth; }});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void frame()
    {
        // The clock moves before the tick, so code that reads it during the tick finds the 16 ms
        // already passed.
        clock.advance(16);
        FrameTicker::instance().tick();
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            frame();
    }
    // Frames until `ms` of clock time have passed.
    void framesFor(qint64 ms)
    {
        // Whole frames are run, so the time may overshoot: 100 ms takes 7 frames, or 112 ms.
        const qint64 until = clock.now() + ms;
        while (clock.now() < until)
            frame();
    }
    // Lets the slide-in finish.
    void settle() { framesFor(UpMessage::kSlideMs + 32); }

    QString currentText() const
    {
        // There may be no current banner, in which case the text is empty.
        UpMessage* b = UpMessager::current();
        return b ? b->text() : QString();
    }
    QStringList queuedTexts() const
    {
        QStringList texts;
        for (const UpMessageQueueItem& item : UpMessager::messageQueue())
            texts << item.text;
        return texts;
    }

    // A point of the banner (its own coordinates) in the window.
    QPoint at(UpMessage* banner, QPointF local) const
    {
        return banner->mapToScene(local).toPoint();
    }
    QPoint centreOf(QQuickItem* item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    // An item by objectName among the visual children (repeated delegates included).
    static QQuickItem* findItem(QQuickItem* root, const QString& name)
    {
        if (!root)
            return nullptr;
        // The root itself can match, and the first hit in depth-first order wins.
        if (root->objectName() == name)
            return root;
        for (QQuickItem* child : root->childItems())
            if (QQuickItem* found = findItem(child, name))
                return found;
        return nullptr;
    }
    void click(QPoint p) { QTest::mouseClick(window.get(), Qt::LeftButton, {}, p); }

    // An orange ground with a blue ellipse in the middle, so the centre and the corners of a drawn
    // picture can be told apart by colour.
    static QImage picture(int w = 120, int h = 90)
    {
        QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(0xF8, 0xA3, 0x0A));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(0x00, 0x9C, 0xFF));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(w * 0.2, h * 0.15, w * 0.6, h * 0.7));
        return img;
    }

    zb::test::ManualClock clock{1000};
    double chatWidth = 400;
    // Declared before the window, so it is destroyed after it.
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* layer = nullptr;
};
