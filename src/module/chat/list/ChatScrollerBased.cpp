/*
 * Keeps the chat's lines, one renderer per shown line, and the scroll position. New lines come in
 * through addMsg, which shows them at once or queues them while the list is out of sight or in
 * motion; a timer feeds the queue back one by one. addLine and removeLineAt keep lines and
 * renderers at matching indexes, and hold and release bundle many changes into one layout. After
 * an addition rendererAdded chooses between following the newest line and counting it as unread.
 * One frame callback drives the glide, the fling and the fading of bubbles. `m_isUP` puts the
 * newest line at index 0 instead of the end.
 */
#include "module/chat/list/ChatScrollerBased.h"

#include "module/chat/list/ChatRenderer.h"
#include "module/chat/text/MessageRender.h"
#include "module/screens/room/RoomScreen.h"
#include "module/ui/FrameTicker.h"
#include "module/users/My.h"
#include "module/utils/FunctionUtils.h"
#include "platform/time/Timer.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QWheelEvent>

namespace lumo {

namespace {

constexpr double kDragStart = 10;
// Applied once a frame until the speed falls under kFlingMin: a fling of 10 pixels a frame lasts
// 59 frames and covers about 190 pixels.
constexpr double kFlingFriction = 0.95;
constexpr double kFlingMin = 0.5;

std::function<void()>& fullScreenToggle()
{
    // The default can be replaced through setSwitchFullScreen; an empty function turns the tap
    // off, as pointerReleased tests it before the call.
    static std::function<void()> toggle = [] { RoomScreen::switchFullScreen(); };
    return toggle;
}

QString myId()
{
    const UserPtr& me = My::info();
    return me ? me->iid() : QString();
}

} // namespace

ChatScrollerBased::RendererFactory ChatScrollerBased::messageRenderFactory = [] {
    return static_cast<ChatItemRenderer*>(new ChatRenderer);
};
ChatScrollerBased::RendererFactory ChatScrollerBased::popupMessageRenderFactory = [] {
    return static_cast<ChatItemRenderer*>(new ChatRendererPopup);
};
ChatScrollerBased::RendererFactory ChatScrollerBased::sideMessageRenderFactory = [] {
    return static_cast<ChatItemRenderer*>(new ChatRendererSide);
};
ChatScrollerBased::RendererFactory ChatScrollerBased::dialogMessageRenderFactory = [] {
    return static_cast<ChatItemRenderer*>(new ChatRenderer);
};

ChatDataGroup::ChatDataGroup(ChatScrollerBased* list)
    : QQuickItem(list), m_list(list), m_content(new QQuickItem(this))
{
    setObjectName(QStringLiteral("dataGroup"));
    setClip(true);
    setAcceptedMouseButtons(Qt::LeftButton);
}

// Moves the content item inside the clipped view and then signals, which lets the list clear its
// unread count once the newest line is reached. The value is not clamped here, so callers keep it
// in range.
void ChatDataGroup::setContentY(double y)
{
    if (m_contentY == y)
        return;
    m_contentY = y;
    ChatVerticalLayout::updateScroll(m_content, y);
    emit contentYChanged();
}

void ChatDataGroup::setContentHeight(double h)
{
    if (m_contentHeight == h)
        return;
    m_contentHeight = h;
    m_content->setHeight(h);
    emit contentHeightChanged();
}

void ChatDataGroup::mousePressEvent(QMouseEvent* event)
{
    m_list->pointerPressed(event->scenePosition());
    event->accept();
}

void ChatDataGroup::mouseMoveEvent(QMouseEvent* event)
{
    m_list->pointerMoved(event->scenePosition());
}

void ChatDataGroup::mouseReleaseEvent(QMouseEvent* event)
{
    Q_UNUSED(event);
    m_list->pointerReleased(true);
}

void ChatDataGroup::mouseUngrabEvent()
{
    // A finished release has already cleared `m_mouseDown`; what remains is a grab lost
    // mid-gesture, which must not count as a tap.
    if (m_list->m_mouseDown)
        m_list->pointerReleased(false);
}

void ChatDataGroup::wheelEvent(QWheelEvent* event)
{
    // One notch of a common wheel is 120 units and moves the list by 40 pixels.
    m_list->wheelTurned(event->angleDelta().y() / 120.0 * 40);
    event->accept();
}

ChatScrollerBased::ChatScrollerBased(QQuickItem* parent)
    : SkinnableComponent(parent), m_dataGroup(new ChatDataGroup(this)),
      m_feed(std::make_unique<zb::time::Timer>())
{
    for (const QString& s : {NORMAL, POPUP, SIDE, DIALOG})
        declareState(s);
    setCurrentState(NORMAL);
    m_layout.gap = 0;
    setFiltersChildMouseEvents(true);
    setImplicitSize(100, 100);
    connect(m_dataGroup, &ChatDataGroup::contentYChanged, this,
            &ChatScrollerBased::positionChanged);
    m_feed->setInterval(FEED_MS);
    connect(m_feed.get(), &zb::time::Timer::timeout, this, &ChatScrollerBased::feed);
    m_feed->start();
    m_frameStep = FrameTicker::instance().add(this, [this] { frame(); });
}

// The frame callbacks and the delayed onInterval refer to this object, so they go first. Renderers
// are deleted before the lines they show. A line sits in just one of collection, queue and
// deferred list, so none is deleted twice.
ChatScrollerBased::~ChatScrollerBased()
{
    FrameTicker::instance().remove(m_frameStep);
    if (m_deferredStep)
        FrameTicker::instance().remove(m_deferredStep);
    FunctionUtils::clear(this, &ChatScrollerBased::onInterval);
    qDeleteAll(m_renderers);
    m_renderers.clear();
    qDeleteAll(m_collection);
    qDeleteAll(m_queue);
    qDeleteAll(m_deferred);
}

void ChatScrollerBased::setSwitchFullScreen(std::function<void()> toggle)
{
    fullScreenToggle() = std::move(toggle);
}

// An unknown current user owns nothing; without the empty check, lines that have no sender would
// count as own.
bool ChatScrollerBased::isOwn(const MessageRender* line) const
{
    const QString me = myId();
    return line && line->info() && !me.isEmpty() && line->info()->fromId() == me;
}

bool ChatScrollerBased::toMe(const MessageRender* line) const
{
    const QString me = myId();
    return line && line->info() && !me.isEmpty() && line->info()->toId() == me;
}

double ChatScrollerBased::scrollPosition() const
{
    return m_dataGroup->contentY();
}

void ChatScrollerBased::setScrollPosition(double y)
{
    m_dataGroup->setContentY(y);
}

// May be negative while the content is shorter than the view, so callers clamp it or check the
// heights first.
double ChatScrollerBased::newestEnd() const
{
    if (m_isUP)
        return 0;
    return m_dataGroup->contentHeight() - m_dataGroup->height();
}

bool ChatScrollerBased::isScrolled(double extra) const
{
    const double content = m_dataGroup->contentHeight();
    const double view = m_dataGroup->height();
    if (!(content > view))
        return false;
    // During a glide the target counts, not the passing position; otherwise a list on its way to
    // the newest line would look scrolled away.
    const double position = m_moverRunning ? std::trunc(m_moverTo) : scrollPosition();
    // `extra` discounts a line that was just added: with a view of 400 at position 600, content
    // growing from 1000 to 1040 gives a distance of 40, and 40 of extra bring it back to 0.
    const double distance = m_isUP ? position : content - view - position;
    return distance - extra > SCROLLED_AWAY;
}

void ChatScrollerBased::setHistoryLength(int n)
{
    setAndNotify(m_historyLength, n, &ChatScrollerBased::historyLengthChanged);
}

void ChatScrollerBased::setIsUP(bool up)
{
    setAndNotify(m_isUP, up, &ChatScrollerBased::isUPChanged);
}

void ChatScrollerBased::setLoadingOldMessages(bool loading)
{
    setAndNotify(m_loadingOld, loading, &ChatScrollerBased::loadingOldMessagesChanged);
}

void ChatScrollerBased::setUnread(int n)
{
    setAndNotify(m_unread, n, &ChatScrollerBased::unreadMessagesChanged);
}

ChatItemRenderer* ChatScrollerBased::rendererAt(int index) const
{
    return index >= 0 && index < m_renderers.size() ? m_renderers.at(index) : nullptr;
}

// --- the collection and its renderers

void ChatScrollerBased::hold()
{
    ++m_hold;
}

void ChatScrollerBased::release()
{
    if (--m_hold > 0)
        return;
    m_hold = 0;
    // The view catches up once: renderers for the lines added meanwhile, in order.
    QList<ChatItemRenderer*> added;
    for (int i = 0; i < m_collection.size(); ++i) {
        // Relies on the existing renderers being in the collection's order. For lines A, X, B with
        // renderers for A and B, index 1 holds B's renderer, so a new one is inserted for X and
        // B's is found again at index 2.
        if (i < m_renderers.size() && m_renderers.at(i) &&
            m_renderers.at(i)->data() == m_collection.at(i))
            continue;
        m_renderers.insert(i, nullptr);
        attachRenderer(i);
        added.append(m_renderers.at(i));
    }
    layoutNow();
    emit countChanged();
    // Scrolling is decided after all renderers exist and are laid out, as rendererAdded compares
    // their number with the history length and reads their heights.
    for (ChatItemRenderer* r : added)
        rendererAdded(r);
}

ChatItemRenderer* ChatScrollerBased::makeRenderer() const
{
    const QString s = currentState();
    const RendererFactory& f = s == POPUP    ? popupMessageRenderFactory
                               : s == SIDE   ? sideMessageRenderFactory
                               : s == DIALOG ? dialogMessageRenderFactory
                                             : messageRenderFactory;
    ChatItemRenderer* r = f ? f() : nullptr;
    // A state whose factory is empty or returns null still gets a plain renderer, so
    // attachRenderer can use the result unchecked.
    return r ? r : new ChatRenderer;
}

// Fills the slot the caller has put into `m_renderers`. The width is set before the line so that
// the line is laid out once, at its real width. The height signal is connected last, so that first
// layout does not run the list's own.
void ChatScrollerBased::attachRenderer(int index)
{
    ChatItemRenderer* r = makeRenderer();
    r->setParentItem(m_dataGroup->content());
    r->setWidth(std::max(0.0, width() - m_layout.paddingLeft - m_layout.paddingRight));
    r->setData(m_collection.at(index));
    // A line whose content changes (a deletion, a late picture) may change height.
    connect(r, &QQuickItem::heightChanged, this, [this] {
        if (!m_hold)
            layoutNow();
    });
    m_renderers[index] = r;
}

// Takes ownership of the line and clamps the index, so too large a one appends. Under a hold just
// the collection grows, and release makes the renderer later.
void ChatScrollerBased::addLine(MessageRender* line, int index)
{
    index = std::clamp(index, 0, int(m_collection.size()));
    line->setParent(this);
    m_collection.insert(index, line);
    if (m_hold)
        return;
    m_renderers.insert(index, nullptr);
    attachRenderer(index);
    emit countChanged();
    rendererAdded(m_renderers.at(index));
}

void ChatScrollerBased::removeLineAt(int index)
{
    if (index < 0 || index >= m_collection.size())
        return;
    MessageRender* line = m_collection.takeAt(index);
    // A line added under the current hold may have no renderer yet. The renderer goes before the
    // line it displays. Nothing is laid out here; callers remove under a hold and leave that to
    // release.
    if (index < m_renderers.size()) {
        ChatItemRenderer* r = m_renderers.takeAt(index);
        delete r;
    }
    delete line;
    if (!m_hold)
        emit countChanged();
}

void ChatScrollerBased::layoutNow()
{
    QList<QQuickItem*> items;
    items.reserve(m_renderers.size());
    for (ChatItemRenderer* r : m_renderers)
        items.append(r);
    m_dataGroup->setContentHeight(m_layout.layout(items, width()));
}

// Builds the renderers anew for the same lines, as each state has its own kind. rendererAdded is
// not called, so neither the unread count nor the scroll position reacts.
void ChatScrollerBased::recreateRenderers()
{
    qDeleteAll(m_renderers);
    m_renderers.clear();
    for (int i = 0; i < m_collection.size(); ++i) {
        m_renderers.append(nullptr);
        attachRenderer(i);
    }
    layoutNow();
}

// --- adding

void ChatScrollerBased::enqueue(MessageRender* line)
{
    line->setParent(this);
    // A full queue gives up its front entry before it takes the new one, so it holds no more than
    // `maxHistoryMsg` lines.
    if (m_queue.size() > maxHistoryMsg - 1)
        delete m_queue.takeFirst();
    // A line for the current user goes to the front, where feed takes it next. While the list is
    // out of sight the order of arrival is kept, as becameVisible shows the whole queue at once.
    if (toMe(line) && isVisible())
        m_queue.prepend(line);
    else
        m_queue.append(line);
}

void ChatScrollerBased::addMsg(std::unique_ptr<MessageRender> owned, bool force)
{
    if (!owned)
        return;
    MessageRender* line = owned.release();
    // `force` comes from feed: its line has just left the queue, so the ones still waiting must
    // not hold it back. A glide, a touch or a fling does, because adding a line would disturb the
    // motion.
    const bool busy = m_moverRunning || (!m_queue.isEmpty() && !force) || m_mouseDown || flinging();
    // The user's own line passes a busy list and appears at once, but a list that is out of sight
    // queues even that.
    if (!isVisible() || (!isOwn(line) && busy)) {
        enqueue(line);
        return;
    }
    // Someone reading older lines gets five times the room before anything is cut away. At the
    // newest end trimming starts ten lines over the limit and goes down to one over, so it happens
    // about once in ten lines and not at each.
    const int limit = isScrolled() ? maxHistoryMsg * 5 : maxHistoryMsg + 10;
    if (m_collection.size() <= limit) {
        addLine(line, m_isUP ? 0 : int(m_collection.size()));
        return;
    }
    // Read before the trimming, which changes the content height this depends on.
    const bool atEnd = !isScrolled();
    stopMover();
    setHistoryLength(0);
    hold();
    double saved = std::trunc(scrollPosition());
    if (!m_isUP) {
        while (m_collection.size() > maxHistoryMsg + 1) {
            // Lines removed above the view pull the rest up, so the position follows: two lines of
            // 40 with no gap take 900 to 820. With `m_isUP` the oldest lines lie below and the
            // position stands.
            if (ChatItemRenderer* r = rendererAt(0))
                saved -= r->height() + m_layout.gap;
            removeLineAt(0);
        }
    } else {
        while (m_collection.size() > maxHistoryMsg + 1)
            removeLineAt(int(m_collection.size()) - 1);
    }
    release();
    // The end can be computed only now, as release has just laid out the shorter content.
    if (atEnd)
        saved = newestEnd();
    setScrollPosition(std::max(saved, 0.0));
    line->setParent(this);
    // The new line waits for the next frame, so the trimmed list is settled before it grows again.
    // The zero history length makes it count as new then.
    m_deferred.append(line);
    if (!m_deferredStep)
        m_deferredStep = FrameTicker::instance().add(this, [this] { flushDeferred(); });
}

void ChatScrollerBased::flushDeferred()
{
    // Runs once for each batch. The step and the list are emptied before the lines are added, so a
    // line deferred by a slot during the loop starts a batch of its own.
    FrameTicker::instance().remove(std::exchange(m_deferredStep, 0));
    const QList<MessageRender*> lines = std::exchange(m_deferred, {});
    for (MessageRender* line : lines)
        addLine(line, m_isUP ? 0 : int(m_collection.size()));
}

// Places a line at a given index without the queue or the length limit, clamped by addLine; a null
// line is ignored.
void ChatScrollerBased::insertMsg(std::unique_ptr<MessageRender> line, int index)
{
    if (line)
        addLine(line.release(), index);
}

void ChatScrollerBased::rendererAdded(ChatItemRenderer* renderer)
{
    if (!renderer)
        return;
    // Up to the history length, lines are old talk being loaded: the list jumps to the newest end
    // and nothing counts as unread.
    if (m_renderers.size() <= m_historyLength) {
        stopMover();
        FunctionUtils::callLater(this, &ChatScrollerBased::onInterval, 0, true);
        return;
    }
    if (isOwn(renderer->data())) {
        goDown(true, false);
        return;
    }
    layoutNow();
    const double extra = renderer->height() + m_layout.gap;
    // With the newest on top, the new line pushes the others down. Moving from 100 to 140 for a
    // line of 40 keeps the same lines in view.
    if (m_isUP)
        setScrollPosition(scrollPosition() + extra);
    // A line counts as unread only when the list rests away from the newest end. If a scroll is
    // pending or a glide is running, the list is already following and goes on to the new end.
    if (!FunctionUtils::isCallLater(this, &ChatScrollerBased::onInterval) && !m_moverRunning &&
        isScrolled(extra)) {
        setUnread(m_unread + 1);
        return;
    }
    stopMover();
    FunctionUtils::callLater(this, &ChatScrollerBased::onInterval, 0, false);
}

// --- scrolling

void ChatScrollerBased::goDown(bool force, bool jump)
{
    // A jump clears the older bubbles over the video at once. The fade-in has to stop first, or
    // its next tick would raise the opacity again.
    if (jump) {
        const QList<ChatItemRenderer*> old = bubbles();
        for (ChatItemRenderer* r : old) {
            r->stopFadeIn();
            r->setFadeDelay(0);
            r->setOpacity(0);
            r->setVisible(false);
        }
    }
    // Without `force` a list scrolled away is left where it is. The unread count is cleared even
    // while older messages load, though no scroll is then scheduled.
    if (!isScrolled() || force) {
        setUnread(0);
        if (!m_loadingOld)
            FunctionUtils::callLater(this, &ChatScrollerBased::onInterval, 0, jump);
    }
}

// Carries out a scroll that was scheduled earlier, so the end is computed from the layout at this
// moment. A finger on the list cancels it, and content that fits the view goes to 0.
void ChatScrollerBased::onInterval(bool jump)
{
    if (m_mouseDown || !m_dataGroup)
        return;
    stopMover();
    const double content = m_dataGroup->contentHeight();
    if (content > m_dataGroup->height()) {
        if (jump) {
            stopFling();
            setScrollPosition(newestEnd());
        } else {
            const double from = scrollPosition();
            if (!std::isnan(from) && !m_loadingOld)
                startMover(from, newestEnd());
        }
    } else {
        setScrollPosition(0);
    }
}

void ChatScrollerBased::startMover(double from, double to)
{
    m_moverFrom = from;
    m_moverTo = to;
    m_moverFrame = 0;
    // With nothing to travel the glide does not start, so addMsg does not take the list for busy.
    m_moverRunning = from != to;
}

void ChatScrollerBased::stopMover()
{
    m_moverRunning = false;
}

void ChatScrollerBased::stopFling()
{
    m_flingVelocity = 0;
}

void ChatScrollerBased::positionChanged()
{
    if (!isScrolled())
        setUnread(0);
}

void ChatScrollerBased::frame()
{
    if (m_moverRunning) {
        ++m_moverFrame;
        const double p = std::min(1.0, double(m_moverFrame) / MOVER_FRAMES);
        // Cubic ease-out: half the frames cover 1 - 0.125 = 0.875 of the way, so a glide from 100
        // to 500 is at 450 by then.
        const double eased = 1 - std::pow(1 - p, 3);
        const double to = m_moverTo;
        // Cleared before the last step, so that the handler of the position change judges the real
        // position and not the glide's target.
        if (p >= 1)
            m_moverRunning = false;
        setScrollPosition(m_moverFrom + (to - m_moverFrom) * eased);
    }
    if (m_flingVelocity != 0) {
        const double max = std::max(0.0, m_dataGroup->contentHeight() - m_dataGroup->height());
        const double y = std::clamp(scrollPosition() + m_flingVelocity, 0.0, max);
        m_flingVelocity *= kFlingFriction;
        // The clamp returns the bounds exactly, so reaching either end stops the fling.
        if (std::abs(m_flingVelocity) < kFlingMin || y == 0 || y == max)
            m_flingVelocity = 0;
        setScrollPosition(y);
    }
    if (currentState() == POPUP)
        fade();
}

// The bubbles that may fade, in list order. Of five lines the three oldest are returned; with
// `m_isUP` the two newest are at the front and are skipped there.
QList<ChatItemRenderer*> ChatScrollerBased::bubbles() const
{
    QList<ChatItemRenderer*> out;
    for (ChatItemRenderer* r : m_renderers)
        if (r && r->fades())
            out.append(r);
    // The two newest lines never fade.
    const int keep = 2;
    if (m_isUP)
        return out.size() > keep ? out.mid(keep) : QList<ChatItemRenderer*>();
    return out.size() > keep ? out.first(out.size() - keep) : QList<ChatItemRenderer*>();
}

void ChatScrollerBased::fade()
{
    const QList<ChatItemRenderer*> list = bubbles();
    if (!isScrolled()) {
        m_frameCounter = 0;
        if (m_mouseDown || flinging())
            return;
        for (ChatItemRenderer* r : list) {
            // One bubble counts down at a time. With a delay of 4, the first in the list spends
            // frames 1 to 4 waiting and fades from frame 5, when the second starts its own count
            // and fades from frame 9.
            if (r->fadeDelay() > 0) {
                r->setFadeDelay(r->fadeDelay() - 1);
                break;
            }
            r->stopFadeIn();
            if (r->opacity() > 0)
                r->setOpacity(r->opacity() - FADE_STEP);
            else
                r->setVisible(false);
        }
        return;
    }
    // The first three frames away from the newest end change nothing, so a brief scroll does not
    // bring the faded bubbles back.
    if (m_frameCounter < 3) {
        ++m_frameCounter;
        return;
    }
    for (ChatItemRenderer* r : list) {
        if (r->opacity() < 1)
            r->setOpacity(std::min(1.0, r->opacity() + UNFADE_STEP));
        r->setVisible(true);
    }
}

// --- whole-list operations

void ChatScrollerBased::showRoom(const QList<MessageModelPtr>& given)
{
    setUnread(0);
    stopMover();
    qDeleteAll(std::exchange(m_queue, {}));
    QList<MessageModelPtr> models = given;
    if (!models.isEmpty()) {
        if (models.size() > maxHistoryMsg)
            models = models.mid(models.size() - (maxHistoryMsg + 1));
        setHistoryLength(int(models.size()));
        hold();
        while (!m_collection.isEmpty())
            removeLineAt(int(m_collection.size()) - 1);
        if (!isVisible()) {
            // The hold ends here because this branch returns early. The lines wait in the queue
            // and becameVisible puts them in the list.
            release();
            for (const MessageModelPtr& m : models)
                if (auto line = MessageRender::generate(m))
                    m_queue.append(line.release());
            for (MessageRender* line : m_queue)
                line->setParent(this);
            while (m_queue.size() > maxHistoryMsg + 1)
                delete m_queue.takeFirst();
            return;
        }
        for (const MessageModelPtr& m : models)
            if (auto line = MessageRender::generate(m))
                addLine(line.release(), m_isUP ? 0 : int(m_collection.size()));
        release();
    } else {
        setHistoryLength(0);
        hold();
        while (!m_collection.isEmpty())
            removeLineAt(int(m_collection.size()) - 1);
        release();
    }
    goDown(true, true);
}

// Tells each shown line with this id and does not stop at the first. The lines stay in the list; a
// changed height reaches it through the renderer's signal.
void ChatScrollerBased::deletePost(const QString& postId)
{
    for (MessageRender* line : std::as_const(m_collection))
        if (line->info() && line->info()->id() == postId)
            line->deletePost();
}

void ChatScrollerBased::clearAll()
{
    stopMover();
    setHistoryLength(0);
    qDeleteAll(std::exchange(m_queue, {}));
    hold();
    while (!m_collection.isEmpty())
        removeLineAt(int(m_collection.size()) - 1);
    release();
}

void ChatScrollerBased::clearWithoutPrivate()
{
    stopMover();
    setHistoryLength(0);
    hold();
    // Going backwards keeps the indexes still to be visited valid while lines are removed. The
    // queue below is walked the same way.
    for (int i = int(m_collection.size()) - 1; i >= 0; --i)
        if (m_collection.at(i)->type() != MessageRender::PRIVATE)
            removeLineAt(i);
    release();
    for (int i = int(m_queue.size()) - 1; i >= 0; --i)
        if (m_queue.at(i)->type() != MessageRender::PRIVATE)
            delete m_queue.takeAt(i);
    goDown(true, true);
}

void ChatScrollerBased::feed()
{
    if (!isVisible() || m_queue.isEmpty())
        return;
    // One line a tick, so a burst appears line by line. addMsg may queue it again if the list is
    // in motion.
    addMsg(std::unique_ptr<MessageRender>(m_queue.takeFirst()), true);
}

void ChatScrollerBased::becameVisible()
{
    // Counts the shown and the waiting lines together, so that everything added here is history
    // and the list jumps to the newest end without raising the unread count.
    setHistoryLength(int(m_renderers.size() + m_queue.size()));
    hold();
    const QList<MessageRender*> queued = std::exchange(m_queue, {});
    for (MessageRender* line : queued)
        addLine(line, m_isUP ? 0 : int(m_collection.size()));
    release();
}

// --- events

void ChatScrollerBased::stateEntered(const QString& state)
{
    Q_UNUSED(state);
    if (!m_dataGroup)
        return;
    const bool popup = state == POPUP;
    // Starts from the layout's defaults, so no padding of the previous state survives.
    ChatVerticalLayout layout;
    if (state == NORMAL) {
        layout.gap = 0;
    } else if (popup) {
        layout.paddingBottom = 6;
        layout.paddingLeft = 12;
        layout.paddingRight = 12;
    } else if (state == SIDE) {
        layout.paddingBottom = 6;
    }
    // Must precede recreateRenderers, which takes the renderer width from these paddings.
    m_layout = layout;
    // Over the video the list lets the pointer through to what lies under it; its lines and
    // the gaps between them still take taps.
    setAcceptedMouseButtons(popup ? Qt::NoButton : Qt::LeftButton);
    if (!m_renderers.isEmpty())
        recreateRenderers();
}

void ChatScrollerBased::skinReady()
{
    // Installed after the scroll bar's own filter, so it sees a wheel turn first.
    m_dataGroup->installEventFilter(this);
}

bool ChatScrollerBased::eventFilter(QObject* watched, QEvent* event)
{
    // Ends a glide that would fight the wheel for the position. The event is not consumed here, so
    // it goes on to the other handlers.
    if (watched == m_dataGroup && event->type() == QEvent::Wheel)
        stopMover();
    return SkinnableComponent::eventFilter(watched, event);
}

void ChatScrollerBased::itemChange(ItemChange change, const ItemChangeData& data)
{
    SkinnableComponent::itemChange(change, data);
    // Qt reports effective visibility, so showing a parent also brings the queued lines in.
    if (change == ItemVisibleHasChanged && data.boolValue)
        becameVisible();
}

void ChatScrollerBased::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    SkinnableComponent::geometryChange(newGeometry, oldGeometry);
    // The view is resized before the layout, as newestEnd and isScrolled measure against its
    // height. An unchanged size skips the layout and the jump.
    m_dataGroup->setSize(newGeometry.size());
    if (newGeometry.size() == oldGeometry.size())
        return;
    layoutNow();
    goDown(true, true);
}

