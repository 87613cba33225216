#include "launcher/splash/BusyIndicator.h"

#include "launcher/splash/NoltPreloader.h"
#include "launcher/splash/SplashLayer.h"
#include "platform/time/Timer.h"

#include <cmath>
#include <numbers>

#include <QPainter>
#include <QPen>
#include <QQuickWindow>

namespace zb::launcher::splash {

namespace {
constexpr int kLongest = 320;
constexpr int kShortest = 20;
constexpr int kSweepStep = 20;
constexpr int kTurn = 10;
// The spinner asks for a frame this long after the last one: about the display's 60 Hz, where
// a platform without a vertical sync (offscreen, software) would otherwise draw flat out.
constexpr qint64 kFrameMs = 16;
} // namespace

BusyIndicator::Frame BusyIndicator::nextFrame(Frame f)
{
    f.start += kTurn;
    if (f.growing) {
        f.sweep += kSweepStep;
        if (f.sweep >= kLongest)
            f.growing = false;
    } else {
        f.sweep -= kSweepStep;
        f.start += kSweepStep;
        if (f.sweep <= kShortest)
            f.growing = true;
    }
    f.start %= 360;
    return f;
}

QPolygonF BusyIndicator::arcPoints(const Frame& frame, int radius)
{
    QPolygonF points;
    points.reserve(std::max(frame.sweep, 0));
    for (int k = 0; k < frame.sweep; ++k) {
        const double a = (frame.start + k) * std::numbers::pi / 180.0;
        points << QPointF(radius + radius * std::cos(a), radius + radius * std::sin(a));
    }
    return points;
}

BusyIndicator::BusyIndicator(QQuickItem* parent)
    : QQuickItem(parent), m_nextFrame(std::make_unique<time::Timer>())
{
    m_canvas = new SplashLayer([this](QPainter& p) { paint(p); }, this);
    placeCanvas();
    m_nextFrame->setSingleShot(true);
    m_nextFrame->setInterval(kFrameMs);
    connect(m_nextFrame.get(), &time::Timer::timeout, m_canvas, [this] { m_canvas->update(); });
    // Made straight into a window, it is told of no scene change.
    followFrames(window());
}

BusyIndicator::~BusyIndicator()
{
    disconnect(m_frames);
}

void BusyIndicator::step()
{
    const int r = int(std::lround(18 * NoltPreloader::scaleMode));
    if (r != radius) {
        radius = r;
        placeCanvas();
    }
    m_frame = nextFrame(m_frame);
    // Drawn in this frame when the next one is already asked for, else in the next one.
    if (!m_nextFrame->isActive())
        m_nextFrame->start();
}

void BusyIndicator::placeCanvas()
{
    const qreal side = 2.0 * radius;
    setSize(QSizeF(side, side));
    // Room for the stroke's half width and its square caps.
    m_canvas->place({0, 0}, QSizeF(side, side), thickness * NoltPreloader::scaleMode + 1);
}

void BusyIndicator::paint(QPainter& painter) const
{
    QPen pen(color, thickness * NoltPreloader::scaleMode, Qt::SolidLine, Qt::SquareCap,
             Qt::BevelJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(arcPoints(m_frame, radius));
}

void BusyIndicator::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange)
        return;
    followFrames(value.window);
}

void BusyIndicator::followFrames(QQuickWindow* window)
{
    disconnect(m_frames);
    // Every frame the window shows moves the spinner on, whether or not it is visible.
    if (window) {
        m_frames = connect(window, &QQuickWindow::afterAnimating, this, &BusyIndicator::step);
        window->update();
    }
}

} // namespace zb::launcher::splash
