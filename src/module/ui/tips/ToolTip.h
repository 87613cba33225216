#pragma once

#include "module/ui/SkinnableComponent.h"
#include "module/ui/tips/IToolTip.h"

namespace lumo {

// The app's tooltip: it follows the pointer a little below and to the right of it and never
// leaves the screen. The manager shows and places it; a component that drives its own tooltip
// uses show and hide, and over such a component the manager's showing leaves it hidden.
class ToolTip : public SkinnableComponent, public IToolTipExt {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    QML_ELEMENT
    QML_UNCREATABLE("made by the tooltip manager")
public:
    static constexpr int DROP = 20; // the pointer's own height the tooltip stays below

    explicit ToolTip(QQuickItem* parent = nullptr);

    QRectF screen() const override;
    QString text() const override { return _text; }
    void setText(const QString& text) override;
    void setTarget(IToolTiped* target) override;
    void show(int dx, int dy) override;
    void hide();
    void setVisible(bool visible) override;
    // Places the tooltip at (x, y), kept on the screen once the tooltip is initialised.
    void move(double x, double y) override;

    int dx() const { return _dx; }
    int dy() const { return _dy; }
    bool listening() const { return bool(m_listener); }
    bool initialized() const { return m_initialized; }
    // How often the skin's label was given the text.
    int labelUpdates() const { return m_labelUpdates; }

signals:
    void textChanged();

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Ui/skins/ToolTipSkin.qml"));
    }
    void skinReady() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void updateState();
    void listen();
    void stopListening();
    void followPointer();

    QString _text;
    int _dx = 10;
    int _dy = 2;
    bool m_initialized = false;
    int m_labelUpdates = 0;
    QMetaObject::Connection m_listener;
};

} // namespace lumo