bool ChatScrollerBased::childMouseEventFilter(QQuickItem* item, QEvent* event)
{
    // Handling the view's events here too would run each pointer step twice.
    if (item == m_dataGroup)
        return false; // the view's own handlers run
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        pointerPressed(static_cast<QMouseEvent*>(event)->scenePosition());
        break;
    case QEvent::MouseMove:
        if (m_mouseDown) {
            pointerMoved(static_cast<QMouseEvent*>(event)->scenePosition());
            // Until the drag begins, moves pass on to the line, so it can still be tapped.
            // Grabbing then makes the renderer lose its press, which ends it without a tap, and
            // later moves reach the view directly.
            if (m_dragging) {
                // The list takes the gesture over from the line under the finger.
                m_dataGroup->grabMouse();
                return true;
            }
        }
        break;
    case QEvent::MouseButtonRelease:
        // A press that began on a line is reported as off the view, so tapping a bubble does not
        // toggle full screen.
        if (m_mouseDown)
            pointerReleased(false);
        break;
    default:
        break;
    }
    return false;
}

// Touching the list stops whatever motion is under way, so it can be caught in mid-fling.
void ChatScrollerBased::pointerPressed(const QPointF& scenePos)
{
    m_mouseDown = true;
    m_dragging = false;
    m_pressY = m_lastY = scenePos.y();
    m_velocity = 0;
    stopMover();
    stopFling();
}

