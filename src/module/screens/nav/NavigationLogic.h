#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QString>

namespace lumo {

class IPopUp;
// What the screens ask of the chat panel, which lives above them; the start-up installs it.
struct ChatPanelLink {
    std::function<void()> showMainHistory{}; // on the next frame
    std::function<void()> clearList{};
    std::function<QString()> currentRoomId{}; // the chat on screen
};
class User;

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

    // The catalogue; from a room it leaves the room first (which comes back here). `force`
    // sets the location and its history entry again.
    static void openPosersScreen(bool force = false);
    // The main chat; its lines show on the next frame. Nothing goes to the server.
    static void openMainChat();
    // The room of RoomScreen::roomId (set by the room controller); nothing without one.
    static void openRoomScreen();
    // The dialogs and sheets, through the overlay stack: those that need sign-in (the follow
    // list, the own gifts) bring the sign-in sheet instead for a user without a session.
    static void openFindPopup();
    static void openShop();
    static void openMyPresents();
    // The all-gifts sheet is built above the screens: the start-up installs its maker.
    using PresentsMaker = std::function<IPopUp*(const std::shared_ptr<User>& owner)>;
    static void setPresentsMaker(PresentsMaker maker);
    static void openMySubscription();
    // The follow list of the users in the current room, also without a session.
    static void openViewers();
    // The sticker picker on the page `packType` (its last page when empty), for `toUid` when
    // given (a card played on that user); the chat's picker comes through the maker the
    // start-up installs, without one nothing opens.
    static void openStickers(const QString& packType = {}, const QString& toUid = {});
    using StickersMaker = std::function<IPopUp*(const QString& packType)>;
    static void setStickersMaker(StickersMaker maker);
    // A short profile; the own one needs a registered user (a guest gets the sign-in sheet),
    // and guests have none.
    static void openProfile(const QString& uid = {});

    static void installChatPanel(ChatPanelLink link);
    static const ChatPanelLink& chatPanel();

    static NavigationLogic* notifier();
    static void reset();

signals:
    void locationChanged();

private:
    NavigationLogic() = default;
};

} // namespace lumo
