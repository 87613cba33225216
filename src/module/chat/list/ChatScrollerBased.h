#pragma once

#include "module/chat/line/MessageModel.h"
#include "module/chat/list/ChatVerticalLayout.h"
#include "module/ui/SkinnableComponent.h"

#include <functional>
#include <memory>

#include <QList>
#include <QPointer>
#include <QQuickItem>

namespace zb::time {
class Timer;
}

namespace lumo {

class ChatItemRenderer;
class ChatScrollerBased;
class MessageRender;

// The list's viewport: it clips the renderers and moves them by `contentY`, with the property
// names of a Flickable so the app's scroll bar can follow it.
class ChatDataGroup : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(double contentY READ contentY WRITE setContentY NOTIFY contentYChanged)
    Q_PROPERTY(double contentHeight READ contentHeight NOTIFY contentHeightChanged)
public:
    explicit ChatDataGroup(ChatScrollerBased* list);

    double contentY() const { return m_contentY; }
    void setContentY(double y);
    double contentHeight() const { return m_contentHeight; }
    void setContentHeight(double h);
    QQuickItem* content() const { return m_content; }

signals:
    void contentYChanged();
    void contentHeightChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void wheelEvent(QWheelEvent* event) override;

private:
    ChatScrollerBased* m_list;
    QQuickItem* m_content;
    double m_contentY = 0;
    double m_contentHeight = 0;
};

// The chat list: lines shown at once or later from a waiting queue fed once a second, kept
// short by trims that keep the view still, following the newest line unless the user has
// scrolled away, counting what arrived meanwhile; over the video its old bubbles fade out.
// Every kept line has a renderer, reached by index. The lines it is given become its own.
class ChatScrollerBased : public SkinnableComponent {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int unreadMessages READ unreadMessages NOTIFY unreadMessagesChanged)
    Q_PROPERTY(
        int historyLength READ historyLength WRITE setHistoryLength NOTIFY historyLengthChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool isUP READ isUP WRITE setIsUP NOTIFY isUPChanged)
    Q_PROPERTY(bool loadingOldMessages READ loadingOldMessages WRITE setLoadingOldMessages NOTIFY
                   loadingOldMessagesChanged)
    Q_PROPERTY(QQuickItem* dataGroup READ dataGroupItem CONSTANT)
public:
    static constexpr int maxHistoryMsg = 25;
    static constexpr int SCROLLED_AWAY = 30;
    static constexpr int FEED_MS = 1000;
    static constexpr int MOVER_FRAMES = 15;
    static constexpr double FADE_STEP = 0.15;
    static constexpr double UNFADE_STEP = 0.2;
    static inline const QString NORMAL = QStringLiteral("normal");
    static inline const QString POPUP = QStringLiteral("popup");
    static inline const QString SIDE = QStringLiteral("side");
    static inline const QString DIALOG = QStringLiteral("dialog");

    using RendererFactory = std::function<ChatItemRenderer*()>;
    static RendererFactory messageRenderFactory;
    static RendererFactory popupMessageRenderFactory;
    static RendererFactory sideMessageRenderFactory;
    // The private dialog installs its own renderer here.
    static RendererFactory dialogMessageRenderFactory;

    explicit ChatScrollerBased(QQuickItem* parent = nullptr);
    ~ChatScrollerBased() override;

    void addMsg(std::unique_ptr<MessageRender> line, bool force = false);
    void showRoom(const QList<MessageModelPtr>& models);
    Q_INVOKABLE void goDown(bool force = false, bool jump = false);
    Q_INVOKABLE void deletePost(const QString& postId);
    Q_INVOKABLE void clearAll();
    Q_INVOKABLE void clearWithoutPrivate();

    // The shown lines, oldest first (newest first with isUP), and their renderers by index.
    const QList<MessageRender*>& messagesCollection() const { return m_collection; }
    ChatItemRenderer* rendererAt(int index) const;
    QList<ChatItemRenderer*> renderers() const { return m_renderers; }
    int queuedCount() const { return int(m_queue.size()); }
    const QList<MessageRender*>& messagesQueue() const { return m_queue; }
    // Inserts a line at an index, as the private dialog does with an older page.
    void insertMsg(std::unique_ptr<MessageRender> line, int index);

    ChatDataGroup* dataGroup() const { return m_dataGroup; }
    QQuickItem* dataGroupItem() const { return m_dataGroup; }
    ChatVerticalLayout& verticalLayout() { return m_layout; }
    int unreadMessages() const { return m_unread; }
    int historyLength() const { return m_historyLength; }
    void setHistoryLength(int n);
    int count() const { return int(m_collection.size()); }
    bool isUP() const { return m_isUP; }
    void setIsUP(bool up);
    bool loadingOldMessages() const { return m_loadingOld; }
    void setLoadingOldMessages(bool loading);
    bool isMouseButtonDown() const { return m_mouseDown; }
    bool moverRunning() const { return m_moverRunning; }
    double moverEnd() const { return m_moverTo; }
    bool flinging() const { return m_flingVelocity != 0; }
    int frameCounter() const { return m_frameCounter; }
    double scrollPosition() const;
    void setScrollPosition(double y);
    // The newest end: 0 with isUP, else content height less view height.
    double newestEnd() const;
    bool isScrolled(double extra = 0) const;
    void onInterval(bool jump = false);
    // One frame of the mover, the fling and the overlay fade (the frame ticker calls it).
    void frame();
    // Lays the renderers out now.
    void layoutNow();

    // The room's full-screen switch a tap between bubbles toggles; the room screen by default.
    static void setSwitchFullScreen(std::function<void()> toggle);

