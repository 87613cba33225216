#pragma once

#include "OverlayFixture.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

// The overlay layers made from QML (with their skins) in an offscreen window, so tests can
// drive them with real input events. Frames of our own animations still come from frame().
class QmlFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Settings::W = 760;
        Settings::H = 650;
        Settings::SCALE_N = 1.0;
        Settings::landscape = true;
        FunctionUtils::reset();
        PopUper::reset();
        ChatInputState::reset();
        OverlayHost::install(&host);
    }
    void TearDown() override
    {
        PopUper::reset();
        delete root;
        const auto made = owned.children();
        qDeleteAll(made);
        window.reset();
        OverlayHost::install(nullptr);
        FunctionUtils::reset();
    }
    // Builds the app's two layers in a window of W x H points.
    void makeLayers()
    {
        window = std::make_unique<QQuickWindow>();
        const double s = Settings::SCALE_N;
        window->resize(int(Settings::W * s), int(Settings::H * s));
        root = create<QQuickItem>(
            QByteArrayLiteral("import QtQuick\nimport Lumo.Ui\n"
                              "Item { anchors.fill: parent\n"
                              "  PopUper { objectName: 'popupManager'; anchors.fill: parent }\n"
                              "  SwipeMenuContainer { objectName: 'menu'; anchors.fill: parent }\n"
                              "}\n"));
        root->setParentItem(window->contentItem());
        popup = root->findChild<PopUper*>(QStringLiteral("popupManager"));
        menu = root->findChild<SwipeMenuContainer*>(QStringLiteral("menu"));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    template <class T> T* create(const QByteArray& qml)
    {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/Inline.qml")));
        QObject* made = component.create();
        if (!made)
            ADD_FAILURE() << component.errorString().toStdString();
        if (made)
            made->setParent(&owned); // the test owns what it makes
        auto* typed = qobject_cast<T*>(made);
        if (made && !typed)
            ADD_FAILURE() << "not the expected type: " << made->metaObject()->className();
        return typed;
    }
    void frame()
    {
        clock.advance(16);
        FrameTicker::instance().tick();
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i)
            frame();
    }

    // Runs the event loop until `done` holds or `ms` pass (for Qt's own animations).
    template <class Pred> static bool waitFor(Pred done, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QTest::qSleep(5);
        }
        return true;
    }

    zb::test::ManualClock clock{1000};
    RecordingHost host;
    QQmlEngine engine;
    QObject owned;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* root = nullptr;
    PopUper* popup = nullptr;
    SwipeMenuContainer* menu = nullptr;
};
