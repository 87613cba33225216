#pragma once

#include "QmlFixture.h"
#include "module/ui/UiMetrics.h"
#include "module/ui/tips/ToolTip.h"
#include "module/ui/tips/ToolTipManager.h"

// A component that drives its own tooltip.
class DrivenItem : public QQuickItem, public IToolTiped {
public:
    using QQuickItem::QQuickItem;
    int toolTipDelay() const override { return 0; }
    void setToolTip(const QString& text) override { m_text = text; }
    QString toolTip() const override { return m_text; }
    int toolTipDX() const override { return 0; }
    int toolTipDY() const override { return 0; }
    int toolTipType() const override { return 0; }

private:
    QString m_text = QStringLiteral("Mine");
};

// An application object of W x H points in an offscreen window, with the tooltip manager
// installed on it as the app does at start (show delay 500, scrub delay 0), and the mouse
// moved over it by real events.
class TipFixture : public QmlFixture {
protected:
    void TearDown() override
    {
        ToolTipManager::reset();
        QmlFixture::TearDown();
        Settings::SCALE_N = 1.0;
        UiMetrics::notifyChanged();
    }
    QQuickItem* makeApp(int w, int h, double scale = 1, const QByteArray& body = {})
    {
        Settings::SCALE_N = scale;
        Settings::W = w;
        Settings::H = h;
        UiMetrics::notifyChanged();
        makeLayers();
        app = create<QQuickItem>("import QtQuick\nimport Lumo.Ui\nRectangle { color: '#EEF0F3';"
                                 " anchors.fill: parent\n" +
                                 body + "\n}\n");
        if (!app)
            return nullptr;
        app->setParentItem(root);
        app->stackBefore(popup);
        ToolTipManager::install(app);
        ToolTipManager::setShowDelay(500);
        ToolTipManager::setScrubDelay(0);
        ToolTipManager::setToolTipClass<ToolTip>();
        // Qt drops a move to where the pointer already is, and an earlier test left it somewhere.
        mouseTo({1, 1});
        mouseTo({0, 0});
        return app;
    }
    void mouseTo(QPointF p)
    {
        QTest::mouseMove(window.get(), p.toPoint());
        QCoreApplication::processEvents();
    }
    ToolTip* tip() const { return dynamic_cast<ToolTip*>(ToolTipManager::currentToolTip()); }
    bool tipShown() const { return tip() && tip()->isVisible(); }

    QQuickItem* app = nullptr;
};
