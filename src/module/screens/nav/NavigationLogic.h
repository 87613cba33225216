#pragma once

#include <QObject>
#include <QString>

namespace lumo {

// The app's main location (the catalogue, the main chat or a room), the chat announced to the
// server, and the dialogs that the drawer, the bars and the back key open. Class-wide state only;
// notices come from notifier().
class NavigationLogic : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
public:
    static inline const QString POSTERS = QStringLiteral("posters");
    static inline const QString MAIN_CHAT = QStringLiteral("main_chat");
    static inline const QString ROOM = QStringLiteral("room");

    static QString location();
    static QString selectedChat();

    static void openPosersScreen(bool force = false);
    static void openMainChat();
    static void openRoomScreen();
    static void openFindPopup();
    static void openShop();
    static void openMyPresents();
    static void openMySubscription();
    static void openViewers();
    static void openStickers(const QString& packType = {});
    static void openProfile(const QString& uid = {});

    static NavigationLogic* notifier();
    static void reset();

signals:
    void locationChanged();

private:
    NavigationLogic() = default;
};

} // namespace lumo
