/*
 * Draws the animated loading indicators and backs the buttons that load more. Both painted
 * indicators register onFrame() with FrameTicker on entering a scene and remove it on leaving or
 * destruction; m_ticker holds the id, with 0 for none, as ids start at 1. A frame advances the
 * angles and requests a repaint, and paint() only draws the current state. Spinner puts one of
 * them over a GroupFilled backdrop. The button components enter a loading state before they notify
 * or call anyone, and ignore clicks while in it.
 */
#include "module/ui/Indicators.h"

#include "module/lang/Str.h"
#include "module/lang/StringStore.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/GroupFilled.h"
#include "module/ui/ShellServices.h"

#include <cmath>

#include <QCursor>
#include <QPainter>
#include <QPainterPath>

namespace lumo {

namespace {
// Drops the top byte, so the colour is opaque whatever that byte holds.
QColor rgb(uint c)
{
    return QColor::fromRgb(QRgb(c & 0xFFFFFF));
}
} // namespace

IndeterminateIndicator::IndeterminateIndicator(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    const double s = shell::scale();
    setSize(QSizeF(36 * s, 36 * s));
    setImplicitSize(36 * s, 36 * s);
    setAntialiasing(true);
    centreInParent();
}

IndeterminateIndicator::~IndeterminateIndicator()
{
    // The step captures this, so it has to be unregistered before the object is gone.
    if (m_ticker)
        FrameTicker::instance().remove(m_ticker);
}

void IndeterminateIndicator::setColor(uint c)
{
    if (m_color == c)
        return;
    m_color = c;
    emit colorChanged();
}

// The arc starts at m_gap and is m_currentPercent degrees long. While it grows, the start moves at
// the base speed and the far end runs ahead; while it shrinks, the start also gains what the
// length loses, so the far end keeps the base speed and the tail catches up.
void IndeterminateIndicator::onFrame()
{
    if (!window())
        return;
    m_gap += MAIN_ANGLE_SPEED;
    if (m_rise) {
        m_currentPercent += MIN_SWEEP_ANGLE;
        if (m_currentPercent >= MAX_SWEEP_ANGLE)
            m_rise = false;
    } else {
        m_currentPercent -= MIN_SWEEP_ANGLE;
        m_gap += MIN_SWEEP_ANGLE;
        if (m_currentPercent <= MIN_SWEEP_ANGLE)
            m_rise = true;
    }
    m_gap %= 360;
    ++m_draws;
    update();
}

void IndeterminateIndicator::paint(QPainter* painter)
{
    const double s = shell::scale();
    const QPointF c(width() / 2, height() / 2);
    const double r = m_radius * s;
    QPainterPath path;
    auto at = [&](double deg) {
        const double a = qDegreesToRadians(deg);
        return c + QPointF(std::cos(a) * r, std::sin(a) * r);
    };
    path.moveTo(at(m_gap));
    // One point per degree: a start of 350 and a length of 20 give the angles 350 to 369. Going
    // past 360 is fine for cos and sin, so the wrap in onFrame() causes no jump.
    for (int d = m_gap; d <= m_gap + int(m_currentPercent) - 1; ++d)
        path.lineTo(at(d));
    QPen pen(rgb(m_color), 3 * s, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(pen);
    painter->drawPath(path);
}

void IndeterminateIndicator::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickPaintedItem::itemChange(change, data);
    if (change == ItemParentHasChanged)
        centreInParent();
    // Steps only while on the stage, so an idle window is not kept drawing; it goes on from
    // where it stopped when it comes back.
    if (change == ItemSceneChange) {
        // Testing m_ticker keeps at most one step registered, however often a window is reported.
        if (data.window && !m_ticker)
            m_ticker = FrameTicker::instance().add(this, [this] { onFrame(); });
        else if (!data.window && m_ticker) {
            FrameTicker::instance().remove(m_ticker);
            m_ticker = 0;
        }
    }
}

void IndeterminateIndicator::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // setPosition() in centreInParent() leads back here with an unchanged size, and this test ends
    // the cycle.
    if (newGeometry.size() != oldGeometry.size())
        centreInParent();
}

// Runs on construction, on a new parent and on size changes of either item. A width of 36 in a
// parent of 100 gives x = 32. UniqueConnection keeps repeated calls from stacking connections; it
// works with member functions but not with lambdas.
void IndeterminateIndicator::centreInParent()
{
    QQuickItem* p = parentItem();
    if (!p)
        return;
    setPosition(QPointF((p->width() - width()) / 2, (p->height() - height()) / 2));
    connect(p, &QQuickItem::widthChanged, this, &IndeterminateIndicator::centreInParent,
            Qt::UniqueConnection);
    connect(p, &QQuickItem::heightChanged, this, &IndeterminateIndicator::centreInParent,
            Qt::UniqueConnection);
}

BusyIndicator::BusyIndicator(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    const double s = shell::scale();
    setSize(QSizeF(30 * s, 30 * s));
    setImplicitSize(30 * s, 30 * s);
    // Multiplies with the painter's m_iconAlpha, so the dots end at 0.3 when fully faded in.
    setOpacity(0.3);
    setAcceptedMouseButtons(Qt::NoButton);
    setAntialiasing(true);
}