signals:
    void unreadMessagesChanged();
    void historyLengthChanged();
    void countChanged();
    void isUPChanged();
    void loadingOldMessagesChanged();

protected:
    QUrl defaultSkinUrl() const override
    {
        return QUrl(QStringLiteral("qrc:/Lumo/Chat/skins/ChatScrollerBasedSkin.qml"));
    }
    void stateEntered(const QString& state) override;
    void skinReady() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;

private:
    friend class ChatDataGroup;

    bool isOwn(const MessageRender* line) const;
    bool toMe(const MessageRender* line) const;
    void enqueue(MessageRender* line);
    void showLine(MessageRender* line, bool deferred);
    void addLine(MessageRender* line, int index);
    void removeLineAt(int index);
    void hold();
    void release();
    ChatItemRenderer* makeRenderer() const;
    void attachRenderer(int index);
    void rendererAdded(ChatItemRenderer* renderer);
    void becameVisible();
    void feed();
    void stopMover();
    void startMover(double from, double to);
    void stopFling();
    void setUnread(int n);
    void positionChanged();
    void fade();
    QList<ChatItemRenderer*> bubbles() const;
    void recreateRenderers();
    void flushDeferred();

    // Pointer on the list: press, drag, fling.
    void pointerPressed(const QPointF& scenePos);
    void pointerMoved(const QPointF& scenePos);
    void pointerReleased(bool onView);
    void wheelTurned(double dy);

    ChatDataGroup* m_dataGroup;
    ChatVerticalLayout m_layout;
    QList<MessageRender*> m_collection;
    QList<ChatItemRenderer*> m_renderers;
    QList<MessageRender*> m_queue;
    QList<MessageRender*> m_deferred;
    int m_deferredStep = 0;
    int m_hold = 0;
    int m_historyLength = 0;
    int m_unread = 0;
    bool m_isUP = false;
    bool m_loadingOld = false;
    bool m_mouseDown = false;
    int m_frameCounter = 0;
    bool m_moverRunning = false;
    double m_moverFrom = 0;
    double m_moverTo = 0;
    int m_moverFrame = 0;
    double m_flingVelocity = 0;
    bool m_dragging = false;
    double m_pressY = 0;
    double m_lastY = 0;
    double m_velocity = 0;
    std::unique_ptr<zb::time::Timer> m_feed;
    int m_frameStep = 0;
};

} // namespace lumo
