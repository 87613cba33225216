#pragma once

#include <QEvent>
#include <QObject>
#include <QPointF>
#include <QString>

class QQuickItem;

namespace lumo {

// A wheel turn that a web page hands to the module, dispatched to the scroller under the
// pointer with the type "mouseWheel2".
class MouseWheelEvent : public QEvent {
public:
    static inline const QString MOUSE_WHEEL = QStringLiteral("mouseWheel2");
    // The Qt event type that carries MOUSE_WHEEL.
    static QEvent::Type qtType();

    MouseWheelEvent(const QString& type, bool bubbles = true, bool cancelable = false,
                    QPointF local = {}, QObject* relatedObject = nullptr, bool ctrlKey = false,
                    bool altKey = false, bool shiftKey = false, bool buttonDown = false,
                    int deltaX = 0, int deltaY = 0);

    QString type() const { return m_type; }
    bool bubbles() const { return m_bubbles; }
    bool cancelable() const { return m_cancelable; }
    QPointF local() const { return m_local; }
    QObject* relatedObject() const { return m_related; }
    bool ctrlKey() const { return m_ctrl; }
    bool altKey() const { return m_alt; }
    bool shiftKey() const { return m_shift; }
    bool buttonDown() const { return m_buttonDown; }
    int deltaX() const { return m_deltaX; }
    void setDeltaX(int d) { m_deltaX = d; }
    int deltaY() const { return m_deltaY; }
    void setDeltaY(int d) { m_deltaY = d; }
    // The plain wheel delta of a mouse event: the vertical steps.
    int delta() const { return m_deltaY; }

private:
    QString m_type;
    bool m_bubbles, m_cancelable;
    QPointF m_local;
    QObject* m_related;
    bool m_ctrl, m_alt, m_shift, m_buttonDown;
    int m_deltaX, m_deltaY;
};

// The bridge that takes wheel turns from a hosting web page where the browser keeps them from
// the module. This platform has no page host, so the bridge is never available: nothing is
// installed, the state stays native and no "mouseWheel2" event occurs; the scrollers use the
// platform's own wheel events.
class MouseWheelFixer {
public:
    static inline const QString VERSION = QStringLiteral("1.5");
    static constexpr int STATE_NATIVE = 0;
    static constexpr int STATE_IF_NEEDED = 1;
    static constexpr int STATE_HACKED = 2;
    static inline const QString EXECUTE_LIBRARY_FUNCTION = QStringLiteral("zbWheelJoin");
    static inline const QString GET_STATE_FUNCTION = QStringLiteral("zbWheelState");

    MouseWheelFixer() = delete;

    // Whether a page bridge answers; never here.
    static bool available() { return false; }
    // Installs the bridge once when it is available; here it does nothing.
    static void initialize(QQuickItem* stage);
    static bool isReady();
    static int state();
    static bool use_native() { return state() == STATE_NATIVE; }
    static bool browserScroll();
    static void setBrowserScroll(bool allowed);

    static void reset();
};

} // namespace lumo
