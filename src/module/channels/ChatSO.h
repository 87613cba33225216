#pragma once

#include "module/users/User.h"
#include "platform/rtmp/Peer.h"

#include <functional>
#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace zb::rtmp {
class Connection;
}

namespace lumo {

// A system line of a chat: a text with %name% markers and what each marker stands for.
// A value is a name link {"user": id, "heart": bool, "system": bool}, a card's picture
// {"cardPicture": type}, a card's name as a link {"cardLink": type}, a link that opens a
// user's menu {"link": text, "icon": glyph, "userMenu": id} or a gift's picture
// {"giftPicture": id, "image": QImage}, without "image" when the picture failed.
struct SystemLine {
    QString roomId; // the chat it belongs to; empty for whatever chat is on screen
    QString text;
    QVariantMap values;
    QString senderId;
    QVariantMap record;             // the history record kept for the line, empty for none
    std::function<void()> action{}; // a tap on the whole line; none for no action
    // What a tap on a link value runs, by the value's name (a link {"link": text} of its own).
    QHash<QString, std::function<void()>> linkActions{};
};

// The values of a system line and the history record of a card line, in the shapes above.
namespace lineValue {
QVariantMap nameLink(const QString& id, bool heart = true, bool system = false);
QVariantMap cardPicture(int card);
QVariantMap cardLink(int card);
QVariantMap link(const QString& text);
QVariantMap cardRecord(int card, const QString& from, const QString& to = {});
} // namespace lineValue

// What the chats ask of the room screen, the card catalogue and the strings; the start-up
// installs the answers. Without them the user is in no room, no card has a level and a text
// is its key.
struct ChatServices {
    std::function<QString()> roomId; // RoomScreen::roomId, empty outside a room
    // The catalogue's level of a card (0 for none), nothing when the catalogue lacks the card.
    std::function<std::optional<int>(int card)> cardLevel;
    // A base-bundle text by key (Lumo::getString with its parameters).
    std::function<QString(const QString& key, const QStringList& params)> getString;
};

// What arrived on the chats, for the chat, room and economy screens.
class ChatNotifier : public QObject {
    Q_OBJECT
signals:
    // A drawn chat's history on every sync (ChatScreen::needReRender, then renderHistory);
    // `mainChat` for the user's language group.
    void historyArrived(const QString& chatId, const QVariantList& history, bool mainChat);
    // The own room, joined again with its history drawn: showRoom with myRoomHistory.
    void ownRoomHistoryDue(const QString& ownId);
    void systemMessage(const QString& text); // ChatInput::addSystemMessage
    // ChatInput::addSystemMessageInRoom (a room's line) and addSystemMessage (roomId empty).
    void systemLine(const lumo::SystemLine& line);
    // A line for ChatScreen::addMessageToChat, with its wire record and route.
    void messageArrived(const QVariantMap& line, const QString& route, bool outOfView,
                        bool outOfHistory);
    void ownRoomUnread(); // NavigationDrawer::unreadMessages + 1
    // A like for the signed-in user: the own broadcast's like count (SwipeBroadcastEnd).
    void ownLiked();
    // The heart of the liker's level over the liked user's tile, when it has one.
    void heartDue(const lumo::UserPtr& liker, const QString& likedId);
    // The card's local side effect (Cards::onUseGameCard: tidy clears the room, the wedding sound).
    void gameCardUsed(const QString& toId, const QString& fromId, int card, const QString& roomId);
    // The receiver's tile in the current room plays a paid effect (RoomBroadcast::addEffect).
    void effectDue(const QString& toId, const QString& effect);
    // Points already on the 320 canvas; stroke starts kept as they came.
    void magicDrawArrived(const QString& toId, const QList<double>& points, const QString& fromId,
                          int bonus);
};

// The chats the client takes part in, one remote shared object per chat id on the main
// connection, and the calls the server makes on them.
class ChatSO {
public:
    static constexpr qint64 RETRY_MS = 2000;
    static constexpr int CANVAS_SIZE = 320;
    static constexpr double STROKE_START = 2147483647.0;
    static inline const QString HISTORY = QStringLiteral("history");
    static inline const QString MAIN_CHAT = QStringLiteral("mainChat");
    static inline const QString CONNECT_ERROR = QStringLiteral("room connect error");
    static constexpr int MIRROR_SHIELD = 11;
    static constexpr int CARD_REMOVE = 16;
    static inline const QString CARD_TO_USER = QStringLiteral("user_send_sticker_to_user");

    static void installServices(ChatServices services);
    static const ChatServices& services();
    static ChatNotifier* notifier();
    // The main connection (not owned); the session object sets it.
    static void setConnection(zb::rtmp::Connection* main);

    static void connect(const QString& chatId, bool drawHistory = true);
    static void disconnect(const QString& chatId);
    static void closeAll();
    static bool joined(const QString& chatId);
    static QStringList joinedIds();

    // The shown lines of a "history" slot: records removed by a moderator are left out,
    // and anything that is not a record.
    static QVariantList visibleHistory(const QVariant& slot);
    // A drawing's points on the 320 canvas; empty for a canvas size that is not positive.
    static QList<double> scalePoints(const QList<double>& points, double canvasSize);

    // The client methods, as the server calls them.
    static void message(const zb::rtmp::Args& args);
    static void like(const zb::rtmp::Args& args);
    static void useGameCard(const zb::rtmp::Args& args);
    static void mirrorGameCard(const zb::rtmp::Args& args);
    static void effectAction(const zb::rtmp::Args& args);
    static void onPlayMagicDraw(const zb::rtmp::Args& args);
    // The newcomer channel's call: the "novice_promo" line for that user.
    static void newcomerPromo(const zb::rtmp::Args& args);

    static void reset();
};

// The newcomer channel of the user's language group, sex and age class.
class NewcomerPromoSO {
public:
    static constexpr qint64 RETRY_MS = 2000;
    // langGroup + "_" + ("f" for a man, else "m") + "_" + age class.
    static QString channelName(const QString& langGroup, bool male, int ageCategory);
    static void connect();
    static QString joinedName();
    static void reset();
};

} // namespace lumo
