/*
 * Runs a coloured label button that can drop its label when space is short, and the icon block
 * that shows a glyph chosen by state. Changes of the label, the skin's text or picture, or the
 * button's width all lead to resized, which measures the parts and decides whether the label stays
 * in the layout. The icon block keeps no derived values: its getters work out glyph, offset and
 * size from the current state name on each call.
 */
#include "module/ui/buttons/LabelButton.h"

#include "module/ui/ShellServices.h"

#include <algorithm>
#include <array>

#include <QCursor>
#include <QMouseEvent>

namespace lumo {

QColor LabelButton::borderColor() const
{
    // The mask drops anything above 24 bits, and the opacity comes from the separate stroke alpha,
    // limited to 0..1.
    QColor c = QColor::fromRgb(QRgb(m_strokeColor) & 0xFFFFFF);
    c.setAlphaF(float(std::clamp(m_strokeAlpha, 0.0, 1.0)));
    return c;
}

namespace {
struct Preset {
    const char* name;
    uint up;
    uint over;
};
// Resting and hover fills by name. Gray has the same value twice, so it shows no change between
// the two.
constexpr std::array<Preset, 6> kPresets{{
    {"orange", 0xF8A30A, 0xF9AE28},
    {"green", 0x4CAF50, 0x62B965},
    {"purple", 0x9E3CAF, 0xAA54B9},
    {"blue", 0x009CFF, 0x20AAFF},
    {"red", 0xF44336, 0xF5564A},
    {"gray", 0x999999, 0x999999},
}};
} // namespace

ButtonImageBlock::ButtonImageBlock(QQuickItem* parent) : SkinnableComponent(parent)
{
    // These names are compared as plain text in the getters below, so a new or renamed state must
    // be changed there as well.
    for (const char* s : {"coin", "cam", "call", "none", "magik", "custom", "energy"})
        declareState(QString::fromLatin1(s));
    setCurrentState(QStringLiteral("coin"));
}

void ButtonImageBlock::setText(const QString& t)
{
    setAndNotify(m_text, t, &ButtonImageBlock::changed);
}

void ButtonImageBlock::setIconText(const QString& t)
{
    setAndNotify(m_iconText, t, &ButtonImageBlock::changed);
}

void ButtonImageBlock::setYCorrection(int y)
{
    setAndNotify(m_yCorrection, y, &ButtonImageBlock::changed);
}

void ButtonImageBlock::setFontSize(int s)
{
    setAndNotify(m_fontSize, s, &ButtonImageBlock::changed);
}

QString ButtonImageBlock::glyph() const
{
    const QString s = currentState();
    if (s == QLatin1String("coin"))
        return QString(QChar(0xE806));
    if (s == QLatin1String("cam"))
        return QString(QChar(0xE817));
    if (s == QLatin1String("call"))
        return QString(QChar(0xE80C));
    if (s == QLatin1String("magik"))
        return QString(QChar(0xE805));
    if (s == QLatin1String("energy"))
        return QString(QChar(0xE859));
    if (s == QLatin1String("custom"))
        return m_iconText;
    // The none state ends here and shows no glyph.
    return {};
}

QVariant ButtonImageBlock::iconY() const
{
    const QString s = currentState();
    if (s == QLatin1String("coin") || s == QLatin1String("energy"))
        return -1;
    if (s == QLatin1String("cam"))
        return -3;
    if (s == QLatin1String("custom"))
        return m_yCorrection;
    // An invalid value means that the state sets no offset, which differs from the custom state
    // returning a correction of 0.
    return {};
}

bool ButtonImageBlock::amountShown() const
{
    const QString s = currentState();
    return s == QLatin1String("coin") || s == QLatin1String("energy");
}

int ButtonImageBlock::glyphSize() const
{
    // Only the custom state carries its own size; 0 stands for none given.
    return currentState() == QLatin1String("custom") ? m_fontSize : 0;
}

LabelButton::LabelButton(QQuickItem* parent) : SkinnableComponent(parent)
{
    declareState(QStringLiteral("up"));
    declareState(QStringLiteral("over"));
    setCurrentState(QStringLiteral("up"));
    const double s = shell::scale();
    setImplicitHeight(42 * s);
    setHeight(42 * s);
    // The height stays fixed, while skinReady copies the implicit width from the skin by hand.
    setSizeFromSkin(false);
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(QCursor(Qt::PointingHandCursor));
    connect(this, &LabelButton::lookChanged, this, &LabelButton::resized);
}

void LabelButton::setColor(const QString& name)
{
    // An unknown name is kept and leaves the fills as they were.
    for (const Preset& p : kPresets) {
        // The match is exact and case-sensitive: "blue" sets 0x009CFF and 0x20AAFF, but "Blue"
        // counts as unknown.
        if (name == QLatin1String(p.name)) {
            m_up = p.up;
            m_over = p.over;
            break;
        }
    }
    m_color = name;
    emit colorChanged();
    emit fillChanged();
}

void LabelButton::setSetLbl(const QString& l)
{
    if (m_label == l)
        return;
    m_label = l;
    // Sent before measuring, so that a skin text bound to the label already has its new width when
    // resized reads it.
    emit setLblChanged();
    resized();
}

void LabelButton::setShowed(bool s)
{
    // Applied before the comparison, so a repeated value still restores a visibility that was
    // changed by other means.
    setVisible(s);
    if (m_showed == s)
        return;
    m_showed = s;
    emit showedChanged();
}

void LabelButton::skinReady()
{
    // A skin may lack either part, so each is checked before it is connected.
    if (QQuickItem* text = part(QStringLiteral("mainText")))
        connect(text, &QQuickItem::implicitWidthChanged, this, &LabelButton::resized);
    if (QQuickItem* pic = part(QStringLiteral("moneyPic")))
        connect(pic, &QQuickItem::widthChanged, this, &LabelButton::resized);
    if (QQuickItem* skin = skinItem())
        connect(skin, &QQuickItem::implicitWidthChanged, this, [this] {
            // The skin is looked up again on each signal, as it may be gone or replaced by then.
            if (skinItem())
                setImplicitWidth(skinItem()->implicitWidth());
        });
    // The signal reports later changes only, so the present width has to be copied once here.
    if (skinItem())
        setImplicitWidth(skinItem()->implicitWidth());
    resized();
}

void LabelButton::resized()
{
    // The label stays unless hiding it is allowed and it does not fit.
    bool in = true;
    if (m_allowInvisLbl) {
        QQuickItem* text = part(QStringLiteral("mainText"));
        QQuickItem* pic = part(QStringLiteral("moneyPic"));
        const double s = shell::scale();
        // Sizes are divided by the scale to compare in unscaled units: 200 wide at a scale of 2
        // counts as 100. A missing part or a hidden picture takes no room.
        const double labelW = text ? text->implicitWidth() / s : 0;
        const double iconW = pic && pic->isVisible() ? pic->width() / s : 0;
        in = labelFits(width() / s, iconW, labelW);
    }
    // Signalling only a real flip lets the chain end when a layout change leads back here with the
    // same answer.
    if (in != m_labelInLayout) {
        m_labelInLayout = in;
        emit labelInLayoutChanged();
    }
}

void LabelButton::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    SkinnableComponent::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width())
        resized();
}

void LabelButton::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    emit pressed();
}

void LabelButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Reset even when the release is outside, and before clicked, so that handlers find the button
    // at rest.
    setCurrentState(QStringLiteral("up"));
    if (contains(event->position()))
        emit clicked();
}

} // namespace lumo
