#pragma once

#include "module/ui/SkinnableComponent.h"
#include "module/ui/scroll/EasedScroll.h"

#include <QPointer>

namespace lumo {

// The app's vertical scroll bar over a Flickable viewport: the thumb and the track follow the
// viewport's scroll position, and each wheel step becomes an eased run of the position instead
// of a jump. While a run goes, the rows of the content take no pointer input.
class CustomVScrollBar : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QQuickItem* viewport READ viewport WRITE setViewport NOTIFY viewportChanged)
    Q_PROPERTY(double value READ value WRITE setValueFromOutside NOTIFY rangeChanged)
    Q_PROPERTY(double minimum READ minimum NOTIFY rangeChanged)
    Q_PROPERTY(double maximum READ maximum NOTIFY rangeChanged)
    // The visible share of the content (0..1), for the thumb's length.
    Q_PROPERTY(double pageShare READ pageShare NOTIFY rangeChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    QML_ELEMENT
public:
    explicit CustomVScrollBar(QQuickItem* parent = nullptr);
    ~CustomVScrollBar() override;

    QQuickItem* viewport() const { return m_viewport; }
    void setViewport(QQuickItem* viewport);
    double value() const { return m_value; }
    // A set from outside (a thumb drag, code): moves the viewport, then ends a run it broke.
    void setValueFromOutside(double v);
    double minimum() const { return 0; }
    double maximum() const;
    double pageShare() const;
    bool running() const { return m_step != 0; }

    // A wheel event as the scroll routine sees it: wheel units (positive towards the top) and
    // whether something already took it.
    struct Wheel {
        double delta = 0;
        bool prevented = false;
    };
    // Runs the scroll routine, then marks the event taken.
    void onMouseWheel(Wheel& e);
    void smoothScroll(double step);

    // Whether a platform wheel event scrolls, with the browser bridge in `bridgeState`: not while
    // the bridge forwards every wheel itself.
    static bool takesPlatformWheel(int bridgeState);
    // The browser wheel bridge's state.
    static int bridgeState();

    const EasedScroll& scroll() const { return m_scroll; }

signals:
    void viewportChanged();
    void rangeChanged();
    void runningChanged();
    void hovered();

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Ui/skins/CustomVScrollBarSkin.qml"));
    }
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hoverEnterEvent(QHoverEvent* event) override;
    // The viewport moved: a position other than the run's own ends the run at its next step.
    void setValue(double v);

private slots:
    void followViewport();

private:
    void stepFrame();
    void stopRun();
    void blockRows(bool on);
    double viewportY() const;

    QPointer<QQuickItem> m_viewport;
    QPointer<QQuickItem> m_blocker;
    EasedScroll m_scroll;
    double m_value = 0;
    double m_wheelRest = 0; // wheel fractions not yet worth a unit
    int m_step = 0;
};

} // namespace lumo
