/*
 * Lets the user draw over the main tile and then offers the drawing for sale. Mouse and touch
 * events both feed press(), move() and release(), which drive the canvas layer, the live price and
 * a single end timer. When that timer runs out, the box composes a preview, copies points and
 * price into a dialog and reports that it is finished. From then on the dialog works from its own
 * copies, and its button either sends the drawing or opens the coins shop.
 */
#include "module/screens/effects/MagicDrawBox.h"

#include "module/lang/Str.h"
#include "module/screens/effects/MagicDrawLayer.h"
#include "module/session/FMSRequest.h"
#include "module/ui/menu/PopUper.h"
#include "module/users/My.h"
#include "module/users/User.h"
#include "module/utils/Hooks.h"
#include "platform/time/Timer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QQmlComponent>
#include <QTouchEvent>

namespace lumo {

namespace {

// One set of hooks for the whole program; the static makePreview() needs it without a box at hand.
MagicDrawServices& services()
{
    static MagicDrawServices s;
    return s;
}

} // namespace

// ---- preview item

MagicDrawPreview::MagicDrawPreview(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void MagicDrawPreview::setPicture(const QImage& picture)
{
    m_picture = picture;
    emit pictureChanged();
    update();
}

void MagicDrawPreview::paint(QPainter* painter)
{
    if (m_picture.isNull())
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Stretched to the item without keeping proportions, so the item itself must have the
    // picture's shape.
    painter->drawImage(QRectF(0, 0, width(), height()), m_picture);
}

// ---- dialog

PopUpBuyMagicDraw::PopUpBuyMagicDraw(QQuickItem* parent) : PopUpSkinnable(parent)
{
    setScreenNameP(SCREEN_NAME);
    setImplicitWidth(WIDTH);
    setImplicitHeight(HEIGHT);
}

PopUpBuyMagicDraw::~PopUpBuyMagicDraw() = default;

void PopUpBuyMagicDraw::setContent(const QImage& preview, QList<int> spots, int price,
                                   const QString& roomId, UserPtr user)
{
    m_preview = preview;
    m_spots = std::move(spots);
    m_price = price;
    m_roomId = roomId;
    m_user = std::move(user);
    // Sent once after all fields are set, so bindings never see a new price beside an old user or
    // preview.
    emit contentChanged();
}

QString PopUpBuyMagicDraw::labelText() const
{
    return Str::getBase(QStringLiteral("magic_draw_buy_text"), m_user ? m_user->name() : QString());
}

QString PopUpBuyMagicDraw::buttonText() const
{
    return Str::getBase(QStringLiteral("magic_draw_buy"));
}

void PopUpBuyMagicDraw::buy()
{
    close();
    const int coins = My::coins();
    if (coins < m_price) {
        // The second argument is what is missing: a price of 30 with 12 coins passes 18.
        PopUper::showCoinsShop(QStringLiteral("buy-magic-draw"), m_price - coins);
        return;
    }
    if (!m_user)
        return;
    std::vector<zb::amf::Value> points;
    points.reserve(size_t(m_spots.size()));
    for (const int v : m_spots)
        points.push_back(zb::amf::Value::integer(v));
    // The balance changes only with the server's answer.
    FMSRequest::call(QStringLiteral("sendMagicDraw"), {},
                     {zb::amf::Value(m_roomId), zb::amf::Value(m_user->iid()),
                      zb::amf::Value::array(std::move(points)),
                      zb::amf::Value::integer(MagicDrawLayer::CANVAS_SIZE)});
}

void PopUpBuyMagicDraw::skinReady()
{
    // The base class goes first, as the content group is asked for right after it. The check on
    // m_content below keeps a repeated call from adding a second content item.
    PopUpSkinnable::skinReady();
    QQuickItem* group = contentGroup();
    QQmlEngine* engine = engineFor(this);
    if (!group || !engine || m_content)
        return;
    QQmlComponent component(
        engine, QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/PopUpBuyMagicDrawSkin.qml")));
    m_content = instantiateSkin(this, &component, engine);
    if (!m_content)
        return;
    m_content->setParentItem(group);
    const auto fit = [this, group] {
        if (m_content)
            m_content->setSize(group->size());
    };
    // With m_content as the context object, Qt drops these connections when the content is
    // destroyed. They report later changes only, hence the direct fit() call for the present size.
    connect(group, &QQuickItem::widthChanged, m_content, fit);
    connect(group, &QQuickItem::heightChanged, m_content, fit);
    fit();
}

// ---- box

void MagicDrawBox::installServices(MagicDrawServices s)
{
    services() = std::move(s);
}

MagicDrawBox::MagicDrawBox(QQuickItem* parent)
    : SkinnableComponent(parent), m_endTimer(std::make_unique<zb::time::Timer>())
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    m_layer = new MagicDrawLayer(this);
    m_layer->setZ(-1); // under the prompt and the price
    // Single shot, so one pause in drawing leads to one end() call.
    m_endTimer->setSingleShot(true);
    m_endTimer->setInterval(MagicDrawLayer::DELAY_START_DESTOROY);
    connect(m_endTimer.get(), &zb::time::Timer::timeout, this, [this] { end(); });
}

// Defined here because the header only declares the timer class, and unique_ptr needs the full
// type to delete it.
MagicDrawBox::~MagicDrawBox() = default;

QUrl MagicDrawBox::defaultSkinUrl() const
{
    return QUrl(QStringLiteral("qrc:/Lumo/Screens/skins/MagicDrawBoxSkin.qml"));
}

QString MagicDrawBox::startText() const
{
    return Str::getBase(QStringLiteral("magic_draw_start"));
}

bool MagicDrawBox::endPending() const
{
    return m_endTimer->isActive();
}

void MagicDrawBox::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    // The base call must stay: QQuickItem emits its width and height signals from there.
    SkinnableComponent::geometryChange(newGeometry, oldGeometry);
    if (m_layer)
        m_layer->setSize(newGeometry.size());
}

// Starts a stroke but draws nothing at the position; spots come from move(). The end timer stops
// here, so a new stroke within the delay continues the same drawing.
void MagicDrawBox::press(QPointF at)
{
    (void)at;
    if (!m_layer)
        return;
    m_down = true;
    if (!m_started) {
        m_started = true;
        emit startedChanged();
    }
    m_layer->touch();
    m_endTimer->stop();
}

void MagicDrawBox::move(QPointF at)
{
    // Once the canvas is full, moves are dropped whole, so the price stands still too.
    if (!m_down || !m_layer || m_layer->sparkCount() >= MAX_PARTICLES)
        return;
    m_endTimer->stop();
    // A finger at (120, 80) draws at (110, 70).
    m_layer->touchMove(at.x() - TOUCH_OFFSET, at.y() - TOUCH_OFFSET);
    const int p = MagicDrawLayer::getPrice(m_layer->exportPoints().size());
    setAndNotify(m_price, p, &MagicDrawBox::priceChanged);
}

// Ends the stroke and starts the wait for end(). A release without a press before it is ignored
// and cannot start the timer.
void MagicDrawBox::release()
{
    if (!m_down || !m_layer)
        return;
    m_down = false;
    m_layer->untouchMove();
    m_endTimer->start();
}

void MagicDrawBox::end()
{
    if (!m_layer || m_layer->totalSpots() == 0)
        return; // only taps so far: the box stays open
    auto* dialog = new PopUpBuyMagicDraw;
    // A reference to the layer's own data. setContent() takes its list by value, so the dialog
    // keeps its points after the box is gone.
    const QList<int>& points = m_layer->exportPoints();
    dialog->setContent(makePreview(m_layer->layer()), points,
                       MagicDrawLayer::getPrice(points.size()),
                       runHook(services().roomId).value_or(QString()),
                       runHook(services().target).value_or(nullptr));
    PopUper::show(dialog);
    // Comes last because the box may be removed by it; nothing after this may use the members.
    if (onFinishCallback)
        onFinishCallback();
}

QImage MagicDrawBox::makePreview(const QImage& canvas)
{
    const int w = PopUpBuyMagicDraw::PREVIEW_W, h = PopUpBuyMagicDraw::PREVIEW_H;
    QImage out(w, h, QImage::Format_RGB32);
    out.fill(Qt::black);
    std::optional<QSizeF> drawn;
    try {
        // The hook's own result is optional too; value_or() folds "no hook result" and "no video"
        // into one empty value.
        drawn = runHook(services().drawVideo, out).value_or(std::nullopt);
    } catch (...) {
        drawn = std::nullopt; // a frame that failed leaves the drawing on black
    }
    const QSizeF size = drawn && drawn->width() > 0 && drawn->height() > 0 ? *drawn : QSizeF(w, h);
    // The square canvas is scaled to the longer side of the drawn video and centred, so what
    // sticks out is cut off. A video drawn at 320 x 180 gives a side of 320, placed at (-40, -70);
    // without a video the side is 240, placed at (0, -30).
    const double m = std::max(size.width(), size.height()) / MagicDrawLayer::CANVAS_SIZE;
    const double side = MagicDrawLayer::CANVAS_SIZE * m;
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!canvas.isNull())
        p.drawImage(QRectF((w - side) / 2, (h - side) / 2, side, side), canvas);
    return out;
}

void MagicDrawBox::destroy()
{
    // Stopped before the canvas goes, or end() could still run and ask it for its points.
    m_endTimer->stop();
    if (m_layer)
        m_layer->destroy();
}

void MagicDrawBox::mousePressEvent(QMouseEvent* event)
{
    press(event->position());
    event->accept();
}

void MagicDrawBox::mouseMoveEvent(QMouseEvent* event)
{
    move(event->position());
    event->accept();
}

void MagicDrawBox::mouseReleaseEvent(QMouseEvent* event)
{
    release();
    event->accept();
}

void MagicDrawBox::touchEvent(QTouchEvent* event)
{
    if (event->points().isEmpty())
        return;
    // Just the first point counts; further fingers do not draw.
    const QPointF at = event->points().first().position();
    switch (event->type()) {
    case QEvent::TouchBegin:
        press(at);
        break;
    case QEvent::TouchUpdate:
        move(at);
        break;
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        release();
        break;
    default:
        break;
    }
    // An accepted touch is not turned into mouse events by Qt, which would run the same stroke a
    // second time.
    event->accept();
}

} // namespace lumo
