/*
 * Lays out one chat line with its background and avatar, and turns pointer input on it into a tap
 * or a long press. setData leads to lineSet, which picks the avatar and the look, and then to
 * drawMessage, which renders the text at the width left and sets the item's height from it; a
 * width change or new line content runs drawMessage again. Presses arrive from the item's own
 * mouse handlers or from the child filter and share two timers, one for the pressed look and one
 * for the long press. What a gesture opens is decided by a single set of hooks common to all
 * renderers.
 */
#include "module/chat/list/ChatRenderer.h"

#include "module/chat/text/MessageRender.h"
#include "module/core/Settings.h"
#include "module/ui/FrameTicker.h"
#include "module/ui/pictures/Avatar.h"
#include "module/users/My.h"
#include "module/users/UserLoader.h"
#include "platform/time/Timer.h"

#include <algorithm>
#include <cmath>

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace lumo {

namespace {

// The hooks live in a function-local static, so they exist from the first call on, whatever the
// order of static initialisation.
ChatRenderer::Hooks& hookStore()
{
    static ChatRenderer::Hooks hooks;
    return hooks;
}

// Null while no user is known; callers compare it only with ids they have found non-empty, so an
// unknown user matches nothing.
QString myId()
{
    const UserPtr& me = My::info();
    return me ? me->iid() : QString();
}

QColor argb(quint32 c)
{
    // fromRgba keeps the alpha byte; the QColor constructor that takes a QRgb would make the
    // colour opaque.
    return QColor::fromRgba(c);
}

} // namespace

MessageRender* ChatItemRenderer::data() const
{
    return m_data.data();
}

// The old line is disconnected first, or its later changes would still redraw this renderer. A
// null line just empties the renderer: neither lineSet nor drawMessage runs, and the height stays
// as it was.
void ChatItemRenderer::setData(MessageRender* line)
{
    if (m_data == line)
        return;
    if (m_data)
        disconnect(m_data, nullptr, this, nullptr);
    m_data = line;
    if (!line)
        return;
    // A late picture or the moderator's deletion lays the line out anew: take its new height.
    connect(line, &MessageRender::contentChanged, this, &ChatItemRenderer::drawMessage);
    lineSet();
    drawMessage();
}

void ChatItemRenderer::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // drawMessage sets the height, which comes back here; reacting to the width alone keeps that
    // from recursing.
    if (newGeometry.width() != oldGeometry.width())
        drawMessage();
}

