/*
 * Paints a single-line label and turns hover, mouse and touch input into one over state and a
 * click. Both hover and press lead to pointerEntered, and leaving, sliding off, a touch release or
 * a lost grab lead to pointerLeft, which undoes the look. The setters return early on an equal
 * value, so bindings see a signal only for a real change. Text and font size also change the
 * implicit size, while colours only repaint.
 */
#include "module/chat/text/Link.h"

#include "module/chat/text/TextFormat.h"
#include "module/core/Settings.h"

#include <algorithm>

#include <QCursor>
#include <QFontMetricsF>
#include <QInputDevice>
#include <QMouseEvent>
#include <QPainter>

namespace lumo {

namespace {

QFont labelFont(double size, bool underline)
{
    TextFormat f;
    f.size = size;
    f.underline = underline;
    return f.font();
}

} // namespace

Link::Link(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(QCursor(Qt::PointingHandCursor));
    resize();
}

void Link::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    resize();
    update();
    emit textChanged();
}

void Link::setColor(const QColor& c)
{
    if (c == m_color)
        return;
    m_color = c;
    update();
    emit styleChanged();
}

void Link::setFontSize(double size)
{
    if (size == m_fontSize)
        return;
    m_fontSize = size;
    resize();
    update();
    emit styleChanged();
}

void Link::setBackgroundColor(const QColor& c)
{
    if (c == m_background)
        return;
    m_background = c;
    update();
    emit styleChanged();
}

void Link::setShowed(bool showed)
{
    setVisible(showed);
}

QColor Link::hoverColor(const QColor& c)
{
    // The alpha is kept. White has no hue (-1, which fromHsvF accepts), so it turns into a plain
    // grey of brightness 0.85; a saturation of 0.95 stops at 1.
    const QColor hsv = c.toHsv();
    return QColor::fromHsvF(hsv.hsvHueF(), std::clamp(hsv.hsvSaturationF() + 0.1f, 0.f, 1.f),
                            std::clamp(hsv.valueF() - 0.15f, 0.f, 1.f), hsv.alphaF());
}

void Link::setIsOver(bool over)
{
    if (over == m_isOver)
        return;
    m_isOver = over;
    emit isOverChanged();
}

void Link::pointerEntered()
{
    setIsOver(true);
    // The first colour seen is kept, so entering again does not darken further.
    if (!m_bgcolor && m_background.isValid())
        m_bgcolor = m_background;
    if (m_bgcolor)
        m_background = hoverColor(*m_bgcolor);
    else
        m_underline = true;
    update();
    emit styleChanged();
}

void Link::pointerLeft()
{
    setIsOver(false);
    // Restoring also empties the saved colour, so the next entry saves the background afresh.
    if (m_bgcolor)
        m_background = std::exchange(m_bgcolor, std::nullopt)->toRgb();
    else
        m_underline = false;
    update();
    emit styleChanged();
}

void Link::resize()
{
    // Measured without the underline, so hovering does not change the size. The extra width is
    // shared by both sides because the text is painted centred.
    const QFontMetricsF m(labelFont(m_fontSize, false));
    setImplicitSize(m.horizontalAdvance(m_text) + 4 * Settings::SCALE_N.get(), m.height());
}

void Link::paint(QPainter* p)
{
    if (m_background.isValid())
        p->fillRect(boundingRect(), m_background);
    p->setFont(labelFont(m_fontSize, m_underline));
    p->setPen(m_color);
    // Plain text: a label never reads markup.
    p->drawText(boundingRect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}

void Link::hoverEnterEvent(QHoverEvent*)
{
    pointerEntered();
}

void Link::hoverLeaveEvent(QHoverEvent*)
{
    if (m_isOver)
        pointerLeft();
}

void Link::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    // A finger can press with no hover before it, so the press itself brings up the over look.
    if (!m_isOver)
        pointerEntered();
    // Accepting the press makes this item the grabber, so the later moves and the release arrive
    // here.
    event->accept();
}

void Link::mouseMoveEvent(QMouseEvent* event)
{
    // Sliding back in does not bring the look back, but a release inside still clicks.
    if (m_pressed && m_isOver && !boundingRect().contains(event->position()))
        pointerLeft();
}

void Link::mouseReleaseEvent(QMouseEvent* event)
{
    const bool inside = boundingRect().contains(event->position());
    m_pressed = false;
    // A finger leaves no hover behind.
    const bool touch =
        event->device() && event->device()->type() == QInputDevice::DeviceType::TouchScreen;
    if (m_isOver && (!inside || touch))
        pointerLeft();
    if (inside)
        emit clicked();
}

void Link::mouseUngrabEvent()
{
    // After the grab is lost no release may follow, so the press and the look are reset here.
    m_pressed = false;
    if (m_isOver)
        pointerLeft();
}

} // namespace lumo