void ChatScrollerBased::pointerMoved(const QPointF& scenePos)
{
    if (!m_mouseDown)
        return;
    const double y = scenePos.y();
    if (!m_dragging && std::abs(y - m_pressY) >= kDragStart)
        m_dragging = true;
    // `m_lastY` stays at the press point until the drag begins, so the first step makes up the
    // whole distance: pressed at 300, a move to 305 does nothing, and one to 289 scrolls by 11.
    if (!m_dragging)
        return;
    const double dy = y - m_lastY;
    m_lastY = y;
    // The speed is the distance of the last move alone, and frame uses it as pixels per frame.
    m_velocity = -dy;
    const double max = std::max(0.0, m_dataGroup->contentHeight() - m_dataGroup->height());
    setScrollPosition(std::clamp(scrollPosition() - dy, 0.0, max));
}

// `onView` tells whether the view itself received the release. A drag starts a fling only if its
// last step was at least one pixel, and a drag is not treated as a tap.
void ChatScrollerBased::pointerReleased(bool onView)
{
    const bool wasDrag = m_dragging;
    m_mouseDown = false;
    m_dragging = false;
    if (wasDrag && std::abs(m_velocity) >= 1)
        m_flingVelocity = m_velocity;
    // A tap between the bubbles over the video toggles full screen.
    if (onView && !wasDrag && currentState() == POPUP && fullScreenToggle())
        fullScreenToggle()();
}

void ChatScrollerBased::wheelTurned(double dy)
{
    stopMover();
    const double max = std::max(0.0, m_dataGroup->contentHeight() - m_dataGroup->height());
    setScrollPosition(std::clamp(scrollPosition() - dy, 0.0, max));
}

} // namespace lumo