ChatLineBackground::ChatLineBackground(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void ChatLineBackground::paint(QPainter* painter)
{
    // The plain list's normal colour has zero alpha, so most of the work of painting is skipped
    // for ordinary lines.
    if (qAlpha(m_color) == 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(argb(m_color));
    if (m_radius > 0)
        painter->drawRoundedRect(boundingRect(), m_radius, m_radius);
    else
        painter->drawRect(boundingRect());
}

void ChatLineBackground::setColor(quint32 argbColor)
{
    if (m_color == argbColor)
        return;
    m_color = argbColor;
    update();
}

void ChatLineBackground::setRadius(double radius)
{
    if (m_radius == radius)
        return;
    m_radius = radius;
    update();
}

void ChatRenderer::setHooks(Hooks hooks)
{
    hookStore() = std::move(hooks);
}

const ChatRenderer::Hooks& ChatRenderer::hooks()
{
    return hookStore();
}

QString ChatRenderer::noSenderUrl()
{
    // The image host stands for the maker's CDN; the scheme follows the app's protocol.
    const QUrl img(Settings::IMG_URL.get());
    QString scheme = Settings::protocol.get();
    // The setting may carry a trailing colon: "https:" becomes "https" before the separator is
    // added. Of the image address only the host is used, and its scheme when the setting is empty.
    if (scheme.endsWith(QLatin1Char(':')))
        scheme.chop(1);
    if (scheme.isEmpty())
        scheme = img.scheme().isEmpty() ? QStringLiteral("https") : img.scheme();
    return scheme + QStringLiteral("://") + img.host() + NO_SENDER_PICTURE;
}

// The background is created before the avatar, and the line is attached later still, so siblings
// stack in that order and the fill stays beneath both. The child filter is needed because a press
// on the line's links goes to the line first.
ChatRenderer::ChatRenderer(QQuickItem* parent)
    : ChatItemRenderer(parent), m_bgRect(new ChatLineBackground(this)), m_avatar(new Avatar(this)),
      m_longPress(std::make_unique<zb::time::Timer>()),
      m_pressedLook(std::make_unique<zb::time::Timer>())
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setFiltersChildMouseEvents(true);
    setCursor(Qt::PointingHandCursor);
    m_avatar->setSize(QSizeF(m_style.avatarSize, m_style.avatarSize));
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(LONG_PRESS_MS);
    m_pressedLook->setSingleShot(true);
    m_pressedLook->setInterval(PRESSED_LOOK_MS);
    connect(m_longPress.get(), &zb::time::Timer::timeout, this, &ChatRenderer::longPress);
    connect(m_pressedLook.get(), &zb::time::Timer::timeout, this, &ChatRenderer::pressedLook);
    m_bgRect->setColor(m_colors.normal);
}

ChatRenderer::~ChatRenderer()
{
    // The frame callback captures `this` and must be gone before the object is.
    stopFadeIn();
}

// Opacity climbs by 0.25 a tick, so a bubble is solid after four. A fade already running is
// removed first; otherwise two callbacks would raise the opacity together and one id would be
// lost.
void ChatRenderer::startFadeIn()
{
    stopFadeIn();
    setOpacity(0);
    m_fadeIn = FrameTicker::instance().add(this, [this] {
        setOpacity(std::min(1.0, opacity() + 0.25));
        if (opacity() >= 1)
            stopFadeIn();
    });
}

void ChatRenderer::stopFadeIn()
{
    if (m_fadeIn)
        FrameTicker::instance().remove(std::exchange(m_fadeIn, 0));
}

// Runs before the line is laid out, so `m_withAvatar` still holds the result of the last
// drawMessage, or true for a new renderer.
void ChatRenderer::lineSet()
{
    MessageRender* line = data();
    if (m_withAvatar) {
        const MessageModelPtr& info = line->info();
        if (info && !info->fromId().isEmpty()) {
            QPointer<Avatar> avatar = m_avatar;
            QPointer<MessageRender> asked = line;
            UserLoader::load(info->fromId(), [this, avatar, asked](const UserPtr& user) {
                // The user may arrive after the renderer has been deleted or given another line.
                // The avatar is tested first because it is a child of this renderer, so data() is
                // reached only while the renderer lives; the last test drops an answer meant for
                // an earlier line.
                if (avatar && user && asked && data() == asked)
                    avatar->setUrl(user->avatar());
            });
        } else {
            m_avatar->setUrl(noSenderUrl());
        }
    }
    applyLookRule();
}

// Only a line addressed to the current user is highlighted; the user's own lines and talk between
// others stay normal. The look is recomputed from the line, so this also undoes the pressed look.
void ChatRenderer::applyLookRule()
{
    MessageRender* line = data();
    QString look = QStringLiteral("normalMobile");
    if (line && line->info() && !line->info()->toId().isEmpty() && line->info()->toId() == myId())
        look = line->type() == MessageRender::PRIVATE ? QStringLiteral("privateMobile")
                                                      : QStringLiteral("youMobile");
    setLook(look);
}

void ChatRenderer::setLook(const QString& look)
{
    quint32 fill = m_colors.normal;
    if (look == QLatin1String("youMobile"))
        fill = m_colors.you;
    else if (look == QLatin1String("privateMobile"))
        fill = m_colors.privat;
    else if (look == QLatin1String("overMobile"))
        fill = m_colors.over;
    // The fill is set even when the look keeps its name: subclasses replace `m_colors` after the
    // base constructor has painted with the defaults, and this is where their colours take effect.
    m_bgRect->setColor(fill);
    if (m_look == look)
        return;
    m_look = look;
    emit lookChanged();
}

void ChatRenderer::drawMessage()
{
    MessageRender* line = data();
    const double w = width();
    if (!line || !(w > 0))
        return;
    const bool avatarShown = w > AVATAR_VISIBLE_AFTER_W;
    if (avatarShown != m_withAvatar) {
        m_withAvatar = avatarShown;
        emit withAvatarChanged();
    }
    m_avatar->setVisible(m_withAvatar);
    if (line->parentItem() != this)
        line->setParentItem(this);

    const Style& s = m_style;
    // At width 400 with the default style and an avatar this is 400 - 12 + 12 - 8 - 32 = 360, and
    // the text starts at 40. A bubble gives up 20 more.
    int textWidth = int(w - s.paddingLeft + 12 - s.gap);
    if (m_withAvatar)
        textWidth -= s.avatarSize;
    if (m_isBooble)
        textWidth -= 20;
    const int lineHeight = line->render(std::max(1, textWidth));
    // A 20-pixel text needs 32 with its padding and is raised to the minimum of 40, which leaves
    // 10 above it; a 40-pixel text gives 52 and 6.
    double height = std::max<double>(lineHeight + s.paddingTop + s.paddingBottom, s.minHeight);
    const double half = (height - lineHeight) / 2;
    double top = half;
    if (line->haveHart()) {
        if (line->type() == MessageRender::SYSTEM && height == s.minHeight) {
            top = half - 5;
        } else {
            top = half - 8;
            height -= 8;
        }
    }
    // The height is final only after the adjustment above, and the avatar is centred on it below.
    // Setting it also tells the list, which then lays its lines out again.
    setHeight(height);
    line->setY(top);

    double lineLeft = 0;
    if (m_withAvatar) {
        lineLeft = s.avatarSize + s.gap;
        m_avatar->setX(m_isBooble ? s.paddingLeft : s.paddingLeft - 12);
        m_avatar->setY((height - s.avatarSize) / 2);
    }
    if (m_isBooble) {
        lineLeft += s.paddingLeft;
        // The bubble hugs the laid-out text rather than the width offered.
        const QRectF hit = line->hitArea();
        const double textRight = hit.isValid() ? hit.right() - 4 * SmartText::scale() : 0;
        const double lineWidth =
            textRight > 0 ? std::min<double>(textRight, line->width()) : line->width();
        m_bgRect->setRadius(4);
        m_bgRect->setX(0);
        m_bgRect->setY(0);
        m_bgRect->setSize(QSizeF(lineLeft + lineWidth + s.paddingRight, height));
    } else {
        lineLeft += s.paddingLeft - 12;
        m_bgRect->setRadius(0);
        // The band runs 12 pixels past the item on both sides: at width 400 it covers -12 to 412.
        m_bgRect->setX(-12);
        m_bgRect->setY(0);
        m_bgRect->setSize(QSizeF(w + 24, height));
    }
    line->setX(lineLeft);
}

bool ChatRenderer::contains(const QPointF& point) const
{
    if (!QQuickItem::contains(point))
        return false;
    if (!m_isBooble)
        return true;
    const QRectF bubble(m_bgRect->position(), m_bgRect->size());
    const QRectF face(m_avatar->position(), m_avatar->size());
    return bubble.contains(point) || (m_avatar->isVisible() && face.contains(point));
}

bool ChatRenderer::onScreen() const
{
    return window() && isVisible();
}

// The reach is a square, not a circle: 9 pixels on both axes still count as near, 10 on either one
// do not.
bool ChatRenderer::nearPress() const
{
    return std::abs(m_lastPoint.x() - m_pressPoint.x()) < MOVE_SLOP &&
           std::abs(m_lastPoint.y() - m_pressPoint.y()) < MOVE_SLOP;
}

// Both points start equal, so a press without any move counts as near. Screen coordinates keep the
// distance meaningful when the list moves the item under the pointer.
void ChatRenderer::pressed(const QPointF& screenPos)
{
    m_pressing = true;
    m_pressPoint = screenPos;
    m_lastPoint = screenPos;
    m_longPress->start();
    m_pressedLook->start();
}

void ChatRenderer::moved(const QPointF& screenPos)
{
    m_lastPoint = screenPos;
    // The long-press timer keeps running here; longPress tests the distance itself when it fires,
    // so a pointer that has come back within reach still opens the actions.
    if (!nearPress()) {
        m_pressedLook->stop();
        applyLookRule();
    }
}

void ChatRenderer::pressedLook()
{
    if (onScreen() && nearPress())
        setLook(QStringLiteral("overMobile"));
}

void ChatRenderer::longPress()
{
    MessageRender* line = data();
    if (!onScreen() || !nearPress() || !line)
        return;
    if (hookStore().openActions)
        hookStore().openActions(line);
}

void ChatRenderer::released(const QPointF& screenPos)
{
    m_lastPoint = screenPos;
    m_pressedLook->stop();
    // The timer is single-shot, so once the long press has fired it is inactive and the release is
    // not a tap as well. This has to be read before releasedAnywhere stops the timer.
    const bool tapped = m_longPress->isActive() && onScreen() && data() && nearPress();
    if (tapped)
        tap(screenPos);
    releasedAnywhere();
}

void ChatRenderer::releasedAnywhere()
{
    m_pressing = false;
    m_longPress->stop();
    applyLookRule();
}

// The first match wins: a link under the pointer, then the line's own callback, then a reply or
// dialog with the other party.
void ChatRenderer::tap(const QPointF& screenPos)
{
    QPointer<MessageRender> line = data();
    if (line->getElementUnderMouse(line->mapFromGlobal(screenPos)))
        return; // the line runs its own link
    if (const auto& callback = line->clickCallback()) {
        const auto run = callback; // the callback may drop the line
        run();
        return;
    }
    if (line->isOneAction() || !line)
        return;
    const MessageModelPtr info = line->info();
    if (!info || info->fromId().isEmpty())
        return;
    QString other;
    // For the user's own line the other party is its addressee, otherwise its sender. An own line
    // addressed to nobody leaves this empty and the tap does nothing.
    if (info->fromId() == myId())
        other = info->toId();
    else
        other = info->fromId();
    if (other.isEmpty())
        return;
    // Taken now because the line may be gone when the user has loaded; the callback holds neither
    // the line nor this renderer.
    const bool isPrivate = line->type() == MessageRender::PRIVATE;
    UserLoader::load(other, [isPrivate](const UserPtr& user) {
        if (!user)
            return;
        const Hooks& h = hookStore();
        if (isPrivate) {
            if (h.dialogOnTop && h.dialogOnTop())
                return;
            if (h.openDialog)
                h.openDialog(user);
        } else if (h.replyTo) {
            h.replyTo(user);
        }
    });
}

// Accepting the press makes this item the grabber, so the moves and the release come here too.
void ChatRenderer::mousePressEvent(QMouseEvent* event)
{
    pressed(event->globalPosition());
    event->accept();
}

void ChatRenderer::mouseMoveEvent(QMouseEvent* event)
{
    moved(event->globalPosition());
}

void ChatRenderer::mouseReleaseEvent(QMouseEvent* event)
{
    released(event->globalPosition());
}

void ChatRenderer::mouseUngrabEvent()
{
    // After a normal release `m_pressing` is already false, so this acts only when the grab is
    // taken away mid-press, as when the list starts a drag. No tap follows.
    if (m_pressing)
        releasedAnywhere();
}

bool ChatRenderer::childMouseEventFilter(QQuickItem* item, QEvent* event)
{
    // Presses on the line's links stay the line's; the renderer still watches them for the
    // long press, and lets a blank-space release through to its own tap.
    Q_UNUSED(item);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        pressed(static_cast<QMouseEvent*>(event)->globalPosition());
        break;
    case QEvent::MouseMove:
        if (m_pressing)
            moved(static_cast<QMouseEvent*>(event)->globalPosition());
        break;
    case QEvent::MouseButtonRelease:
        if (m_pressing) {
            // The press ends without a tap here, so a click that a child handled does not also
            // trigger a reply.
            m_lastPoint = static_cast<QMouseEvent*>(event)->globalPosition();
            m_pressedLook->stop();
            releasedAnywhere();
        }
        break;
    default:
        break;
    }
    return false;
}

// The colours are ARGB in the order normal, you, privat, over; their alpha bytes let the picture
// show through the bubbles.
ChatRendererPopup::ChatRendererPopup(QQuickItem* parent) : ChatRenderer(parent)
{
    m_isBooble = true;
    m_fadeDelay = START_FADE_DELAY;
    m_colors = {0xCCFFFFFF, 0xE6FFF3D1, 0xE6E3EDFF, 0xE6E9E9E9};
    m_style.minHeight = 34;
    setOpacity(1);
}

// The base must run first to set look and avatar; the fade then starts from zero opacity for each
// newly set line.
void ChatRendererPopup::lineSet()
{
    ChatRenderer::lineSet();
    startFadeIn();
}

ChatRendererSide::ChatRendererSide(QQuickItem* parent) : ChatRenderer(parent)
{
    m_isBooble = true;
    m_colors = {0xFFF4F4F4, 0xFFFFF3D1, 0xFFE3EDFF, 0xFFE9E9E9};
    m_style.minHeight = 34;
}

void ChatRendererSide::lineSet()
{
    ChatRenderer::lineSet();
    startFadeIn();
}

} // namespace lumo
