/*
 * Declares a tab that holds caption, flags and place, and a painted item that draws a rounded
 * segment. The tab stores no colours or radii: they are derived from the flags and the current
 * state each time they are read, and lookChanged and placeChanged tell bindings when to read
 * again. Mouse input goes the other way, from the event handlers to pressed and clicked. The tab
 * does not refer to the segment item, so it is up to the skin to pass the values between them.
 */
#pragma once

#include "module/ui/SkinnableComponent.h"

#include <array>

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// One segment of a segmented control. Its view state is its place in the control ("start",
// "mid", "end", "single"), which rounds the outer corners; it acts through pressed/clicked.
class IOSTab : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY lookChanged)
    Q_PROPERTY(bool invertColor READ invertColor WRITE setInvertColor NOTIFY lookChanged)
    Q_PROPERTY(QColor segmentFill READ segmentFill NOTIFY lookChanged)
    Q_PROPERTY(QColor segmentBorder READ segmentBorder NOTIFY lookChanged)
    Q_PROPERTY(QColor captionColor READ captionColor NOTIFY lookChanged)
    Q_PROPERTY(int topLeftRadius READ topLeftRadius NOTIFY placeChanged)
    Q_PROPERTY(int topRightRadius READ topRightRadius NOTIFY placeChanged)
    Q_PROPERTY(int bottomRightRadius READ bottomRightRadius NOTIFY placeChanged)
    Q_PROPERTY(int bottomLeftRadius READ bottomLeftRadius NOTIFY placeChanged)
    QML_ELEMENT
public:
    // These strings are the state names themselves; radiiFor() compares against them, so a new
    // place needs a name here, a declareState() in the constructor and a branch there.
    static inline const QString START = QStringLiteral("start");
    static inline const QString MID = QStringLiteral("mid");
    static inline const QString END = QStringLiteral("end");
    static inline const QString SINGLE = QStringLiteral("single");
    static constexpr int kRadius = 4;

    // The order of the members matters, as coloursFor() fills them by position: fill, border,
    // caption.
    struct Colours {
        QColor fill, border, caption;
    };
    // The segment's colours for its flags.
    static Colours coloursFor(bool active, bool invertColor);
    // Corner radii in points (top-left, top-right, bottom-right, bottom-left) of a place;
    // an unknown place is drawn as "start".
    static std::array<int, 4> radiiFor(const QString& place);

    explicit IOSTab(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& t);
    bool active() const { return m_active; }
    void setActive(bool a);
    bool invertColor() const { return m_invert; }
    void setInvertColor(bool i);

    // The three colours share lookChanged, since a change of either flag can alter all of them:
    // turning active on without inversion moves the fill from white to accent and the caption from
    // accent to white.
    QColor segmentFill() const { return coloursFor(m_active, m_invert).fill; }
    QColor segmentBorder() const { return coloursFor(m_active, m_invert).border; }
    QColor captionColor() const { return coloursFor(m_active, m_invert).caption; }
    // The index follows the order of radiiFor(), clockwise from the top left. For "end" the four
    // getters give 0, 4, 4, 0.
    int topLeftRadius() const { return radiiFor(currentState())[0]; }
    int topRightRadius() const { return radiiFor(currentState())[1]; }
    int bottomRightRadius() const { return radiiFor(currentState())[2]; }
    int bottomLeftRadius() const { return radiiFor(currentState())[3]; }

signals:
    void textChanged();
    void lookChanged();
    // Emitted from stateEntered(), because the radii depend on the view state and not on a
    // property with a setter of its own.
    void placeChanged();
    // Comes on mouse down, before it is known whether a click follows; clicked needs the release
    // to be inside the tab.
    void pressed();
    void clicked();

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/IOSTabSkin.qml"));
    }
    void stateEntered(const QString& state) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_text;
    bool m_active = false;
    bool m_invert = false;
};

// The segment's rounded rectangle: a solid fill inside a solid border, each corner with its
// own radius (pixels). Takes no input, so presses reach the tab.
class IOSTabSegment : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(QColor fillColor MEMBER m_fill WRITE setFillColor NOTIFY changed)
    Q_PROPERTY(QColor borderColor MEMBER m_border WRITE setBorderColor NOTIFY changed)
    Q_PROPERTY(double borderWidth MEMBER m_borderWidth WRITE setBorderWidth NOTIFY changed)
    Q_PROPERTY(double topLeftRadius READ topLeftRadius WRITE setTopLeftRadius NOTIFY changed)
    Q_PROPERTY(double topRightRadius READ topRightRadius WRITE setTopRightRadius NOTIFY changed)
    Q_PROPERTY(
        double bottomRightRadius READ bottomRightRadius WRITE setBottomRightRadius NOTIFY changed)
    Q_PROPERTY(
        double bottomLeftRadius READ bottomLeftRadius WRITE setBottomLeftRadius NOTIFY changed)
    QML_ELEMENT
public:
    explicit IOSTabSegment(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    void setFillColor(const QColor& c);
    void setBorderColor(const QColor& c);
    void setBorderWidth(double w);
    double topLeftRadius() const { return m_radii[0]; }
    double topRightRadius() const { return m_radii[1]; }
    double bottomRightRadius() const { return m_radii[2]; }
    double bottomLeftRadius() const { return m_radii[3]; }
    // Each setter fixes its corner index, in the same clockwise order that radiiFor() uses.
    void setTopLeftRadius(double r) { setRadius(0, r); }
    void setTopRightRadius(double r) { setRadius(1, r); }
    void setBottomRightRadius(double r) { setRadius(2, r); }
    void setBottomLeftRadius(double r) { setRadius(3, r); }

signals:
    // One signal serves all the properties, so a change to one makes bindings on the others read
    // again too.
    void changed();

private:
    // The corner has to be 0 to 3, as the array access is not range checked. An unchanged radius
    // causes no signal and no repaint.
    void setRadius(int corner, double r);

    QColor m_fill, m_border;
    double m_borderWidth = 1;
    // Kept as set, even when too large for the item; paint() limits the radii to the current size,
    // so they come back when the item grows.
    std::array<double, 4> m_radii{};
};

} // namespace lumo
