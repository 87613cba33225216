// The app's two overlay layers (popups under sheets) in a shown offscreen window on a manual
// clock, with a small two-button sheet to slide in: the set-up of the overlay benches.
#pragma once

#include "ManualClock.h"
#include "module/core/Settings.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/OverlayHost.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace zb::bench {

struct OverlayWorld {
    QQmlEngine engine;
    QQuickWindow window;
    QQuickItem* root = nullptr;
    zb::test::ManualClock clock{1000};
    QQmlComponent sheet{&engine};

    OverlayWorld(lumo::OverlayHost& host, int width, int height)
    {
        lumo::Settings::W = width;
        lumo::Settings::H = height;
        lumo::Settings::SCALE_N = 1.0;
        lumo::Settings::landscape = false;
        lumo::OverlayHost::install(&host);
        window.resize(width, height);
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport Lumo.Ui\nItem { anchors.fill: parent\n"
                  "  PopUper { anchors.fill: parent }\n"
                  "  SwipeMenuContainer { anchors.fill: parent }\n}\n",
                  QUrl(QStringLiteral("qrc:/bench/Root.qml")));
        root = qobject_cast<QQuickItem*>(c.create());
        root->setParentItem(window.contentItem());
        window.show();
        for (int i = 0; i < 20 && !window.isExposed(); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        sheet.setData("import QtQuick\nimport Lumo.Ui\nSwipeSkinContainer {\n"
                      "  Column { width: 300; LabelButton { showed: true; setLbl: 'A' } "
                      "LabelButton { showed: true; setLbl: 'B' } }\n}\n",
                      QUrl(QStringLiteral("qrc:/bench/Sheet.qml")));
    }
    // One display frame: the clock moves a frame on and the frame's beat runs.
    void frame()
    {
        clock.advance(16);
        lumo::FrameTicker::instance().tick();
    }
};

} // namespace zb::bench
