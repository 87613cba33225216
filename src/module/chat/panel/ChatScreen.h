#pragma once

#include "module/chat/line/MessageModel.h"

#include <functional>
#include <optional>

#include <QList>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace lumo {

using History = QList<MessageModelPtr>;

// What the panel asks of the chat list it holds; the list installs these when it exists.
// Without them the lines are only routed into the histories.
struct ChatListHooks {
    std::function<void(const MessageModelPtr& line)> addMsg{};
    std::function<void(const History& lines)> showRoom{};
    std::function<void()> clearWithoutPrivate{};
    std::function<void()> clearAll{};
    std::function<void(const QString& postId)> deletePost{};
    std::function<void(bool force, bool jump)> goDown{};
    std::function<bool()> popup{}; // the list's see-through "popup" state
};

// What the panel asks of its neighbours; the start-up installs the answers.
struct ChatPanelServices {
    // The application frame is in one of its room layouts.
    std::function<bool()> roomLayout{};
    std::function<void(bool privateLine)> playEff{};
    std::function<bool(const QString& text)> isSticker{};
    // The private dialog store takes a private line with its sender.
    std::function<void(const MessageModelPtr& line, const QString& fromId)> addPrivate{};
    // The pending push texts, oldest first; taking them empties the list.
    std::function<QStringList()> takePushNotices{};
    std::function<void(const QString& text)> addSystemMessage{};
};

// The one public chat view, and its static side: the router of every line and the two short
// histories (the language group's and the own room's).
class ChatScreen : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool room READ isRoom NOTIFY roomChanged)
public:
    static inline const QString CHAT_ONLY = QStringLiteral("chatOnly");
    static inline const QString POSTERS_SPLIT = QStringLiteral("postersSplit");
    static inline const QString ROOM_SPLIT = QStringLiteral("roomSplit");
    static inline const QString ROOM_POP_UP = QStringLiteral("roomPopUp");
    static inline const QString MAIN_HISTORY = QStringLiteral("main_chat");
    static constexpr int MAX_HISTORY = 25;
    static constexpr qint64 SETTINGS_RETRY_MS = 1000;
    static constexpr qint64 SCROLL_DELAY_MS = 50;

    explicit ChatScreen(QQuickItem* parent = nullptr);
    ~ChatScreen() override;

    static void installServices(ChatPanelServices services);
    static void installList(ChatListHooks hooks);
    // The application's panel, or none before the frame made it.
    static ChatScreen* instance();

    static void addMessageToChat(const MessageModelPtr& message, const QString& toRoom,
                                 bool justRenderGen = false, bool noHist = false);
    static void addMessageInMainHist(const MessageModelPtr& record);
    static void addMessageInMyRoomHist(const MessageModelPtr& record);
    static void deletePostId(const QString& postId);
    static void clearRoom(const QString& chatId);
    static void clearChat();
    // Empties the list (entering or leaving a room); the histories stay.
    static void clearAll();
    static void forceScrollBattleChat();
    // The main history shown on the next frame, as opening the main chat does.
    static void showMainHistory();

    static QString livingRoomId();
    static QString userRoomId();
    static QString currentRoomId();
    static const std::optional<History>& mainHistory();
    static const std::optional<History>& myRoomHistory();
    static bool needReRender();
    static void setNeedReRender(bool value);

    // The panel's work goes through the application's instance when there is one, so the
    // routing runs the same way before the frame made it.
    static void renderHistory(const QVariantList& hist, const QString& histType,
                              bool addPushes = false, bool force = false);
    static void showRoom(const std::optional<History>& records, const QString& historyId);

    // "roomSplit" and "roomPopUp".
    bool isRoom() const;
    static bool inRoomState();

    static void reset();

signals:
    void roomChanged();
};

} // namespace lumo
