#pragma once

#include "module/ui/tips/IToolTip.h"

#include <functional>

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// The application object as tooltips see it: the pointer's position over it and its moves.
class PointerStage : public QObject {
    Q_OBJECT
public:
    explicit PointerStage(QQuickItem* app);
    QQuickItem* app() const { return m_app; }
    // In the application object's coordinates.
    QPointF pointer() const { return m_pointer; }
    QRectF screen() const;

signals:
    void mouseMove(QPointF position);
    void mouseDown();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();

    QPointer<QQuickItem> m_app;
    QPointer<QObject> m_window;
    QPointF m_pointer;
};

// The tooltip text a component carries, attached in QML: `ToolTipManager.toolTip: "..."`.
class ToolTipAttached : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString toolTip READ toolTip WRITE setToolTip NOTIFY toolTipChanged)
    QML_ANONYMOUS
public:
    using QObject::QObject;
    QString toolTip() const { return m_text; }
    void setToolTip(const QString& text);

signals:
    void toolTipChanged();

private:
    QString m_text;
};

// The tooltip manager: over a component that carries a tooltip text it shows one tooltip of the
// installed class after the show delay (at once while the scrub delay after the last one runs),
// places it beside the pointer and hides it when the pointer leaves or presses.
class ToolTipManager : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("attached only")
    QML_ATTACHED(ToolTipAttached)
public:
    using Factory = std::function<IToolTip*(QQuickItem* app)>;
    static constexpr int OFFSET_X = 10; // where a new tooltip first stands beside the pointer
    static constexpr int OFFSET_Y = 22;

    // Starts watching the application object; tooltips are added to it.
    static void install(QQuickItem* app);
    static PointerStage* stage();
    static void setShowDelay(int ms);
    static int showDelay();
    static void setScrubDelay(int ms);
    static int scrubDelay();
    static void setToolTipClass(Factory make);
    template <class T> static void setToolTipClass()
    {
        setToolTipClass([](QQuickItem* app) -> IToolTip* { return new T(app); });
    }

    // The component under the pointer that the manager shows a tooltip for, or null.
    static QQuickItem* currentTarget();
    static IToolTip* currentToolTip();
    // The tooltip text of a component: its own when it drives its tooltip, else the attached.
    static QString toolTipOf(QQuickItem* item);
    static void setToolTip(QQuickItem* item, const QString& text);

    static ToolTipAttached* qmlAttachedProperties(QObject* object);
    static void reset();
};

} // namespace lumo
