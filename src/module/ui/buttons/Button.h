/*
 * Splits a text button into a control, which holds raw style values and handles the pointer, and a
 * skin item, which resolves those values into ones that can be painted. The skin is given its host
 * through hostComponent and from then on follows the host's signals, so callers set styles on the
 * Button and never on the skin. Hover reaches the skin as a state name, and lookChanged is the one
 * signal behind all the paint values.
 */
#pragma once

#include "module/ui/SkinnableComponent.h"

#include <algorithm>

#include <QColor>
#include <QVariant>

namespace lumo {

// A skinnable text button drawn by ButtonSkin, darkened while the pointer is over it.
// Styles are properties; an unset style is an invalid QVariant.
class Button : public SkinnableComponent {
    Q_OBJECT
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(QString styleName READ styleName WRITE setStyleName NOTIFY stylesChanged)
    Q_PROPERTY(QVariant cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY stylesChanged)
    Q_PROPERTY(
        QVariant backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY stylesChanged)
    Q_PROPERTY(
        QVariant backgroundAlpha READ backgroundAlpha WRITE setBackgroundAlpha NOTIFY stylesChanged)
    Q_PROPERTY(QVariant borderColor READ borderColor WRITE setBorderColor NOTIFY stylesChanged)
    Q_PROPERTY(QVariant borderAlpha READ borderAlpha WRITE setBorderAlpha NOTIFY stylesChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY stylesChanged)
    Q_PROPERTY(bool hovered READ hovered NOTIFY hoveredChanged)
    QML_ELEMENT
public:
    explicit Button(QQuickItem* parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString& l);
    QString styleName() const { return m_styleName; }
    void setStyleName(const QString& s);
    QVariant cornerRadius() const { return m_cornerRadius; }
    // The QVariant setters share setStyle, which compares first, so writing an equal value sends
    // no signal and costs no redraw.
    void setCornerRadius(const QVariant& v) { setStyle(m_cornerRadius, v); }
    QVariant backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QVariant& v) { setStyle(m_backgroundColor, v); }
    QVariant backgroundAlpha() const { return m_backgroundAlpha; }
    void setBackgroundAlpha(const QVariant& v) { setStyle(m_backgroundAlpha, v); }
    QVariant borderColor() const { return m_borderColor; }
    void setBorderColor(const QVariant& v) { setStyle(m_borderColor, v); }
    QVariant borderAlpha() const { return m_borderAlpha; }
    void setBorderAlpha(const QVariant& v) { setStyle(m_borderAlpha, v); }
    QColor color() const { return m_color; }
    // Reports through stylesChanged too, so a skin redraws even though draw does not take this
    // colour.
    void setColor(const QColor& c);
    bool hovered() const { return m_hovered; }

signals:
    void labelChanged();
    void stylesChanged();
    void hoveredChanged();
    // Sent only when the release falls inside the button; pressed comes with every press, so it
    // may have no clicked after it.
    void clicked();
    void pressed();

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Ui/skins/ButtonSkin.qml"));
    }
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setStyle(QVariant& field, const QVariant& v);
    void applyNamedStyle();

    QString m_label;
    QString m_styleName;
    // Left invalid until set, and resolved only in ButtonSkin::draw: radius 0, both colours
    // 0xCCCCCC, background alpha 1 and border alpha 0.
    QVariant m_cornerRadius, m_backgroundColor, m_backgroundAlpha, m_borderColor, m_borderAlpha;
    QColor m_color = QColor(0x21, 0x21, 0x21);
    bool m_hovered = false;
};

// The look of a Button: states "normal" and "over"; the fill and border follow the host's
// styles. The QML skin binds its rectangle to these values.
class ButtonSkin : public QQuickItem, public ViewStates {
    Q_OBJECT
    Q_PROPERTY(Button* hostComponent READ hostComponent WRITE setHostComponent NOTIFY
                   hostComponentChanged REQUIRED)
    Q_PROPERTY(
        QString currentState READ currentState WRITE setCurrentState NOTIFY currentStateChanged)
    Q_PROPERTY(double radius READ radius NOTIFY lookChanged)
    Q_PROPERTY(QColor fillColor READ fillColor NOTIFY lookChanged)
    Q_PROPERTY(double fillAlpha READ fillAlpha NOTIFY lookChanged)
    Q_PROPERTY(QColor fill READ fill NOTIFY lookChanged)
    Q_PROPERTY(bool hasBorder READ hasBorder NOTIFY lookChanged)
    Q_PROPERTY(QColor borderColor READ borderColor NOTIFY lookChanged)
    QML_ELEMENT
public:
    // Fully resolved values with no unset case left. After draw both colours are opaque, and the
    // transparency of the fill travels apart in fillAlpha.
    struct Look {
        double radius = 0;
        QRgb fill = 0;
        double fillAlpha = 1;
        bool border = false;
        QRgb borderColor = 0;
    };
    // Depends on its arguments alone, so a look can be computed without a button or a scene. A
    // border needs an alpha of at least 1: 0.9 gives none.
    static Look draw(const QVariant& cornerRadius, const QVariant& backgroundColor,
                     const QVariant& backgroundAlpha, const QVariant& borderColor,
                     const QVariant& borderAlpha, bool over);
    // Hue/saturation/brightness shift with each clamped to 0..1, channels cut to integers.
    static QRgb shiftHsb(QRgb rgb, double saturationBy, double brightnessBy);

    explicit ButtonSkin(QQuickItem* parent = nullptr);

    Button* hostComponent() const { return m_host; }
    void setHostComponent(Button* host);
    QString currentState() const override { return m_state; }
    void setCurrentState(const QString& s);
    // Both known states give an empty list, meaning no groups; an unknown state gives no value at
    // all. A new state has to be added here and handled in redraw.
    std::optional<QStringList> stateGroups(const QString& state) const override;

    double radius() const { return m_look.radius; }
    QColor fillColor() const { return QColor::fromRgb(m_look.fill); }
    double fillAlpha() const { return m_look.fillAlpha; }
    // The fill colour with its alpha, as the rectangle paints it.
    QColor fill() const
    {
        QColor c = fillColor();
        // The look keeps the alpha as it was given, so it is limited here to what QColor accepts:
        // 1.5 paints as 1.
        c.setAlphaF(float(std::clamp(m_look.fillAlpha, 0.0, 1.0)));
        return c;
    }
    bool hasBorder() const { return m_look.border; }
    QColor borderColor() const { return QColor::fromRgb(m_look.borderColor); }
    // Goes up with every recomputation, even one that ends in the same look.
    int redraws() const { return m_redraws; }

signals:
    void hostComponentChanged();
    void currentStateChanged();
    void lookChanged();

private:
    void redraw();

    // Not owned. It turns null when the button is destroyed, and the next redraw then falls back
    // to the unstyled look.
    QPointer<Button> m_host;
    QString m_state = QStringLiteral("normal");
    // Holds the plain defaults of Look, not the resolved grey, until the first redraw.
    Look m_look;
    int m_redraws = 0;
};

} // namespace lumo
