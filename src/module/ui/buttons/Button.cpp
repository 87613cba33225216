/*
 * Turns a button's style values and pointer state into one finished look, and its mouse events
 * into signals. Button stores the styles and announces a change to them with the shared
 * stylesChanged signal; ButtonSkin listens to that and to hoveredChanged, recomputes the whole
 * Look through the static draw, and emits lookChanged for the bindings. The skin keeps no copy of
 * the styles, so each redraw reads them from the host again.
 */
#include "module/ui/buttons/Button.h"

#include "module/ui/ShellServices.h"

#include <cmath>

#include <QCursor>
#include <QMouseEvent>

namespace lumo {

Button::Button(QQuickItem* parent) : SkinnableComponent(parent)
{
    // Read once at construction: nothing in this class applies a later change of scale. At a scale
    // of 1.5 the height is 54.
    const double s = shell::scale();
    setHeight(36 * s);
    setImplicitHeight(36 * s);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(QCursor(Qt::PointingHandCursor));
}

void Button::setLabel(const QString& l)
{
    setAndNotify(m_label, l, &Button::labelChanged);
}

void Button::setStyle(QVariant& field, const QVariant& v)
{
    if (field == v)
        return;
    field = v;
    emit stylesChanged();
}

void Button::setColor(const QColor& c)
{
    setAndNotify(m_color, c, &Button::stylesChanged);
}

void Button::setStyleName(const QString& s)
{
    if (m_styleName == s)
        return;
    m_styleName = s;
    // The name must be stored before this call, which reads it; the one signal below then covers
    // all the fields it wrote.
    applyNamedStyle();
    emit stylesChanged();
}

// The named styles of the kit's style sheet.
void Button::applyNamedStyle()
{
    // The fields are written directly, not through the setters, so the caller sends a single
    // signal. A branch changes only the fields it names, the rest keep their values, and an
    // unknown name changes none.
    if (m_styleName == QLatin1String("linkButton")) {
        // A set 0 makes the fill transparent, whereas draw reads an unset alpha as 1.
        m_backgroundAlpha = 0;
        m_color = QColor(0x01, 0x85, 0x98);
    } else if (m_styleName == QLatin1String("buttonBlue")) {
        m_backgroundColor = 0x009CFF;
        m_cornerRadius = 4;
        m_color = Qt::white;
    } else if (m_styleName == QLatin1String("buttonFlatGray")) {
        m_backgroundColor = 0xE0E0E0;
        m_cornerRadius = 4;
        m_color = QColor(0x71, 0x71, 0x71);
    }
}

void Button::hoverEnterEvent(QHoverEvent* event)
{
    m_hovered = true;
    emit hoveredChanged();
    event->accept();
}

void Button::hoverLeaveEvent(QHoverEvent* event)
{
    m_hovered = false;
    emit hoveredChanged();
    event->accept();
}

void Button::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press makes this item the mouse grabber, so the release arrives here even
    // after the pointer has left the button.
    event->accept();
    emit pressed();
}

void Button::mouseReleaseEvent(QMouseEvent* event)
{
    if (contains(event->position()))
        emit clicked();
}

namespace {
// Unset, non-numeric and NaN values all give the fallback, so the clamps and comparisons in draw
// never meet a NaN.
double numberOr(const QVariant& v, double fallback)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && !std::isnan(d) ? d : fallback;
}
quint32 colour24(const QVariant& v)
{
    const double d = numberOr(v, 0);
    return quint32(qint64(d)) & 0xFFFFFF;
}
} // namespace

