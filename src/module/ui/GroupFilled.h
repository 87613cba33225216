#pragma once

#include <array>
#include <cmath>
#include <limits>

#include <QImage>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QTransform>
#include <QVariant>

namespace lumo {

// A group that paints its own fill beneath its children: a colour with an opacity over a
// rounded rectangle (one radius or four), or, without a colour, a fully transparent fill that
// still catches touches over the whole area.
class GroupFilled : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(int topLeftRadius READ topLeftRadius WRITE setTopLeftRadius NOTIFY fillChanged)
    Q_PROPERTY(int topRightRadius READ topRightRadius WRITE setTopRightRadius NOTIFY fillChanged)
    Q_PROPERTY(
        int bottomLeftRadius READ bottomLeftRadius WRITE setBottomLeftRadius NOTIFY fillChanged)
    Q_PROPERTY(
        int bottomRightRadius READ bottomRightRadius WRITE setBottomRightRadius NOTIFY fillChanged)
    Q_PROPERTY(double allRadius READ allRadius WRITE setAllRadius NOTIFY fillChanged)
    Q_PROPERTY(double _allRadius READ allRadius NOTIFY fillChanged)
    Q_PROPERTY(double color READ color WRITE setColor NOTIFY fillChanged)
    Q_PROPERTY(double bgalpha READ bgalpha WRITE setBgalpha NOTIFY fillChanged)
    Q_PROPERTY(double verticalScrollPosition READ verticalScrollPosition WRITE
                   setVerticalScrollPosition NOTIFY fillChanged)
    Q_PROPERTY(bool showed READ isVisible WRITE setShowed)
    QML_ELEMENT
public:
    static constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

    // What one repaint draws, in the group's own (unscaled) coordinates.
    struct Fill {
        QRectF rect;
        QColor color;                  // with its alpha
        std::array<double, 4> radii{}; // top-left, top-right, bottom-right, bottom-left
        bool picture = false;
        QTransform pictureTransform; // picture space -> group space
    };

    explicit GroupFilled(QQuickItem* parent = nullptr);

    int topLeftRadius() const { return m_radii[0]; }
    int topRightRadius() const { return m_radii[1]; }
    int bottomLeftRadius() const { return m_radii[2]; }
    int bottomRightRadius() const { return m_radii[3]; }
    void setTopLeftRadius(int r) { setRadius(0, r); }
    void setTopRightRadius(int r) { setRadius(1, r); }
    void setBottomLeftRadius(int r) { setRadius(2, r); }
    void setBottomRightRadius(int r) { setRadius(3, r); }
    double allRadius() const { return m_allRadius; }
    void setAllRadius(double r);
    double color() const { return m_color; }
    void setColor(double c);
    double bgalpha() const { return m_bgalpha; }
    void setBgalpha(double a);
    double verticalScrollPosition() const { return m_vScroll; }
    void setVerticalScrollPosition(double y);
    double horizontalScrollPosition() const { return m_hScroll; }
    void setShowed(bool showed) { setVisible(showed); }

    // The fill the next repaint draws; nullopt while the group has no size yet.
    virtual std::optional<Fill> fill() const;
    // Repaint requests since creation.
    int repaints() const { return m_repaints; }

    void paint(QPainter* painter) override;

signals:
    void fillChanged();

protected:
    // The whole area catches presses, so they do not reach what lies beneath.
    void mousePressEvent(QMouseEvent* event) override;
    // Marks the fill for repainting.
    void invalidateFill();
    QRectF fillRect() const;
    std::array<double, 4> cornerRadii() const;

private:
    void setRadius(int corner, int r);

    std::array<int, 4> m_radii{}; // tl, tr, bl, br as declared
    double m_allRadius = NaN;
    double m_color = NaN;
    double m_bgalpha = 1;
    double m_vScroll = 0;
    double m_hScroll = 0;
    int m_repaints = 0;
};

class HGroupFilled : public GroupFilled {
    Q_OBJECT
    QML_ELEMENT
public:
    using GroupFilled::GroupFilled;
};

// Also fills with a picture: a picture object stretched to the group's width and the screen
// height and shifted by `sourceOffsetY`, or raw bitmap data at natural size.
class VGroupFilled : public GroupFilled {
    Q_OBJECT
    Q_PROPERTY(QVariant source READ source WRITE setSource NOTIFY fillChanged)
    Q_PROPERTY(double sourceOffsetY READ sourceOffsetY WRITE setSourceOffsetY NOTIFY fillChanged)
    QML_ELEMENT
public:
    using GroupFilled::GroupFilled;

    // A picture object: a QImage, or a URL / resource path of a picture (loaded once, at
    // assignment). Raw bitmap data: a QByteArray-free QImage wrapped as `rawBitmap`.
    QVariant source() const { return m_source; }
    void setSource(const QVariant& source);
    static QVariant rawBitmap(const QImage& image);
    double sourceOffsetY() const { return m_offsetY; }
    void setSourceOffsetY(double y);

    std::optional<Fill> fill() const override;
    void paint(QPainter* painter) override;

private:
    QVariant m_source;
    QImage m_picture;
    bool m_raw = false;
    double m_offsetY = 0;
};

} // namespace lumo
