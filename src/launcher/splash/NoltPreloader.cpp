/*
 * Lays out and paints the splash: a backdrop with its header bar, a pair of joined tabs with
 * labels, two icons and a spinner. init derives the scale, pictures, font and boxes from the
 * device's dpi and language, then places everything through resizeDisplay. The tab texts are set
 * after that, since each new text is centred on the box init gave its label. A language containing
 * "ar" mirrors the tabs and icons and sends the texts through the Arabic shaper.
 */
#include "launcher/splash/NoltPreloader.h"

#include "launcher/splash/BusyIndicator.h"
#include "launcher/splash/Icons.h"
#include "launcher/splash/SplashLayer.h"

#include <cmath>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

namespace zb::launcher::splash {

namespace {

// Sizes at scale 1, multiplied by scaleMode where they are used: at scale 1.5 the header is 69
// high.
constexpr qreal kTabWidth = 95;
constexpr qreal kTabHeight = 33;
constexpr qreal kHeaderHeight = 46;
constexpr qreal kCorner = 4;
constexpr qreal kFontSize = 14;

// The family of the bundled text face; empty when the resource is missing.
QString bundledFamily()
{
    // Runs once, so the font is registered a single time; a failure is remembered too and warned
    // of only once.
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral(":/zembrio/splash/Roboto-Regular.ttf"));
        if (id < 0) {
            qWarning("the splash's face Roboto-Regular is missing; the device's is used");
            return QString();
        }
        return QFontDatabase::applicationFontFamilies(id).value(0);
    }();
    return family;
}

// These scripts are not in the bundled face.
bool wantsDeviceFont(const QString& language)
{
    // A substring test, so "zh-TW" matches as well as "zh".
    for (const char* code : {"zh", "ja", "ko", "ar"}) {
        if (language.contains(QLatin1String(code)))
            return true;
    }
    return false;
}

// Outlines a rectangle with two rounded corners on its outer side; the square side is where the
// two tabs meet.
QPainterPath roundedOnOneSide(const QRectF& r, qreal radius, bool left)
{
    QPainterPath path;
    const qreal d = 2 * radius;
    if (left) {
        path.moveTo(r.right(), r.top());
        path.lineTo(r.right(), r.bottom());
        path.lineTo(r.left() + radius, r.bottom());
        // Angles count counter-clockwise from three o'clock, so 270 with a sweep of -90 runs
        // clockwise from the bottom of the circle to its left.
        path.arcTo(QRectF(r.left(), r.bottom() - d, d, d), 270, -90);
        path.lineTo(r.left(), r.top() + radius);
        path.arcTo(QRectF(r.left(), r.top(), d, d), 180, -90);
    } else {
        path.moveTo(r.left(), r.top());
        path.lineTo(r.right() - radius, r.top());
        path.arcTo(QRectF(r.right() - d, r.top(), d, d), 90, -90);
        path.lineTo(r.right(), r.bottom() - radius);
        path.arcTo(QRectF(r.right() - d, r.bottom() - d, d, d), 0, -90);
        path.lineTo(r.left(), r.bottom());
    }
    // Closing draws the edge still open: the top one for a left tab, the square left one for a
    // right tab.
    path.closeSubpath();
    return path;
}

QSizeF measure(const QFont& font, const QString& text)
{
    const QFontMetricsF metrics(font);
    return {metrics.horizontalAdvance(text), metrics.height()};
}

// The field shows its characters as they come, left to right: Arabic arrives already in
// display order and joined, so no reordering may touch it.
QString asGiven(const QString& text)
{
    // U+202D forces left-to-right order and U+202C ends it. Measuring and drawing both use the
    // wrapped text, so the box fits what is drawn.
    return QChar(0x202D) + text + QChar(0x202C);
}

} // namespace

NoltPreloader::NoltPreloader(SplashDevice device, QQuickItem* parent)
    : QQuickItem(parent), m_device(std::move(device))
{
    // Siblings of equal z are painted in the order they were made, so the backdrop comes first.
    m_backdrop = new SplashLayer([this](QPainter& p) { drawBackdrop(p); }, this);
    m_tabGroup = new SplashLayer([this](QPainter& p) { drawTabs(p); }, this);
    m_menuLayer =
        new SplashLayer([this](QPainter& p) { p.drawImage(QPointF(0, 0), m_menu); }, this);
    m_filterLayer =
        new SplashLayer([this](QPainter& p) { p.drawImage(QPointF(0, 0), m_filter); }, this);
    m_spinner = new BusyIndicator(this);
}

NoltPreloader::~NoltPreloader() = default;

