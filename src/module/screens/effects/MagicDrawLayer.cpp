/*
 * Turns finger strokes or replayed points into glowing sparks on a square picture, then scatters
 * and removes them some time after the stroke ends. Points come in through touchMove or straight
 * through addSpot, which records them and adds sparks, with fillGap closing wide gaps. A ticker
 * calls frameStep while the item is in a window; it fades the picture, paints the sparks and moves
 * them once their time has come. The two sides meet in m_totalSpots and m_startDestroyTime:
 * untouchMove sets both, and frameStep dissolves only while neither is zero.
 */
#include "module/screens/effects/MagicDrawLayer.h"

#include "module/screens/effects/EffectClips.h"
#include "module/ui/FrameTicker.h"
#include "platform/time/Clock.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QRadialGradient>

namespace lumo {

namespace {
// The spark picture's radius in canvas units.
constexpr double kSparkRadius = 5;

int channel(double multiplier, double offset, int value)
{
    // For START_COLOUR on white, green is 1 * 255 - 198 = 57, while blue comes out near -350 and
    // is clamped to 0.
    return std::clamp(int(multiplier * value + offset), 0, 255);
}
} // namespace

int MagicDrawLayer::getPrice(qsizetype entries)
{
    // A list of 300 entries costs 100; 92 or fewer stay at the minimum of 30, an empty list too.
    return int(std::max<qsizetype>(entries / 3, MIN_PRICE));
}

int MagicDrawLayer::destroyStride(int total)
{
    if (total <= MAX_ANIMATION_SPOTS)
        return 1;
    // With 71 sparks the quotient is about 0.01 and is lifted to 2; with 280 it is 210 / 70 = 3,
    // so one spark in three is animated.
    return int(std::max((total - MAX_ANIMATION_SPOTS) / double(MAX_ANIMATION_SPOTS), 2.0));
}

MagicDrawLayer::MagicDrawLayer(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
    m_layer = QImage(CANVAS_SIZE, CANVAS_SIZE, QImage::Format_ARGB32_Premultiplied);
    m_layer.fill(Qt::transparent);
    m_curlDirection = 1 - 2 * m_random();
    // Made with a parent already shown: the base's scene change came before this class existed.
    follow(window() != nullptr);
}

MagicDrawLayer::~MagicDrawLayer()
{
    follow(false);
}

double MagicDrawLayer::displayScale() const
{
    const double s = std::max(width(), height()) / CANVAS_SIZE;
    return s > 0 ? s : 1; // an unsized canvas records in its own units
}

QPointF MagicDrawLayer::canvasOffset() const
{
    const double s = displayScale();
    // The scale follows the longer side, so the canvas hangs over the shorter one: a 640 by 320
    // item gets scale 2 and offset (0, -160).
    return {(width() - CANVAS_SIZE * s) / 2, (height() - CANVAS_SIZE * s) / 2};
}

void MagicDrawLayer::setTotalSpots(int n)
{
    if (n == m_totalSpots)
        return;
    m_totalSpots = n;
    emit totalSpotsChanged();
}

void MagicDrawLayer::touch()
{
    m_lastX = 0;
    m_lastY = 0;
    m_history.append(SEPARATOR);
    m_history.append(SEPARATOR);
}

void MagicDrawLayer::touchMove(double x, double y)
{
    const QPointF o = canvasOffset();
    const double s = displayScale();
    const double cx = std::trunc(std::trunc(x - o.x()) / s);
    const double cy = std::trunc(std::trunc(y - o.y()) / s);
    // Far outside the canvas is no place a finger on it can reach.
    addSpot(int(std::clamp(cx, -1e6, 1e6)), int(std::clamp(cy, -1e6, 1e6)));
}

void MagicDrawLayer::addSpot(int x, int y)
{
    // A point that arrives after the dissolve began drops the sparks left over. Before that they
    // stay, and zeroing the total below holds the dissolve back until untouchMove schedules it
    // again.
    if (m_startDestroyTime != 0 && zb::time::now() >= m_startDestroyTime && m_totalSpots != 0) {
        m_sparks.clear();
        m_startDestroyTime = 0;
    }
    setTotalSpots(0);
    const double s = displayScale();
    if (std::abs(double(m_lastX) - x) / s < 3 && std::abs(double(m_lastY) - y) / s < 3)
        return;
    // touch and untouchMove zero the last point, so a new stroke is not joined to the one before
    // it.
    if (m_lastX != 0 && m_lastY != 0)
        fillGap(m_lastX, m_lastY, x, y, 0);
    m_lastX = x;
    m_lastY = y;
    putSpark(x, y);
    m_history.append(x);
    m_history.append(y);
}

void MagicDrawLayer::fillGap(double x1, double y1, double x2, double y2, int depth)
{
    const double dx = x2 - x1, dy = y2 - y1;
    // Depth is bounded by the distance anyway; the cap only guards against huge coordinates.
    if (std::trunc(dx * dx + dy * dy) <= 64 || depth > 24 || sparkCount() >= MAX_SPARKS)
        return;
    // From (10, 10) to (30, 10) the squared distance is 400, so a spark goes to 20, then to 15 and
    // 25; the gaps of 5 left over square to 25, under 64, and the halving stops. These sparks are
    // not recorded in the history.
    const double mx = std::trunc(x1 + dx / 2), my = std::trunc(y1 + dy / 2);
    putSpark(mx, my);
    fillGap(x1, y1, mx, my, depth + 1);
    fillGap(mx, my, x2, y2, depth + 1);
}

void MagicDrawLayer::putSpark(double x, double y)
{
    if (sparkCount() >= MAX_SPARKS)
        return;
    Spark s;
    s.angle = 360 * m_random();
    s.startX = s.x = x;
    s.startY = s.y = y;
    const int n = sparkCount();
    s.distance = (80 + std::sqrt(double(n))) * m_random();
    s.curl = s.distance / 40 * m_curlDirection;
    s.scale = 0.05 + 0.2 * m_random();
    s.duration = 800 + std::sqrt(s.distance) * 130 + 300 * m_random();
    // The index sets both the spark's turn in the dissolve and whether the stride keeps it.
    s.index = n;
    m_sparks.push_back(s);
}

void MagicDrawLayer::untouchMove()
{
    m_curlDirection = 1 - 2 * m_random();
    setTotalSpots(sparkCount());
    m_startDestroyTime = zb::time::now() + DELAY_START_DESTOROY;
    m_needDestrCount = destroyStride(m_totalSpots);
    m_lastX = 0;
    m_lastY = 0;
}

void MagicDrawLayer::destroy()
{
    // Once this is set, a later scene change cannot put the ticker back through follow.
    m_destroyed = true;
    follow(false);
    m_sparks.clear();
    m_history.clear();
    m_layer = QImage();
    m_startDestroyTime = 0;
    setTotalSpots(0);
    update();
}

void MagicDrawLayer::frameStep()
{
    if (!m_layer.isNull()) {
        // The trail: what was drawn keeps 0.9 of its alpha and softens.
        auto* px = reinterpret_cast<QRgb*>(m_layer.bits());
        const qsizetype n = qsizetype(m_layer.width()) * m_layer.height();
        // The picture is premultiplied, so colour and alpha have to shrink together; the division
        // rounds down, which takes a value of 1 to 0.
        for (qsizetype i = 0; i < n; ++i) {
            const QRgb c = px[i];
            if (c)
                px[i] = qRgba(qRed(c) * 9 / 10, qGreen(c) * 9 / 10, qBlue(c) * 9 / 10,
                              qAlpha(c) * 9 / 10);
        }
        EffectArt::blurInPlace(m_layer, 3, 1);
        paintSparks();
    }
    if (m_startDestroyTime != 0 && m_totalSpots != 0) {
        const qint64 now = zb::time::now();
        std::vector<Spark> kept;
        kept.reserve(m_sparks.size());
        for (Spark& s : m_sparks) {
            // Turns are spread over DESTROY_DURATION: with 100 sparks, index 50 starts 250 ms
            // after the first.
            const qint64 start =
                m_startDestroyTime + qint64(double(DESTROY_DURATION) / m_totalSpots * s.index);
            const double e = double(now - start);
            if (e > s.duration)
                continue;
            if (e >= 0) {
                // Sparks off the stride are dropped when their turn comes, without moving.
                if (s.index % m_needDestrCount != 0)
                    continue;
                const double k = ease(e / s.duration);
                s.angle += s.curl;
                const double a = s.angle * M_PI / 180;
                s.x = s.startX + s.distance * k * std::cos(a);
                s.y = s.startY + s.distance * k * std::sin(a);
                for (size_t c = 0; c < s.colour.size(); ++c)
                    s.colour[c] = START_COLOUR[c] * (1 - k) + END_COLOUR[c] * k;
                s.size = 1 + (s.scale - 1) * k;
            }
            kept.push_back(s);
        }
        m_sparks.swap(kept);
        if (m_sparks.empty()) {
            // State is settled before the callback, which may call destroy. This step still uses
            // the object afterwards, so the callback must not delete it outright.
            setTotalSpots(0);
            m_startDestroyTime = 0;
            if (onFinishCallback)
                onFinishCallback();
        }
    }
    update();
}

void MagicDrawLayer::paintSparks()
{
    if (m_sparks.empty())
        return;
    QPainter p(&m_layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.setPen(Qt::NoPen);
    for (const Spark& s : m_sparks) {
        // The white circle through the spark's colour transform.
        const ColourTransform& t = s.colour;
        const QColor core(channel(t[0], t[4], 255), channel(t[1], t[5], 255),
                          channel(t[2], t[6], 255), channel(t[3], t[7], 255));
        QColor rim = core;
        rim.setAlpha(0);
        const double r = kSparkRadius * s.size;
        QRadialGradient g(QPointF(s.x, s.y), r);
        g.setColorAt(0, core);
        g.setColorAt(1, rim);
        p.setBrush(g);
        p.drawEllipse(QPointF(s.x, s.y), r, r);
    }
}

void MagicDrawLayer::paint(QPainter* painter)
{
    if (m_layer.isNull())
        return;
    const double s = displayScale();
    const QPointF o = canvasOffset();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(o.x(), o.y(), CANVAS_SIZE * s, CANVAS_SIZE * s), m_layer);
}

void MagicDrawLayer::follow(bool on)
{
    if (on && !m_ticker && !m_destroyed)
        m_ticker = FrameTicker::instance().add(this, [this] { frameStep(); });
    else if (!on && m_ticker) {
        FrameTicker::instance().remove(m_ticker);
        m_ticker = 0;
    }
}

void MagicDrawLayer::itemChange(ItemChange change, const ItemChangeData& data)
{
    if (change == ItemSceneChange)
        follow(data.window != nullptr); // the frame step runs while on the stage
    QQuickPaintedItem::itemChange(change, data);
}

void MagicDrawLayer::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    update();
}

} // namespace lumo
