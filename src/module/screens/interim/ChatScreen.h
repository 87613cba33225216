#pragma once

#include <QObject>
#include <QString>

namespace lumo {

// What the frame asks of the chat screen until the chat is built: which chat it shows.
class ChatScreen : public QObject {
    Q_OBJECT
public:
    static inline const QString MAIN_HISTORY = QStringLiteral("main_chat");

    // Shows the lines of `history` under the chat id.
    static void showRoom(const QString& history, const QString& chatId);
    static void clearAll();
    static void forceScrollBattleChat();
    static QString shownChat();

    static ChatScreen* notifier();
    static void reset();

signals:
    void roomShown(const QString& chatId);
    void cleared();
    void scrolledToNewest();

private:
    ChatScreen() = default;
};

} // namespace lumo
