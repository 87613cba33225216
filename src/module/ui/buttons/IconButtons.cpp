/*
 * Implements three icon controls that differ in who draws them. The bare glyph button and the
 * labelled one only store values and notify, leaving the picture to their skins, while the
 * floating button paints shadow, face and glyph itself and so must ask for a repaint when its text
 * changes. The two that handle the mouse send pressed at once and clicked only for a release
 * inside the item.
 */
#include "module/ui/buttons/IconButtons.h"

#include "module/ui/ShellServices.h"
#include "module/ui/UiMetrics.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace lumo {

FontelloButton::FontelloButton(QQuickItem* parent) : SkinnableComponent(parent)
{
    UiMetrics::ensureFonts();
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(QCursor(Qt::PointingHandCursor));
}

void FontelloButton::setText(const QString& t)
{
    setAndNotify(m_text, t, &FontelloButton::textChanged);
}

void FontelloButton::setCorrectionX(int v)
{
    setAndNotify(m_cx, v, &FontelloButton::correctionChanged);
}

void FontelloButton::setCorrectionY(int v)
{
    setAndNotify(m_cy, v, &FontelloButton::correctionChanged);
}

void FontelloButton::setCustomStyleName(const QString& s)
{
    setAndNotify(m_customStyleName, s, &FontelloButton::customStyleNameChanged);
}

void FontelloButton::setFontSize(int s)
{
    setAndNotify(m_fontSize, s, &FontelloButton::lookChanged);
}

void FontelloButton::setColor(const QColor& c)
{
    setAndNotify(m_color, c, &FontelloButton::lookChanged);
}

void FontelloButton::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    emit pressed();
}

void FontelloButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (contains(event->position()))
        emit clicked();
}

FloatingButton::FloatingButton(QQuickItem* parent) : GroupFilled(parent)
{
    const double s = shell::scale();
    // Half of the 56 side, which makes the shape round.
    setAllRadius(28 * s);
    setSize(QSizeF(56 * s, 56 * s));
    setImplicitSize(56 * s, 56 * s);
    setColor(0xFFFFFF);
    UiMetrics::ensureFonts();
    setCursor(QCursor(Qt::PointingHandCursor));
}

void FloatingButton::setText(const QString& t)
{
    if (m_text == t)
        return;
    m_text = t;
    // The glyph is drawn in paint, not by a binding, so a new text would stay unseen without this
    // request.
    update();
    emit textChanged();
}

void FloatingButton::paint(QPainter* painter)
{
    const QRectF r = boundingRect();
    // Taken from the real width, not the shell scale, so the drawing follows a resized item: at a
    // width of 84 it is 1.5 and the glyph is 36 pixels high.
    const double s = r.width() / 56.0;
    // At a width and height of 56 this is a circle of 50, set above the middle to leave more room
    // for the shadow below.
    const QRectF face = r.adjusted(3 * s, 2 * s, -3 * s, -4 * s);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // A soft drop shadow 2 down, then a faint glow just outside the face.
    for (int i = 3; i >= 1; --i) {
        // Each ring has an alpha of 12 of 255. The rings overlap, so the shadow is darkest near
        // the face and fades outwards.
        painter->setBrush(QColor(0, 0, 0, int(0.15 * 255 / 3)));
        painter->drawEllipse(face.translated(0, 2 * s).adjusted(-i * s, -i * s, i * s, i * s));
    }
    painter->setBrush(QColor(0, 0, 0, int(0.2 * 255)));
    painter->drawEllipse(face.adjusted(-1 * s, -1 * s, 1 * s, 1 * s));
    // Only the low 24 bits count, and the face is opaque, so it hides the shadow beneath it.
    painter->setBrush(QColor::fromRgb(QRgb(quint32(qint64(color())) & 0xFFFFFF)));
    painter->drawEllipse(face);
    QFont font(QStringLiteral("fontello"));
    font.setPixelSize(int(24 * s));
    painter->setFont(font);
    // The pen was switched off for the ellipses, and text needs one to show.
    painter->setPen(QColor(0x71, 0x71, 0x71));
    painter->drawText(face, Qt::AlignCenter, m_text);
}

void FloatingButton::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    emit pressed();
}

void FloatingButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (contains(event->position()))
        emit clicked();
}

ButtonWithIcon::ButtonWithIcon(QQuickItem* parent) : SkinnableComponent(parent) {}

void ButtonWithIcon::setLabel(const QString& l)
{
    setAndNotify(m_label, l, &ButtonWithIcon::labelChanged);
}

void ButtonWithIcon::setIcon(const QString& i)
{
    setAndNotify(m_icon, i, &ButtonWithIcon::iconChanged);
}

void ButtonWithIcon::setStyle(const QString& s)
{
    setAndNotify(m_style, s, &ButtonWithIcon::styleChanged);
}

} // namespace lumo
