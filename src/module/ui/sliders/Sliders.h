#pragma once

#include "module/ui/GroupFilled.h"
#include "module/ui/SkinnableComponent.h"
#include "module/ui/sliders/SliderRange.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickPaintedItem>

namespace lumo {

// The round thumb of the range slider: a white knob over a faint glow and a drop shadow.
class SliderButton : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(GroupFilled* leftCircle READ leftCircle CONSTANT)
    QML_ELEMENT
public:
    explicit SliderButton(QQuickItem* parent = nullptr);
    GroupFilled* leftCircle() const { return m_knob; }
    void paint(QPainter* painter) override;

private:
    GroupFilled* m_knob;
};

// A range slider with two thumbs over a whole-number range; the selection is reported once,
// when a thumb that changed it is let go.
class SliderDualButtons : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(SliderButton* leftCircle READ leftCircle CONSTANT)
    Q_PROPERTY(SliderButton* rightCircle READ rightCircle CONSTANT)
    Q_PROPERTY(GroupFilled* track READ track CONSTANT)
    Q_PROPERTY(GroupFilled* selectedRange READ selectedRange CONSTANT)
    Q_PROPERTY(int minValue READ minValue WRITE setMinValue NOTIFY rangeChanged)
    Q_PROPERTY(int maxValue READ maxValue WRITE setMaxValue NOTIFY rangeChanged)
    Q_PROPERTY(double oneValueInPixel READ oneValueInPixel NOTIFY rangeChanged)
    Q_PROPERTY(int selectedMin READ selectedMin WRITE setSelectedMin NOTIFY selectionMoved)
    Q_PROPERTY(int selectedMax READ selectedMax WRITE setSelectedMax NOTIFY selectionMoved)
    QML_ELEMENT
public:
    explicit SliderDualButtons(QQuickItem* parent = nullptr);

    SliderButton* leftCircle() const { return m_left; }
    SliderButton* rightCircle() const { return m_right; }
    GroupFilled* track() const { return m_track; }
    GroupFilled* selectedRange() const { return m_lit; }
    int minValue() const { return m_range.minValue; }
    void setMinValue(int v);
    int maxValue() const { return m_range.maxValue; }
    void setMaxValue(int v);
    double oneValueInPixel() const { return m_range.oneValueInPixel(); }
    int selectedMin() const { return m_selectedMin; }
    void setSelectedMin(int v);
    int selectedMax() const { return m_selectedMax; }
    void setSelectedMax(int v);

    // Places the thumbs for a selection (values are kept as given).
    Q_INVOKABLE void setDefault(int min, int max);

signals:
    void rangeChanged();
    // Every change of the selection, during drags too (for labels).
    void selectionMoved();
    // Once, on the release of a thumb whose drag changed the selection.
    void selectionChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;

private:
    void reinitialise();
    void placeLit();
    void release();

    SliderRange m_range;
    // Null until the constructor made them (sizes set there notify already).
    GroupFilled* m_track = nullptr;
    GroupFilled* m_lit = nullptr;
    SliderButton* m_left = nullptr;
    SliderButton* m_right = nullptr;
    int m_selectedMin = 0;
    int m_selectedMax = 0;
    SliderButton* m_moving = nullptr;
    int m_pressMin = 0, m_pressMax = 0;
};

// The range slider with a label beside it (the label's text is the layout's).
class SliderDualButtonsWithLable : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(SliderDualButtons* slider READ slider NOTIFY partsChanged)
    Q_PROPERTY(QQuickItem* label READ label NOTIFY partsChanged)
    QML_ELEMENT
public:
    explicit SliderDualButtonsWithLable(QQuickItem* parent = nullptr);
    SliderDualButtons* slider() const { return m_slider; }
    QQuickItem* label() const { return m_label; }

signals:
    void partsChanged();
    void selectionChanged();

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Ui/skins/SliderDualButtonsWithLableSkin.qml"));
    }
    void skinReady() override;

private:
    QPointer<SliderDualButtons> m_slider;
    QPointer<QQuickItem> m_label;
};

// The switch's thumb: a 20 x 20 disc.
class SliderButtonSimple : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit SliderButtonSimple(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
};

// An on/off switch: the thumb slides to the chosen side in 0.5 s, then the change is reported.
class SliderOneButton : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(SliderButtonSimple* rightCircle READ rightCircle CONSTANT)
    Q_PROPERTY(GroupFilled* track READ track CONSTANT)
    Q_PROPERTY(GroupFilled* selectedRange READ selectedRange CONSTANT)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(bool switching READ switching NOTIFY switchingChanged)
    Q_PROPERTY(bool deactivate READ deactivate WRITE setDeactivate NOTIFY deactivateChanged)
    QML_ELEMENT
public:
    static constexpr double kThumb = 20;
    static constexpr qint64 kMoveMs = 500;

    explicit SliderOneButton(QQuickItem* parent = nullptr);
    ~SliderOneButton() override;

    SliderButtonSimple* rightCircle() const { return m_thumb; }
    GroupFilled* track() const { return m_track; }
    GroupFilled* selectedRange() const { return m_lit; }
    bool selected() const { return m_selected; }
    void setSelected(bool on);
    bool switching() const { return m_switching; }
    bool deactivate() const { return m_deactivate; }
    void setDeactivate(bool on);

    Q_INVOKABLE void toggle();
    Q_INVOKABLE void enable();
    Q_INVOKABLE void disable();
    Q_INVOKABLE void setDefault();

    // What a release decides: true to switch on. A tap goes to the other side; a drag goes to
    // the side the thumb was let go on.
    static bool releaseTurnsOn(bool dragged, double thumbX, double width);

signals:
    void selectedChanged();
    void switchingChanged();
    void deactivateChanged();
    // After `selected` changed at the end of a movement.
    void switchFunction();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void moveTo(double x, bool on);
    void stepMove();
    void setThumbX(double x);
    void setSwitching(bool on);

    SliderButtonSimple* m_thumb = nullptr;
    GroupFilled* m_track = nullptr;
    GroupFilled* m_lit = nullptr;
    bool m_selected = false;
    bool m_switching = false;
    bool m_deactivate = false;
    bool m_moving = false;
    bool m_dragging = false; // the press moves the thumb (it began on the thumb)
    bool m_dragged = false;
    // The running movement.
    int m_step = 0;
    double m_fromX = 0, m_toX = 0;
    qint64 m_start = 0;
    bool m_toOn = false;
};

} // namespace lumo
