/*
 * Shows one broadcaster's tile and plays effects and hearts over it. A new record, a change inside
 * the current one or a change of the main flag goes through updateView(), which passes the data to
 * the video item and picks the view state. Clips and hearts run beside that path: each is an item
 * of its own, driven by a timer or the shared frame ticker, and is removed when its time is over.
 * The clip factory and the random source are shared by all tiles.
 */
#include "module/screens/room/RoomBroadcast.h"

#include "module/screens/room/RoomScreen.h"
#include "module/ui/FrameTicker.h"
#include "module/users/User.h"
#include "module/video/stream/BroadcastData.h"
#include "module/video/stream/CroppedVideo.h"
#include "platform/time/Clock.h"
#include "platform/time/Timer.h"

#include <cmath>

#include <QCursor>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QQuickPaintedItem>
#include <QRandomGenerator>

namespace lumo {

namespace {
Q_LOGGING_CATEGORY(lcTile, "lumo.rooms.tile")

struct Statics {
    RoomBroadcast::ClipFactory clips;
    std::function<double()> random;
};
Statics& statics()
{
    static Statics s;
    return s;
}
double random01()
{
    if (statics().random)
        return statics().random();
    return QRandomGenerator::global()->generateDouble();
}

// The heart picture, hung by its bottom centre on the item's origin.
class HeartSprite : public QQuickPaintedItem {
public:
    HeartSprite(const QImage& picture, QQuickItem* parent) : QQuickPaintedItem(parent)
    {
        QImage p = picture;
        if (p.width() > RoomBroadcast::HEART_WIDTH)
            p = p.scaledToWidth(RoomBroadcast::HEART_WIDTH, Qt::SmoothTransformation);
        m_picture = p;
        setSize(p.size());
        setAcceptedMouseButtons(Qt::NoButton);
        setAntialiasing(true);
        setTransformOrigin(QQuickItem::Bottom);
    }
    void paint(QPainter* painter) override
    {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(QPointF(0, 0), m_picture);
    }
    void moveTo(double x, double y) { setPosition(QPointF(x - width() / 2, y - height())); }

private:
    QImage m_picture;
};
} // namespace

// Draws the sway first and the speed second, so a fixed random source gives a repeatable flight.
// The sway falls in -50 to 50: a draw of 0.53 gives 3, which becomes 10. The speed falls in 0.7 to
// 1.2.
HeartFlight HeartFlight::start(double startX, double startY, double hostWidth,
                               const std::function<double()>& random)
{
    HeartFlight f;
    f.x = f.x0 = startX;
    f.y = f.y0 = startY;
    double a = random() * 100 - 50;
    // A sway too small to see is pushed out to 10 either way.
    if (a > 0 && a < 10)
        a = 10;
    else if (a < 0 && a > -10)
        a = -10;
    f.sway = a;
    f.speed = random() * 0.5 + 0.7;
    f.drift = startX > hostWidth / 2 ? -1 : 1;
    return f;
}

// Each frame rises by a steady part, y0 / 400 / speed, plus a part that grows with the root of t.
// With y0 400 and speed 1 that is 1 pixel at t 0, 2 at t 30 and 3 at t 120.
bool HeartFlight::step()
{
    const double a = std::min(sway * std::sqrt(t / 600.0), sway);
    const double nx = x0 + a * std::sin(t / 20.0);
    const double ny = y - (y0 / 400.0 / speed + std::sqrt(t / 30.0 / speed));
    // Needs the old x and y, so it comes before they are overwritten. Straight up gives -90
    // degrees from atan2, and adding 90 leaves the picture upright.
    rotation = std::atan2(ny - y, nx - x) * 180.0 / M_PI + 90.0;
    x = nx;
    y = ny;
    x0 += drift / 2;
    // Stays at 1 or more up to t 60, which addHeart() clamps to full opacity, and reaches 0 at t
    // 120, ending the flight.
    alpha = 2.0 - t / 60.0;
    ++t;
    return alpha > 0;
}

RoomBroadcast::RoomBroadcast(QQuickItem* parent) : SkinnableComponent(parent)
{
    setClip(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(QCursor(Qt::PointingHandCursor));
    m_cropVid = new CroppedVideo(this);
    m_cropVid->setObjectName(QStringLiteral("cropVid"));
    static_cast<QQuickItem*>(m_cropVid)->setSize(size());
    m_effectWrapper = new QQuickItem(this);
    m_effectWrapper->setObjectName(QStringLiteral("effectWrapper"));
    m_effectWrapper->setZ(1);
    // Comes last because it runs updateView(), which uses the video item.
    clear();
}

RoomBroadcast::~RoomBroadcast()
{
    disconnect(m_dataChanged);
}

QUrl RoomBroadcast::defaultSkinUrl() const
{
    return QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/RoomBroadcastSkin.qml"));
}

// Only a big tile without a camera looks at the last two flags: it shows the full photo when both
// are set, else the round one. A small tile without a camera gets FULL_SCREEN_PHOTO even with no
// photo.
QString RoomBroadcast::getState(bool big, bool noCam, bool third, bool hasPhoto)
{
    if (big && noCam)
        return third && hasPhoto ? FULL_SCREEN_PHOTO : ROUND_PHOTO;
    if (big)
        return VIDEO_BIG;
    return noCam ? FULL_SCREEN_PHOTO : VIDEO_SMALL;
}

// Null is ignored and the old record stays; clear() is the way to empty the tile. The old
// connection is cut first, since a record held elsewhere would go on refreshing this tile.
void RoomBroadcast::setBrData(BroadcastPtr data)
{
    if (!data)
        return;
    disconnect(m_dataChanged);
    m_data = std::move(data);
    m_dataChanged =
        connect(m_data.get(), &live::BroadcastData::changed, this, [this] { updateView(); });
    emit brDataChanged();
    updateView();
}

QString RoomBroadcast::uid() const
{
    return m_data && m_data->user() ? m_data->user()->iid() : QString();
}
User* RoomBroadcast::userObject() const
{
    return m_data ? m_data->userObject() : nullptr;
}
QString RoomBroadcast::userPhoto() const
{
    return m_data && m_data->user() ? m_data->user()->photo() : QString();
}

void RoomBroadcast::setMain(bool main)
{
    if (m_main == main)
        return;
    m_main = main;
    emit mainChanged();
    updateView();
}

void RoomBroadcast::setMute(bool mute)
{
    if (m_mute == mute)
        return;
    m_mute = mute;
    m_cropVid->setMute(mute);
    emit muteChanged();
}

void RoomBroadcast::clear()
{
    auto empty = std::make_shared<live::BroadcastData>();
    empty->setUser(User::make(QStringLiteral("n")));
    empty->setNoCam(true);
    setBrData(std::move(empty));
}

bool RoomBroadcast::isEmptied() const
{
    const QString id = uid();
    return id.isEmpty() || id == QLatin1String("n");
}

void RoomBroadcast::updateView()
{
    const bool noCam = !m_data || m_data->noCam();
    const QString state = getState(m_main, noCam, RoomScreen::fullScreen(), !userPhoto().isEmpty());
    m_cropVid->setIid(isEmptied() ? QString() : uid());
    m_cropVid->setRotateAngle(m_data ? m_data->rotateCamAngle() : 0);
    m_cropVid->setNoCam(noCam);
    m_cropVid->setVisible(state == VIDEO_BIG || state == VIDEO_SMALL);
    if (state != m_viewState) {
        m_viewState = state;
        emit viewStateChanged();
    }
}

void RoomBroadcast::geometryChange(const QRectF& now, const QRectF& old)
{
    SkinnableComponent::geometryChange(now, old);
    static_cast<QQuickItem*>(m_cropVid)->setSize(now.size());
    m_effectWrapper->setSize(now.size());
}

void RoomBroadcast::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press makes this item the mouse grabber, so the release comes here too.
    event->accept();
}

void RoomBroadcast::mouseReleaseEvent(QMouseEvent* event)
{
    if (contains(event->position()))
        clicked();
}

void RoomBroadcast::clicked()
{
    if (RoomScreen* screen = RoomScreen::instance())
        screen->broadcastClick(this);
}

// ---- effects ----

void RoomBroadcast::setClipFactory(ClipFactory factory)
{
    statics().clips = std::move(factory);
}

// shownMs is the time at full strength; a fading clip gets its fade on top, so petals stay 15
// seconds and then fade over about 50 frames.
std::optional<RoomBroadcast::EffectSpec> RoomBroadcast::effectSpec(const QString& effectId)
{
    static const QHash<QString, EffectSpec> table{
        {QStringLiteral("tomato"), {QStringLiteral("ef_tomato"), 1300, false}},
        {QStringLiteral("petals"), {QStringLiteral("ef_petals"), 15000, true}},
        {QStringLiteral("kiss"), {QStringLiteral("ef_kiss"), 4000, false}},
        {QStringLiteral("snow_ball"), {QStringLiteral("ef_snow"), 1500, false}},
        {QStringLiteral("diamonds"), {QStringLiteral("ef_diamonds"), 15000, true}},
    };
    const auto it = table.constFind(effectId);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

int RoomBroadcast::effectCount() const
{
    return int(m_effectWrapper->childItems().size());
}
QList<QQuickItem*> RoomBroadcast::effects() const
{
    return m_effectWrapper->childItems();
}

void RoomBroadcast::removeClip(QQuickItem* clip)
{
    if (!clip)
        return;
    // Deletion is deferred, so the clip leaves the wrapper at once to keep effectCount() and the
    // limit in addEffect() right.
    if (clip->parentItem() == m_effectWrapper)
        clip->setParentItem(nullptr);
    clip->deleteLater();
    emit effectsChanged();
}

bool RoomBroadcast::addEffect(const QString& effectId)
{
    const std::optional<EffectSpec> spec = effectSpec(effectId);
    if (!spec)
        return false;
    QQuickItem* clip = statics().clips ? statics().clips(spec->clip) : nullptr;
    if (!clip) {
        qCInfo(lcTile, "no clip for %s", qPrintable(spec->clip));
        return false;
    }
    const double w = width(), h = height();
    // A square on the longer side covers the tile, centred, and the tile's clipping cuts the
    // excess: 300 by 200 gives a 300 square at (0, -50).
    const double side = std::max(w, h);
    clip->setOpacity(1);
    clip->setSize(QSizeF(side, side));
    clip->setPosition(QPointF((w - side) / 2, (h - side) / 2));
    // Owned as well as shown: a tile that goes while its clip plays takes the clip with it.
    clip->setParent(m_effectWrapper);
    clip->setParentItem(m_effectWrapper);
    clip->setZ(m_effectWrapper->childItems().size());
    const QList<QQuickItem*> shown = m_effectWrapper->childItems();
    if (shown.size() > MAX_EFFECTS)
        removeClip(shown.front());
    emit effectsChanged();

    QPointer<QQuickItem> guard(clip);
    if (!spec->fades) {
        zb::time::Timer::singleShot(spec->shownMs, clip, [this, guard] {
            if (guard)
                removeClip(guard);
        });
        return true;
    }
    const qint64 started = zb::time::now();
    const qint64 shownMs = spec->shownMs;
    // The callback needs the ticket that add() returns only after taking the callback, so both
    // share it through the pointer.
    auto ticket = std::make_shared<int>(0);
    *ticket = FrameTicker::instance().add(clip, [this, guard, started, shownMs, ticket] {
        // A clip pushed out by a newer one has lost this parent but may not be deleted yet; its
        // ticks stop here.
        if (!guard || guard->parentItem() != m_effectWrapper) {
            FrameTicker::instance().remove(*ticket);
            return;
        }
        if (zb::time::now() - started < shownMs)
            return;
        guard->setOpacity(guard->opacity() - 0.02);
        if (guard->opacity() <= 0) {
            FrameTicker::instance().remove(*ticket);
            removeClip(guard);
        }
    });
    return true;
}

// ---- hearts ----

void RoomBroadcast::setRandom(std::function<double()> random)
{
    statics().random = std::move(random);
}

void RoomBroadcast::addHeart(const QImage& picture, QQuickItem* host)
{
    if (RoomScreen::fullScreen() || picture.isNull())
        return;
    if (!host)
        host = this;
    auto* sprite = new HeartSprite(picture, host);
    sprite->setObjectName(QStringLiteral("heart"));
    sprite->setZ(HEART_DEPTH);
    const double hostW = host->width();
    // Drawn even when the like button then decides the place, so each heart takes three random
    // numbers. In a host 300 wide it falls between 50 and 250.
    double startX = 50 + random01() * (hostW - 100);
    if (RoomScreen* screen = RoomScreen::instance(); screen && host == screen) {
        if (const QQuickItem* like = screen->likeButton(); like && like->isVisible())
            startX = like->x() + 20;
    }
    const double startY = host->height() - 12 - sprite->height();
    auto flight =
        std::make_shared<HeartFlight>(HeartFlight::start(startX, startY, hostW, &random01));
    QPointer<HeartSprite> guard(sprite);
    auto ticket = std::make_shared<int>(0);
    // Holds no pointer to the tile, so a heart flying in another host goes on if the tile is
    // deleted.
    auto frame = [guard, flight, ticket] {
        if (!guard)
            return;
        const bool alive = flight->step();
        guard->moveTo(flight->x, flight->y);
        guard->setRotation(flight->rotation);
        guard->setOpacity(std::clamp(flight->alpha, 0.0, 1.0));
        if (!alive) {
            FrameTicker::instance().remove(*ticket);
            guard->setParentItem(nullptr);
            guard->deleteLater();
        }
    };
    // Places the heart before it is first drawn. The ticket is still 0, but the first step has
    // alpha 2 and so doesn't reach the removal.
    frame();
    if (guard)
        *ticket = FrameTicker::instance().add(sprite, frame);
}

} // namespace lumo