QRgb ButtonSkin::shiftHsb(QRgb rgb, double saturationBy, double brightnessBy)
{
    const double r = qRed(rgb) / 255.0, g = qGreen(rgb) / 255.0, b = qBlue(rgb) / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    double h = 0;
    if (mx != mn) {
        const double d = mx - mn;
        if (mx == r)
            h = 60 * std::fmod((g - b) / d + 6, 6);
        else if (mx == g)
            h = 60 * ((b - r) / d + 2);
        else
            h = 60 * ((r - g) / d + 4);
    }
    // Black has no brightness to divide by, so its saturation is taken as 0.
    double s = mx == 0 ? 0 : (mx - mn) / mx;
    double v = mx;
    s = std::clamp(s + saturationBy, 0.0, 1.0);
    v = std::clamp(v + brightnessBy, 0.0, 1.0);
    const double c = v * s;
    const double hp = h / 60;
    const int sector = int(hp) % 6;
    const double f = hp - std::floor(hp);
    const double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    (void)c;
    double R = v, G = t, B = p;
    switch (sector) {
    case 0:
        R = v, G = t, B = p;
        break;
    case 1:
        R = q, G = v, B = p;
        break;
    case 2:
        R = p, G = v, B = t;
        break;
    case 3:
        R = p, G = q, B = v;
        break;
    case 4:
        R = t, G = p, B = v;
        break;
    default:
        R = v, G = p, B = q;
        break;
    }
    return qRgb(int(R * 255), int(G * 255), int(B * 255));
}

ButtonSkin::Look ButtonSkin::draw(const QVariant& cornerRadius, const QVariant& backgroundColor,
                                  const QVariant& backgroundAlpha, const QVariant& borderColor,
                                  const QVariant& borderAlpha, bool over)
{
    Look look;
    look.radius = std::max(0.0, numberOr(cornerRadius, 0));
    QRgb base = colour24(backgroundColor);
    // Zero counts as unset, so a missing, unreadable or pure black colour becomes light grey.
    if (base == 0)
        base = 0xCCCCCC;
    look.fill = over ? shiftHsb(base, 0.1, -0.15) : (base | 0xFF000000);
    look.fillAlpha = numberOr(backgroundAlpha, 1);
    QRgb edge = colour24(borderColor);
    if (edge == 0)
        edge = 0xCCCCCC;
    const double alpha = numberOr(borderAlpha, 0);
    look.border = alpha >= 1; // cut to a whole unsigned number
    look.borderColor = over ? shiftHsb(edge, 0, -0.15) : (edge | 0xFF000000);
    return look;
}

ButtonSkin::ButtonSkin(QQuickItem* parent) : QQuickItem(parent) {}

void ButtonSkin::setHostComponent(Button* host)
{
    if (m_host == host)
        return;
    // Without this the old host would go on triggering redraws of a skin that now shows another
    // button.
    if (m_host)
        disconnect(m_host, nullptr, this, nullptr);
    m_host = host;
    if (host) {
        connect(host, &Button::stylesChanged, this, &ButtonSkin::redraw);
        connect(host, &Button::hoveredChanged, this, [this] {
            setCurrentState(m_host && m_host->hovered() ? QStringLiteral("over")
                                                        : QStringLiteral("normal"));
        });
    }
    emit hostComponentChanged();
    // Also runs for a null host, which gives the look of a button with no styles set.
    redraw();
}

void ButtonSkin::setCurrentState(const QString& s)
{
    if (m_state == s)
        return;
    m_state = s;
    emit currentStateChanged();
    redraw();
}

std::optional<QStringList> ButtonSkin::stateGroups(const QString& state) const
{
    if (state == QLatin1String("normal") || state == QLatin1String("over"))
        return QStringList();
    return std::nullopt;
}

void ButtonSkin::redraw()
{
    ++m_redraws;
    if (m_host)
        m_look =
            draw(m_host->cornerRadius(), m_host->backgroundColor(), m_host->backgroundAlpha(),
                 m_host->borderColor(), m_host->borderAlpha(), m_state == QLatin1String("over"));
    else
        m_look = draw({}, {}, {}, {}, {}, m_state == QLatin1String("over"));
    emit lookChanged();
}

} // namespace lumo
