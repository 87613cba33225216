/*
 * Runs one banner from slide in to removal. UpMessager fills it with setup, places it and calls
 * start, which begins the slide, the frame countdown and the listening on the window. The
 * countdown, a click and a swipe all end in close, which slides the banner out and has UpMessager
 * take it off after kSlideMs. Actions of clicks wait the same time. leaveScreen undoes what start
 * set up once the banner loses its parent or window.
 */
#include "module/ui/banner/UpMessage.h"

#include "module/ui/FrameTicker.h"
#include "module/ui/GroupFilled.h"
#include "module/ui/ShellServices.h"
#include "module/ui/banner/BannerTween.h"
#include "module/ui/banner/UpMessager.h"
#include "platform/time/Timer.h"

#include <algorithm>
#include <cmath>

#include <QLocale>
#include <QMouseEvent>
#include <QQuickWindow>

namespace lumo {

namespace {
// An upward drag this long (points) and mostly vertical is a swipe, not a click.
constexpr double kSwipePoints = 30;
} // namespace

int UpMessage::closeDelay(const QString& title, const QString& text)
{
    const qsizetype units = title.isEmpty() ? text.size() : title.size() + text.size();
    // A title and text of 200 characters together give 400 frames. Up to 133 characters the floor
    // of 300 applies.
    return int(std::max(1.5 * double(units) + 100, 300.0));
}

int UpMessage::nextCount(int count, int delay, bool pointerOver)
{
    if (!pointerOver)
        return count + 1;
    // With a delay of 300 and the pointer over the banner, a counter above 200 runs back by 2 a
    // frame until it is at 200 or 199, then holds. Below that it just holds.
    if (count > delay - SHOW_TIMER_DELAY / 2)
        return std::max(0, count - 2);
    return count;
}

std::optional<int> UpMessage::countdownDigit(int count, int delay)
{
    if (count <= delay - SHOW_TIMER_DELAY)
        return std::nullopt;
    // With a delay of 300, counts 101 to 120 show 9, 121 to 140 show 8, and the digit reaches 0 at
    // 300 itself.
    return int(std::floor(10 - double(count - delay + SHOW_TIMER_DELAY) / 20));
}

UpMessage::UpMessage(QQuickItem* parent) : SkinnableComponent(parent)
{
    setZ(1000);
    setY(-1000);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    m_mover = new BannerTween(this, "y", kSlideMs, this);
    // The height follows the implicit height. The slides use it as their distance.
    connect(this, &QQuickItem::implicitHeightChanged, this,
            [this] { setHeight(implicitHeight()); });
}

UpMessage::~UpMessage()
{
    leaveScreen();
}

void UpMessage::setup(const UpMessageQueueItem& item, const QImage& picture)
{
    m_text = item.text;
    m_title = item.title;
    m_action = item.action;
    m_imageAction = item.imageAction;
    m_bitmap = picture;
    m_buttons = item.buttons;
    m_content = item.content;
    m_noClick = item.noClick;
    // Having a list at all turns the countdown off, even an empty one.
    m_autoClose = !item.buttons.has_value();
    // The banner takes the content over from UpMessager::context(), so it is deleted with the
    // banner and cleanQueue no longer counts it as waiting.
    if (m_content)
        m_content->setParent(this);
}

QStringList UpMessage::buttonLabels() const
{
    QStringList labels;
    if (m_buttons)
        for (const ButtonModel& b : *m_buttons)
            labels << b.label;
    return labels;
}

void UpMessage::skinReady()
{
    if (!m_content)
        return;
    // setup sets only the owner. The content becomes visible in the scene here, once the skin's
    // group exists to hold it.
    if (QQuickItem* group = part(QStringLiteral("contentGroup")))
        m_content->setParentItem(group);
}

void UpMessage::start()
{
    if (m_started)
        return;
    m_started = true;
    // The dimmer covers the parent item, so the banner must already have its parent when start
    // runs.
    if (m_noClick && parentItem()) {
        QQuickItem* app = parentItem();
        m_dimmer = new GroupFilled;
        m_dimmer->setParent(this);
        m_dimmer->setParentItem(app);
        m_dimmer->setObjectName(QStringLiteral("disableGroup"));
        m_dimmer->setColor(0x000000);
        // Just below the banner, so it darkens its other siblings with a lower z but not the
        // banner.
        m_dimmer->setZ(z() - 1);
        m_dimmer->setSize(app->size());
        m_dimmer->setOpacity(0);
        connect(app, &QQuickItem::widthChanged, m_dimmer,
                [d = m_dimmer, app] { d->setSize(app->size()); });
        connect(app, &QQuickItem::heightChanged, m_dimmer,
                [d = m_dimmer, app] { d->setSize(app->size()); });
        m_fade = new BannerTween(m_dimmer, "opacity", kSlideMs, this);
    }
    animateDown();
    if (m_autoClose) {
        m_autoCloseDelay = closeDelay(title(), m_text);
        m_autoCloseTimer = 0;
        m_counter = FrameTicker::instance().add(this, [this] { countFrame(); });
    }
    // The window may still be null here. itemChange then calls listen when the banner enters one.
    listen(window());
}

void UpMessage::animateDown()
{
    m_mover->play(-height(), 0);
    if (m_fade)
        m_fade->play(0, kDimmerAlpha);
}

void UpMessage::animateUp()
{
    // Starts from the present position, so closing during the slide in does not make the banner
    // jump.
    m_mover->play(y(), -height());
    if (m_fade && m_dimmer)
        m_fade->play(m_dimmer->opacity(), 0);
}

void UpMessage::close()
{
    // Countdown, click and swipe can all ask to close. Only the first starts the slide and the
    // removal timer.
    if (m_closing)
        return;
    m_closing = true;
    // The countdown has done its work; counting on could only close it a second time.
    if (m_counter) {
        FrameTicker::instance().remove(m_counter);
        m_counter = 0;
    }
    animateUp();
    // The banner may be destroyed before the timer fires, so the callback holds a guarded pointer
    // and the timer hangs on the shared context.
    QPointer<UpMessage> self(this);
    zb::time::Timer::singleShot(kSlideMs, UpMessager::context(), [self] {
        // Only the banner still current is taken off: an older one was removed already.
        if (self && UpMessager::current() == self)
            UpMessager::close();
    });
}

bool UpMessage::isSliding() const
{
    return m_mover->isPlaying();
}

QQuickItem* UpMessage::dimmer() const
{
    // After leaveScreen the dimmer object still exists but has no parent item, which counts as
    // gone.
    return m_dimmer && m_dimmer->parentItem() ? m_dimmer : nullptr;
}

void UpMessage::countFrame()
{
    m_autoCloseTimer = nextCount(m_autoCloseTimer, m_autoCloseDelay, m_mouseOver);
    emit autoCloseTimerChanged();
    if (const auto digit = countdownDigit(m_autoCloseTimer, m_autoCloseDelay))
        setTimeLabel(QLocale::system().toString(*digit));
    // The counter rises by at most one a frame, so it cannot step over the delay and equality is
    // enough.
    if (m_autoCloseTimer == m_autoCloseDelay)
        close();
}

void UpMessage::setTimeLabel(const QString& label)
{
    setAndNotify(m_timeLabel, label, &UpMessage::timeLabelChanged);
}
void UpMessage::setMouseOver(bool over)
{
    setAndNotify(m_mouseOver, over, &UpMessage::mouseOverChanged);
}
void UpMessage::setImageOver(bool over)
{
    setAndNotify(m_imageOver, over, &UpMessage::imageOverChanged);
}

void UpMessage::runAfterSlide(std::function<void()> fn)
{
    if (!fn)
        return;
    // The context outlives the module; after a reset the action's objects may be gone.
    zb::time::Timer::singleShot(kSlideMs, UpMessager::context(),
                                [fn = std::move(fn), generation = UpMessager::generation()] {
                                    if (generation == UpMessager::generation())
                                        fn();
                                });
}

void UpMessage::buttonClicked(int index)
{
    // Only the callback is scheduled here. The closing comes from the release that eventFilter
    // sees.
    if (!m_buttons || index < 0 || index >= m_buttons->size())
        return;
    runAfterSlide((*m_buttons)[index].callback);
}

bool UpMessage::onPicture(QPointF local) const
{
    if (!hasBitmap())
        return false;
    QQuickItem* picture = part(QStringLiteral("image"));
    if (!picture || !picture->isVisible())
        return false;
    return picture->contains(mapToItem(picture, local));
}

void UpMessage::mousePressEvent(QMouseEvent* event)
{
    m_pressAt = event->position();
    event->accept();
}

void UpMessage::mouseReleaseEvent(QMouseEvent* event)
{
    const QPointF d = event->position() - m_pressAt;
    // Up is negative y. At scale 2 the drag must cover 60 pixels, so (20, -70) is a swipe and (80,
    // -70) is not. A swipe closes even during the slide in, when eventFilter ignores releases, and
    // it runs no action.
    if (-d.y() >= kSwipePoints * shell::scale() && std::abs(d.y()) > std::abs(d.x())) {
        close();
        return;
    }
    // A press dragged off the banner and released outside triggers nothing.
    if (!contains(event->position()))
        return;
    // Without an action of its own, the picture behaves like the rest of the banner.
    if (m_imageAction && onPicture(event->position()))
        runAfterSlide(m_imageAction);
    else
        runAfterSlide(m_action);
}

void UpMessage::hoverEnterEvent(QHoverEvent* event)
{
    setMouseOver(true);
    setImageOver(onPicture(event->position()));
}

void UpMessage::hoverMoveEvent(QHoverEvent* event)
{
    setMouseOver(true);
    setImageOver(onPicture(event->position()));
}

void UpMessage::hoverLeaveEvent(QHoverEvent*)
{
    setMouseOver(false);
    setImageOver(false);
}

void UpMessage::listen(QQuickWindow* w)
{
    // Once closing, no new window is taken, but the filter already installed stays until
    // leaveScreen. A modal banner thus keeps blocking clicks while it slides out.
    if (!m_started || m_closing || m_listening == w)
        return;
    if (m_listening)
        m_listening->removeEventFilter(this);
    m_listening = w;
    if (w)
        w->installEventFilter(this);
}

// The application-wide click listener: it sees every press and release before the control
// under the pointer does.
bool UpMessage::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
                       type == QEvent::TouchBegin;
    const bool release = type == QEvent::MouseButtonRelease || type == QEvent::TouchEnd;
    if (watched != m_listening || (!press && !release))
        return false;
    const auto* pe = static_cast<QPointerEvent*>(event);
    if (pe->points().isEmpty())
        return false;
    const QPointF at = pe->points().first().scenePosition();
    const bool onBanner = isVisible() && mapRectToScene(boundingRect()).contains(at);
    // In modal mode the dimmer takes every click beside the banner: nothing behind gets it.
    if (m_noClick && !onBanner)
        return true;
    // Closes on release, and not while a slide is running. Returning false lets the same event go
    // on to the control under it, so a banner button still gets its click.
    if (release && !isSliding())
        close();
    return false;
}

void UpMessage::itemChange(ItemChange change, const ItemChangeData& data)
{
    SkinnableComponent::itemChange(change, data);
    // Losing the parent item or the window both end the banner's work, whoever removed it.
    if (change == ItemParentHasChanged && !data.item)
        leaveScreen();
    else if (change == ItemSceneChange) {
        if (data.window)
            listen(data.window);
        else
            leaveScreen();
    }
}

// Reached from the destructor and from itemChange, often more than once for one banner, so each
// step checks that there is still something to undo.
void UpMessage::leaveScreen()
{
    if (m_mover)
        m_mover->stop();
    if (m_fade)
        m_fade->stop();
    if (m_counter) {
        FrameTicker::instance().remove(m_counter);
        m_counter = 0;
    }
    if (m_listening) {
        m_listening->removeEventFilter(this);
        m_listening = nullptr;
    }
    // Only taken out of the scene. As a child object it is deleted with the banner.
    if (m_dimmer)
        m_dimmer->setParentItem(nullptr);
    // Banners are used once: nothing may start listening again.
    if (m_started)
        m_closing = true;
}

} // namespace lumo
