#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QRectF>

namespace lumo {

// The graphics a text field draws beneath its skin: rounded boxes in points, kept until
// cleared, as a drawing API keeps what was drawn.
class FieldBox : public QQuickPaintedItem {
    Q_OBJECT
public:
    struct Shape {
        QRectF rect; // points
        double radius = 0;
        double lineWidth = 1;
        QColor line, fill;
        bool pixelHinting = true;
        bool operator==(const Shape&) const = default;
    };

    explicit FieldBox(QQuickItem* parent = nullptr);

    void clear();
    void draw(const Shape& shape);
    const QList<Shape>& shapes() const { return m_shapes; }

    void paint(QPainter* painter) override;

private:
    QList<Shape> m_shapes;
};

} // namespace lumo
