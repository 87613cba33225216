#include "module/ui/buttons/IconButtons.h"

#include "module/ui/ShellServices.h"
#include "module/ui/UiMetrics.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

FontelloButton::FontelloButton(QQuickItem* parent) : SkinnableComponent(parent)
{
    UiMetrics::ensureFonts();
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(QCursor(Qt::PointingHandCursor));
}

void FontelloButton::setText(const QString& t)
{
    if (m_text == t)
        return;
    m_text = t;
    emit textChanged();
}

void FontelloButton::setCorrectionX(int v)
{
    if (m_cx == v)
        return;
    m_cx = v;
    emit correctionChanged();
}

void FontelloButton::setCorrectionY(int v)
{
    if (m_cy == v)
        return;
    m_cy = v;
    emit correctionChanged();
}

void FontelloButton::setCustomStyleName(const QString& s)
{
    if (m_customStyleName == s)
        return;
    m_customStyleName = s;
    emit customStyleNameChanged();
}

void FontelloButton::setFontSize(int s)
{
    if (m_fontSize == s)
        return;
    m_fontSize = s;
    emit lookChanged();
}

void FontelloButton::setColor(const QColor& c)
{
    if (m_color == c)
        return;
    m_color = c;
    emit lookChanged();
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
    update();
    emit textChanged();
}

void FloatingButton::paint(QPainter* painter)
{
    const QRectF r = boundingRect();
    const double s = r.width() / 56.0;
    const QRectF face = r.adjusted(3 * s, 2 * s, -3 * s, -4 * s);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // A soft drop shadow 2 down, then a faint glow just outside the face.
    for (int i = 3; i >= 1; --i) {
        painter->setBrush(QColor(0, 0, 0, int(0.15 * 255 / 3)));
        painter->drawEllipse(face.translated(0, 2 * s).adjusted(-i * s, -i * s, i * s, i * s));
    }
    painter->setBrush(QColor(0, 0, 0, int(0.2 * 255)));
    painter->drawEllipse(face.adjusted(-1 * s, -1 * s, 1 * s, 1 * s));
    painter->setBrush(QColor::fromRgb(QRgb(quint32(qint64(color())) & 0xFFFFFF)));
    painter->drawEllipse(face);
    QFont font(QStringLiteral("fontello"));
    font.setPixelSize(int(24 * s));
    painter->setFont(font);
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
    if (m_label == l)
        return;
    m_label = l;
    emit labelChanged();
}

void ButtonWithIcon::setIcon(const QString& i)
{
    if (m_icon == i)
        return;
    m_icon = i;
    emit iconChanged();
}

void ButtonWithIcon::setStyle(const QString& s)
{
    if (m_style == s)
        return;
    m_style = s;
    emit styleChanged();
}