void NoltPreloader::init()
{
    rightToLeft = m_device.language.contains(QLatin1String("ar"));
    m_density = densityFor(m_device.dpi);
    // Set before anything is measured. The spinner reads this same shared value at each of its
    // steps.
    scaleMode = m_density.scale;
    const qreal s = scaleMode;
    m_menu = menuIcon(m_density.iconSize);
    m_filter = filterIcon(m_density.iconSize);

    // Evens out the lower edge. At scale 1 the outline spans 1.5 to 32.5 and its stroke ends at
    // 33, the filled tab's height; at scale 2 it spans 1 to 65 and the stroke ends at 66.
    const qreal d = s == 1 ? -1 : 0;
    m_filled = {QRectF(rightToLeft ? kTabWidth * s : 0, 0, kTabWidth * s, kTabHeight * s),
                !rightToLeft, kCorner * s, 0};
    m_outlined = {QRectF(rightToLeft ? 0 : kTabWidth * s, 1, kTabWidth * s, (32 + d) * s),
                  rightToLeft, kCorner * s, s};

    // The language is tested first, so the bundled face is not even loaded for a script it lacks.
    m_embeddedFont = !wantsDeviceFont(m_device.language) && !bundledFamily().isEmpty();
    QFont font = m_embeddedFont ? QFont(bundledFamily()) : QGuiApplication::font();
    font.setPixelSize(int(std::lround(kFontSize * s)));
    const QColor header(kHeader);
    const QColor white(kTab);
    // The single space gives each box a size and thus a centre, which setLabel keeps. The label on
    // the filled white tab takes the header's colour, the other one is white.
    m_left = {QStringLiteral(" "), rightToLeft ? white : header, font, {}};
    m_right = {QStringLiteral(" "), rightToLeft ? header : white, font, {}};
    for (Label* label : {&m_left, &m_right})
        label->box.setSize(measure(font, asGiven(label->text)));
    m_left.box.moveLeft(std::round((kTabWidth * s - m_left.box.width()) / 2 + 1));
    m_right.box.moveLeft(std::round((kTabWidth * s - m_right.box.width()) / 2 + kTabWidth * s + 1));
    // Comes last because the icon places depend on the pictures' sizes and the scale.
    resizeDisplay();
}

void NoltPreloader::postersTab(const QString& text)
{
    // Mirrored, the filled tab lies on the right, so this text stays on the filled tab either way.
    if (rightToLeft)
        setLabel(m_right, m_shaper.GetCorrectArabic(text));
    else
        setLabel(m_left, text);
}

void NoltPreloader::chatTab(const QString& text)
{
    if (rightToLeft)
        setLabel(m_left, m_shaper.GetCorrectArabic(text));
    else
        setLabel(m_right, text);
}

void NoltPreloader::setLabel(Label& label, const QString& text)
{
    // The field grows and shrinks around its centre, on whole pixels.
    const qreal centre = label.box.center().x();
    label.text = text;
    const QSizeF size = measure(label.font, asGiven(text));
    label.box = QRectF(std::round(centre - size.width() / 2), 0, size.width(), size.height());
    // Only here does a label get its vertical place; at scale 1 a 17 high text lands at (33 - 17)
    // / 2 - 1 = 7.
    label.box.moveTop(std::round((kTabHeight * scaleMode - size.height()) / 2 - 1));
    m_tabGroup->update();
}

qreal NoltPreloader::headerHeight() const
{
    return kHeaderHeight * scaleMode;
}

QPointF NoltPreloader::tabGroupPosition() const
{
    const qreal s = scaleMode;
    // The 192 are two tabs of 95 and one unit on each side. With w = 320 at scale 1 the tabs run
    // from 65 to 255, leaving 65 on both sides.
    return {(w - 192 * s) / 2 + s, 7 * s};
}

QRectF NoltPreloader::menuIconRect() const
{
    const qreal s = scaleMode;
    // The picture is already at the screen's scale, so only the margin is multiplied.
    const qreal x = rightToLeft ? w - m_menu.width() - 10 * s : 10 * s;
    return {QPointF(x, 11 * s), QSizeF(m_menu.size())};
}

QRectF NoltPreloader::filterIconRect() const
{
    const qreal s = scaleMode;
    const qreal x = rightToLeft ? 8 * s : w - m_filter.width() - 8 * s;
    return {QPointF(x, 9 * s), QSizeF(m_filter.size())};
}

void NoltPreloader::resizeDisplay()
{
    const qreal s = scaleMode;
    setSize(QSizeF(w, h));
    m_backdrop->place({0, 0}, QSizeF(w, h), 0);
    // The outline's stroke reaches past the tabs' box; the last argument leaves room for it.
    m_tabGroup->place(tabGroupPosition(), QSizeF(2 * kTabWidth * s, kTabHeight * s), s + 1);
    const QRectF menu = menuIconRect();
    m_menuLayer->place(menu.topLeft(), menu.size(), 0);
    const QRectF filter = filterIconRect();
    m_filterLayer->place(filter.topLeft(), filter.size(), 0);
    // Across, the circle is centred and then shifted left by three units; down, its top edge sits
    // at half the height.
    m_spinner->setPosition(QPointF(w / 2.0 - m_spinner->radius - 3 * s, h / 2.0));
}

void NoltPreloader::drawBackdrop(QPainter& p) const
{
    p.fillRect(QRectF(0, 0, w, h), QColor(kBackground));
    p.fillRect(QRectF(0, 0, w, headerHeight()), QColor(kHeader));
}

void NoltPreloader::drawTabs(QPainter& p) const
{
    const QColor white(kTab);
    p.fillPath(roundedOnOneSide(m_filled.rect, m_filled.radius, m_filled.roundedLeft), white);
    // A line of an odd number of pixels is centred on pixel centres, or it blurs over two.
    const bool odd = std::fmod(m_outlined.stroke, 2) == 1;
    // At scale 1 the upper edge moves from 1 to 1.5, so its stroke fills exactly the pixel row
    // from 1 to 2.
    const QRectF outline = m_outlined.rect.translated(odd ? 0.5 : 0, odd ? 0.5 : 0);
    p.strokePath(roundedOnOneSide(outline, m_outlined.radius, m_outlined.roundedLeft),
                 QPen(white, m_outlined.stroke));
    // Drawn last, over the filled tab.
    for (const Label* label : {&m_left, &m_right}) {
        p.setFont(label->font);
        p.setPen(label->color);
        p.drawText(label->box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   asGiven(label->text));
    }
}

} // namespace zb::launcher::splash
