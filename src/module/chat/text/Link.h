#pragma once

#include <optional>

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace lumo {

// A text label that acts as a link or a flat button: under the pointer a label with a
// background colour darkens it, one without is underlined.
class Link : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY styleChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY styleChanged)
    // Invalid: no background style.
    Q_PROPERTY(
        QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY styleChanged)
    Q_PROPERTY(bool underline READ underline NOTIFY styleChanged)
    Q_PROPERTY(bool isOver READ isOver NOTIFY isOverChanged)
    Q_PROPERTY(bool showed READ isVisible WRITE setShowed)
public:
    explicit Link(QQuickItem* parent = nullptr);

    const QString& text() const { return m_text; }
    void setText(const QString& text);
    QColor color() const { return m_color; }
    void setColor(const QColor& c);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size);
    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor& c);
    bool underline() const { return m_underline; }
    bool isOver() const { return m_isOver; }
    // Visible and in layouts, or neither.
    void setShowed(bool showed);

    // The pointer's reactions (hover, a finger sliding off).
    Q_INVOKABLE void pointerEntered();
    Q_INVOKABLE void pointerLeft();
    // Same hue, saturation + 0.1 and brightness - 0.15, both kept within 0..1.
    static QColor hoverColor(const QColor& c);

    void paint(QPainter* painter) override;

signals:
    void textChanged();
    void styleChanged();
    void isOverChanged();
    void clicked();

protected:
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;

private:
    void setIsOver(bool over);
    void resize();

    QString m_text;
    QColor m_color = QColor(0x21, 0x21, 0x21);
    double m_fontSize = 14;
    QColor m_background;
    // The label's own background while the hover colour shows.
    std::optional<QColor> m_bgcolor;
    bool m_underline = false;
    bool m_isOver = false;
    bool m_pressed = false;
};

} // namespace lumo