BusyIndicator::~BusyIndicator()
{
    if (m_ticker)
        FrameTicker::instance().remove(m_ticker);
}

void BusyIndicator::setColor(uint c)
{
    if (m_color == c)
        return;
    m_color = c;
    emit colorChanged();
}

void BusyIndicator::itemChange(ItemChange change, const ItemChangeData& data)
{
    QQuickPaintedItem::itemChange(change, data);
    if (change != ItemSceneChange)
        return;
    if (data.window && !m_ticker) {
        m_iconAlpha = 0; // each addition fades in anew, in the current colour
        m_ticker = FrameTicker::instance().add(this, [this] { onFrame(); });
        update();
    } else if (!data.window && m_ticker) {
        FrameTicker::instance().remove(m_ticker);
        m_ticker = 0;
    }
}

// At 4 degrees a frame a full turn takes 90 frames. The fade takes about 20 frames of 0.05, and
// min() holds it at 1 despite rounding.
void BusyIndicator::onFrame()
{
    m_rotation = std::fmod(m_rotation + 4, 360);
    if (m_iconAlpha < 1)
        m_iconAlpha = std::min(1.0, m_iconAlpha + 0.05);
    update();
}

void BusyIndicator::paint(QPainter* painter)
{
    // Unscaled offsets from the centre, all about 10 away: (7.05, 7.05) lies at 9.97. With a dot
    // radius of 3 they reach about 13 of the 15 units to the default edge, so turning does not
    // clip them.
    static constexpr QPointF kDots[] = {{10, 0},      {-10, 0},      {0, 10},      {0, -10},
                                        {-7.1, -7.1}, {7.05, -7.05}, {7.05, 7.05}, {-7.1, 7.1}};
    const double s = shell::scale();
    painter->setRenderHint(QPainter::Antialiasing);
    // Moving the origin to the centre before rotating makes the dots circle the middle, not the
    // top-left corner.
    painter->translate(width() / 2, height() / 2);
    painter->rotate(m_rotation);
    painter->setOpacity(m_iconAlpha);
    painter->setPen(Qt::NoPen);
    painter->setBrush(rgb(m_color));
    for (const QPointF& d : kDots)
        painter->drawEllipse(d * s, 3 * s, 3 * s);
}

Spinner::Spinner(QQuickItem* parent)
    : QQuickItem(parent), m_backdrop(new GroupFilled(this)),
      m_preloader(new IndeterminateIndicator(this))
{
    const double s = shell::scale();
    m_backdrop->setColor(0xFFFFFF);
    m_backdrop->setBgalpha(0.85);
    m_backdrop->setAllRadius(8 * s);
    // Has to follow the creation of the backdrop, because geometryChange() resizes it.
    setSize(QSizeF(72 * s, 72 * s));
    setImplicitSize(72 * s, 72 * s);
}

void Spinner::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Only the backdrop needs resizing; the preloader follows its parent's width and height
    // signals by itself.
    m_backdrop->setSize(newGeometry.size());
}

ShowMore::ShowMore(QQuickItem* parent) : SkinnableComponent(parent)
{
    setImplicitHeight(60 * shell::scale());
    setSizeFromSkin(false);
    // The label is looked up on each read, so a change in the strings only has to be announced.
    connect(&StringStore::instance(), &StringStore::changed, this, &ShowMore::labelChanged);
}

QString ShowMore::label() const
{
    return m_loading ? QString() : Str::getBase(QStringLiteral("show_more"));
}

void ShowMore::labelButtonClicked()
{
    if (m_loading)
        return;
    // Set before clicked() goes out, so a second click made from within a handler is ignored.
    m_loading = true;
    emit loadingChanged();
    emit labelChanged();
    emit clicked();
}

MoreButRenderer::MoreButRenderer(QQuickItem* parent) : SkinnableComponent(parent)
{
    declareState(QStringLiteral("normal"));
    declareState(QStringLiteral("loading"));
    setCurrentState(QStringLiteral("normal"));
    setCursor(QCursor(Qt::PointingHandCursor));
    connect(&StringStore::instance(), &StringStore::changed, this, &MoreButRenderer::labelChanged);
}

QString MoreButRenderer::label() const
{
    return Str::getBase(QStringLiteral("more"));
}

// Data and loader exclude each other: setting either clears the other. Both also return to the
// normal state, which makes the link take clicks again.
void MoreButRenderer::setData(const QJSValue& data)
{
    m_data = data;
    m_loader = nullptr;
    setCurrentState(QStringLiteral("normal"));
    emit dataChanged();
}

void MoreButRenderer::setLoader(std::function<void()> fn)
{
    m_loader = std::move(fn);
    m_data = QJSValue();
    setCurrentState(QStringLiteral("normal"));
    emit dataChanged();
}

void MoreButRenderer::moreClicked()
{
    if (currentState() == QLatin1String("loading"))
        return; // the link takes no input while loading
    // Entered before the call, so a loader that finishes at once and sets new data ends in the
    // normal state and is not put back to loading.
    setCurrentState(QStringLiteral("loading"));
    if (m_loader)
        m_loader();
    else if (m_data.isCallable())
        m_data.call();
}

} // namespace lumo
