/*
 * Measures a skin and places its text field and prompt inside the paddings of the host text area.
 * The two parts are looked up by object name once the component is complete; from then on changes
 * of their implicit heights or of the host's styles call measure() and ask for a polish. The
 * polish collects metrics(), hands them to the subclass's place() and applies the rectangles it
 * returns. The layout functions take pixel sizes, compute in points by dividing by the scale, and
 * return pixels again.
 */
#include "module/ui/inputs/TextSkins.h"

#include "module/ui/ShellServices.h"
#include "module/ui/inputs/SkinnableTextArea.h"

#include <cmath>

#include <QFont>
#include <QFontMetricsF>

namespace lumo {

namespace {

// Nearest whole number, halves towards plus infinity.
double R(double v)
{
    // With v = -2.5 this gives -2, where std::round would give -3.
    return std::floor(v + 0.5);
}

// The box left inside the paddings, in points: its top-left corner, then its width and height.
struct Padded {
    double left, top, tw, th;
};
Padded padded(const TextSkinMetrics& m)
{
    const double w = m.size.width() / m.scale, h = m.size.height() / m.scale;
    // Clamped at zero: a width of 20 with paddings of 12 and 12 gives 0, not -4, so no rectangle
    // gets a negative size.
    return {m.paddingLeft, m.paddingTop, std::max(0.0, w - m.paddingLeft - m.paddingRight),
            std::max(0.0, h - m.paddingTop - m.paddingBottom)};
}

QRectF toPixels(double x, double y, double w, double h, double s)
{
    return QRectF(x * s, y * s, w * s, h * s);
}

} // namespace

TextSkinLayout layoutOneLine(const TextSkinMetrics& m)
{
    const Padded p = padded(m);
    const double s = m.scale;
    TextSkinLayout out;
    const double textH = m.textHeight / s;
    // With a padded height of 34 and a text height of 19 the offset is R(7.5) + 2 = 10 points,
    // which is 20 pixels at scale 2.
    out.text = toPixels(p.left, R((p.th - textH) / 2) + 2, p.tw, p.th, s);
    if (m.promptHeight) {
        const double q = *m.promptHeight / s;
        out.prompt = toPixels(p.left, R((p.th - q) / 2) + p.top + 2, p.tw, q, s);
    }
    return out;
}

TextSkinLayout layoutMultiline(const TextSkinMetrics& m)
{
    const Padded p = padded(m);
    const double s = m.scale;
    TextSkinLayout out;
    out.text = toPixels(p.left, p.top, p.tw, p.th, s);
    if (m.promptHeight)
        out.prompt = toPixels(p.left, p.top, p.tw, *m.promptHeight / s, s);
    return out;
}

MobileTextSkinBase::MobileTextSkinBase(bool multiline, QQuickItem* parent)
    : QQuickItem(parent), m_multiline(multiline)
{
}

void MobileTextSkinBase::setHostComponent(SkinnableTextArea* host)
{
    // Setting the same host again returns here, so its signals are not connected a second time.
    if (m_host == host)
        return;
    if (m_host)
        disconnect(m_host, nullptr, this, nullptr);
    m_host = host;
    if (m_host) {
        connect(m_host, &SkinnableTextArea::stylesChanged, this, [this] {
            measure();
            polish();
        });
        // The line count enters only the implicit height, not the placing of the parts, so this
        // does not ask for a polish as the style change does.
        connect(m_host, &SkinnableTextArea::heightInLinesChanged, this,
                &MobileTextSkinBase::measure);
    }
    emit hostComponentChanged();
}

void MobileTextSkinBase::componentComplete()
{
    QQuickItem::componentComplete();
    // The parts declared in the look exist only now. A look without one of them leaves its pointer
    // null, and the layout skips that part.
    m_textDisplay = findChild<QQuickItem*>(QStringLiteral("textDisplay"));
    m_promptDisplay = findChild<QQuickItem*>(QStringLiteral("promptDisplay"));
    watch(m_textDisplay);
    watch(m_promptDisplay);
    measure();
    polish();
}

void MobileTextSkinBase::watch(QQuickItem* part)
{
    if (!part)
        return;
    // The implicit height of a part is an input of the layout, and that of the text field also of
    // measure() when the host sets no line count.
    connect(part, &QQuickItem::implicitHeightChanged, this, [this] {
        measure();
        polish();
    });
}

void MobileTextSkinBase::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    polish();
}

TextSkinMetrics MobileTextSkinBase::metrics() const
{
    TextSkinMetrics m;
    m.size = size();
    m.scale = shell::scale();
    // Without a host the paddings stay 0. In the same way a missing prompt leaves promptHeight
    // empty, and the layouts then return no prompt rectangle.
    if (m_host) {
        m.paddingLeft = m_host->paddingLeft();
        m.paddingRight = m_host->paddingRight();
        m.paddingTop = m_host->paddingTop();
        m.paddingBottom = m_host->paddingBottom();
    }
    if (m_textDisplay)
        m.textHeight = m_textDisplay->implicitHeight();
    if (m_promptDisplay)
        m.promptHeight = m_promptDisplay->implicitHeight();
    return m;
}

void MobileTextSkinBase::layoutContents()
{
    const TextSkinLayout l = place(metrics());
    if (m_textDisplay) {
        m_textDisplay->setPosition(l.text.topLeft());
        m_textDisplay->setSize(l.text.size());
    }
    if (m_promptDisplay && l.prompt) {
        m_promptDisplay->setPosition(l.prompt->topLeft());
        m_promptDisplay->setSize(l.prompt->size());
    }
}

void MobileTextSkinBase::updatePolish()
{
    layoutContents();
}

void MobileTextSkinBase::measure()
{
    // Host signals that arrive before componentComplete() has found the field end here;
    // componentComplete() measures again itself.
    if (!m_host || !m_textDisplay)
        return;
    const double s = shell::scale();
    const QFontMetricsF fm(m_textDisplay->property("font").value<QFont>());
    const double lines = m_host->heightInLines();
    // NaN stands for no line count. Three lines of a font 18 high give 54, and paddings of 4 and 4
    // at scale 2 add 16, so the implicit height becomes 70.
    const double contentH = qIsNaN(lines) ? m_textDisplay->implicitHeight() : lines * fm.height();
    setImplicitHeight(contentH + (m_host->paddingTop() + m_host->paddingBottom()) * s);
    setImplicitWidth(10 * fm.averageCharWidth() +
                     (m_host->paddingLeft() + m_host->paddingRight()) * s);
}

void TextAreaRoundSkin::updatePolish()
{
    // The styles are applied anew at each polish, which the base requests whenever the host's
    // styles change.
    if (SkinnableTextArea* host = hostComponent()) {
        const double s = shell::scale();
        const QVariant radius = host->cornerRadius();
        if (radius.isValid()) {
            for (const char* name : {"border", "background"})
                if (auto* part = findChild<QQuickItem*>(QLatin1String(name)))
                    part->setProperty("radius", radius.toDouble() * s);
        }
        const QVariant weight = host->borderWeight();
        if (weight.isValid()) {
            // The stroke is the grouped "border" object of the item named "border", so the width
            // is set on that inner object and not on the item.
            if (auto* border = findChild<QQuickItem*>(QStringLiteral("border")))
                if (QObject* stroke = border->property("border").value<QObject*>())
                    stroke->setProperty("width", weight.toDouble() * s);
        }
    }
    // The base still has to run, since it places the text field and the prompt.
    MobileTextSkinBase::updatePolish();
}

} // namespace lumo
