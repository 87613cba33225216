/*
 * Gives the shop's buttons their price data and their colours. A TintedButtonSkin listens to its
 * host button, and redraw recomputes fill, edge and radius whenever the styles or the hover state
 * change. Each concrete skin supplies only the colour shift used while hovered.
 */
#include "PriceButtons.h"

#include <algorithm>

#include <QColor>

namespace lumo {

namespace {
const QUrl kPriceSkin(QStringLiteral("qrc:/Lumo/Economy/skins/PriceButtonLook.qml"));
} // namespace

PriceButton::PriceButton(QQuickItem* parent) : Button(parent) {}

void PriceButton::setIcon(const QString& icon)
{
    setAndNotify(m_icon, icon, &PriceButton::iconChanged);
}

void PriceButton::setPrice(int price)
{
    setAndNotify(m_price, price, &PriceButton::priceChanged);
}

QUrl PriceButton::defaultSkinUrl() const
{
    return kPriceSkin;
}

TintedButtonSkin::TintedButtonSkin(QQuickItem* parent) : QQuickItem(parent) {}

QRgb TintedButtonSkin::colour(const QVariant& style)
{
    if (!style.isValid() || style.isNull())
        return 0;
    // Numbers skip the colour conversion and are read below as 0xRRGGBB. Dropping alpha makes
    // opaque black 0 as well, the same as unset, so redraw gives a black background the default
    // fill.
    if (style.canConvert<QColor>() && style.typeId() != QMetaType::Int &&
        style.typeId() != QMetaType::UInt && style.typeId() != QMetaType::Double &&
        style.typeId() != QMetaType::LongLong)
        return QColor(style.value<QColor>()).rgb() & 0xFFFFFF;
    bool ok = false;
    const qint64 v = style.toLongLong(&ok);
    return ok ? QRgb(v) & 0xFFFFFF : 0;
}

void TintedButtonSkin::setHostComponent(Button* host)
{
    if (m_host == host)
        return;
    // Without this the former host would go on triggering redraws.
    if (m_host)
        disconnect(m_host, nullptr, this, nullptr);
    m_host = host;
    if (host) {
        connect(host, &Button::stylesChanged, this, &TintedButtonSkin::redraw);
        connect(host, &Button::hoveredChanged, this, &TintedButtonSkin::redraw);
    }
    emit hostComponentChanged();
    redraw();
}

void TintedButtonSkin::redraw()
{
    m_over = m_host && m_host->hovered();
    m_radius = m_host ? std::max(0.0, m_host->cornerRadius().toDouble()) : 0;
    QRgb base = m_host ? colour(m_host->backgroundColor()) : 0;
    if (base == 0)
        base = DEFAULT_FILL;
    m_fill = m_over ? over(base) & 0xFFFFFF : base;
    m_stroke = m_host ? colour(m_host->property("stroke")) : 0;
    // An edge of 0 means none and is not shifted, so hovering cannot make one appear. hasStroke
    // tests the unshifted value.
    m_strokeShown = m_over && m_stroke ? over(m_stroke) & 0xFFFFFF : m_stroke;
    ++m_redraws;
    emit lookChanged();
}

QRgb PriceButtonSkin::overColour(QRgb rgb)
{
    // Saturation above 1 and brightness below 0 are held at the ends.
    return ButtonSkin::shiftHsb(rgb, 0.1, -0.15);
}

QRgb CoinButtonSkin::overColour(QRgb rgb)
{
    // In doubles, as the shift reads them: 0.2 must stay 0.2 at the turn.
    const double mx = std::max({qRed(rgb), qGreen(rgb), qBlue(rgb)}) / 255.0;
    // For 0x333333 the brightness is 51 / 255 = 0.2, which is not above 0.2, so it brightens by
    // 0.15; 0xCCCCCC at 0.8 darkens. Pure red has saturation 1 and loses 0.1. Black has a maximum
    // of 0, and the check avoids dividing by it.
    const double mn = std::min({qRed(rgb), qGreen(rgb), qBlue(rgb)}) / 255.0;
    const double s = mx == 0 ? 0 : (mx - mn) / mx, v = mx;
    return ButtonSkin::shiftHsb(rgb, s < 0.9 ? 0.1 : -0.1, v > 0.2 ? -0.15 : 0.15);
}

} // namespace lumo
