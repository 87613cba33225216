/*
 * Routes chat messages and room histories to the message list and keeps the histories that let a
 * room be drawn again. A message or history first loads its pictures, then its users, and only
 * then is stored and handed to the list through hooks. Static methods share one State, so they
 * also work with no screen built; the current instance just tells whether a room is on display.
 * Deleted post ids outlive the lines, and are applied again after lines are handed to the list.
 */
#include "ChatScreen.h"

#include "module/channels/MySO.h"
#include "module/core/ModuleState.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/screens/room/RoomScreen.h"
#include "module/ui/pictures/BitmapLoaderManager.h"
#include "module/users/My.h"
#include "module/users/Online.h"
#include "module/users/User.h"
#include "module/users/UserLoader.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/Hooks.h"

#include <memory>

#include <QPointer>
#include <QSet>

namespace lumo {

namespace {

// A history without a value differs from an empty one: append() ignores the first and fills the
// second. The main history gets its value from showRoom() or clearRoom(), so until then new
// messages are not stored.
struct State {
    ChatPanelServices services;
    ChatListHooks list;
    QPointer<ChatScreen> instance;
    std::optional<History> mainHistory;
    std::optional<History> myRoomHistory;
    bool needReRender = false;
    // Posts a moderator deleted: a history shown again keeps them deleted.
    QSet<QString> deleted;
};

// Built on first use, so it is ready whichever static initializer asks for it first.
State& st()
{
    static State s;
    return s;
}

QString ownId()
{
    const UserPtr& me = My::info();
    return me ? me->iid() : QString();
}

// The installed hook's answer wins; the navigation location decides only when the hook gives none.
bool roomLayout()
{
    return runHook(st().services.roomLayout)
        .value_or(NavigationLogic::location() == NavigationLogic::ROOM);
}

bool isStickerText(const QString& text)
{
    return !text.isEmpty() && runHook(st().services.isSticker, text).value_or(false);
}

// Drops the oldest record once the limit is passed. With no history set yet the record is not
// kept, and no history is started for it.
void append(std::optional<History>& history, const MessageModelPtr& record)
{
    if (!history || !record)
        return;
    history->append(record);
    if (history->size() > ChatScreen::MAX_HISTORY)
        history->removeFirst();
}

// Must run after the lines are handed to the list, as the hook deletes by id what is already
// there.
void markDeleted(const History& lines)
{
    const ChatListHooks& list = st().list;
    for (const MessageModelPtr& line : lines)
        if (line && !line->id().isEmpty() && st().deleted.contains(line->id()))
            runHook(list.deletePost, line->id());
}

// Loads every picture, then the users, once; `done` gets the users' answer.
void loadThenUsers(const QStringList& pictures, const QStringList& users,
                   std::function<void(const UserLoader::UsersMap&)> done)
{
    auto loadUsers = [users, done = std::move(done)] { UserLoader::loadUsers(users, done); };
    if (pictures.isEmpty()) {
        loadUsers();
        return;
    }
    // The count is complete before the first load starts, so a callback that comes at once cannot
    // reach zero early. With three pictures it goes 3, 2, 1, 0, and the users load on the third
    // answer, whatever the order.
    auto left = std::make_shared<int>(int(pictures.size()));
    for (const QString& url : pictures) {
        BitmapLoaderManager::load(url, [left, loadUsers](const QImage&, const QString&) {
            if (--*left == 0)
                loadUsers();
        });
    }
}

// Runs after loading, so the room state is the one at that moment, not at arrival. A MAIN_CHAT
// message that lands while a room is on display goes into the main history but not to the list;
// showMainHistory() can bring it back. Private messages and ALL_CHAT reach the list in both
// states. With justRenderGen the message is stored at most, never shown.
void route(const MessageModelPtr& message, const QString& toRoom, bool justRenderGen, bool noHist)
{
    State& s = st();
    const bool all = toRoom == MessageModel::ALL_CHAT;
    const bool main = toRoom == MessageModel::MAIN_CHAT;
    if (!noHist) {
        if (all || main || message->isPrivate())
            append(s.mainHistory, message);
        if (!toRoom.isEmpty() && toRoom == ownId())
            append(s.myRoomHistory, message);
    }
    if (justRenderGen)
        return;
    const bool room = ChatScreen::inRoomState();
    if (all || message->isPrivate() || (main && !room) || (!main && room)) {
        runHook(s.list.addMsg, message);
        // The post may have been deleted while its pictures and users were loading.
        markDeleted({message});
    }
    if (message->isPrivate())
        runHook(s.services.addPrivate, message, message->fromId());
}

} // namespace

ChatScreen::ChatScreen(QQuickItem* parent) : QQuickItem(parent)
{
    // Set before the connection, so the starting state does not emit roomChanged.
    setState(CHAT_ONLY);
    connect(this, &QQuickItem::stateChanged, this, &ChatScreen::roomChanged);
    st().instance = this;
}

ChatScreen::~ChatScreen()
{
    // A newer screen may have taken the place already; it must not be cleared by the older one
    // going away.
    if (st().instance == this)
        st().instance = nullptr;
}

void ChatScreen::installServices(ChatPanelServices services)
{
    st().services = std::move(services);
}

void ChatScreen::installList(ChatListHooks hooks)
{
    st().list = std::move(hooks);
}

ChatScreen* ChatScreen::instance()
{
    return st().instance;
}

bool ChatScreen::isRoom() const
{
    return state() == ROOM_SPLIT || state() == ROOM_POP_UP;
}

bool ChatScreen::inRoomState()
{
    return st().instance && st().instance->isRoom();
}

void ChatScreen::addMessageToChat(const MessageModelPtr& message, const QString& toRoom,
                                  bool justRenderGen, bool noHist)
{
    if (!message)
        return;
    const QString from = message->fromId();
    QStringList users;
    if (!from.isEmpty()) {
        users << from;
        Online::add(from);
    }
    if (!message->toId().isEmpty())
        users << message->toId();
    const QString text = message->text();
    const QStringList pictures =
        isStickerText(text) ? QStringList{BitmapLoaderManager::getSickerURL(text)} : QStringList{};
    loadThenUsers(pictures, users,
                  [message, from, toRoom, justRenderGen, noHist](const UserLoader::UsersMap& got) {
                      // The sender may be missing from the answer, which gives a null pointer
                      // here.
                      if (const UserPtr sender = got.value(from))
                          sender->setOnline(true);
                      route(message, toRoom, justRenderGen, noHist);
                  });
    // Does not wait for the loads above, and compares the recipient with the own id; an empty own
    // id matches nobody.
    const QString own = ownId();
    if (!own.isEmpty() && message->toId() == own)
        runHook(st().services.playEff, message->isPrivate());
}

void ChatScreen::addMessageInMainHist(const MessageModelPtr& record)
{
    append(st().mainHistory, record);
}

void ChatScreen::addMessageInMyRoomHist(const MessageModelPtr& record)
{
    append(st().myRoomHistory, record);
}

void ChatScreen::deletePostId(const QString& postId)
{
    if (postId.isEmpty())
        return;
    // Remembered even without a screen, so a history shown later still gets the deletion.
    st().deleted.insert(postId);
    if (st().instance)
        runHook(st().list.deletePost, postId);
}

// The list is cleared only if chatId is the room on display, while the stored history is cleared
// either way. It becomes empty rather than unset, so later messages are still appended.
void ChatScreen::clearRoom(const QString& chatId)
{
    State& s = st();
    const bool room = inRoomState();
    if ((room && chatId == userRoomId()) || (!room && chatId == livingRoomId()))
        runHook(s.list.clearWithoutPrivate);
    if (!chatId.isEmpty() && chatId == ownId())
        s.myRoomHistory = History{};
    else if (chatId == livingRoomId())
        s.mainHistory = History{};
}

// Private lines leave the main history. The own room's history becomes unset, so append() skips it
// until showRoom() or clearRoom() sets it again.
void ChatScreen::clearChat()
{
    State& s = st();
    if (s.mainHistory) {
        History kept;
        for (const MessageModelPtr& line : *s.mainHistory)
            if (line && !line->isPrivate())
                kept.append(line);
        s.mainHistory = kept;
    }
    s.myRoomHistory.reset();
}

void ChatScreen::clearAll()
{
    runHook(st().list.clearAll);
}

void ChatScreen::forceScrollBattleChat()
{
    if (st().instance && runHook(st().list.popup).value_or(false))
        runHook(st().list.goDown, true, true);
}

void ChatScreen::showMainHistory()
{
    // The history is read when the call runs, so messages added in the meantime are included.
    FunctionUtils::callLater(FunctionUtils::Key::named(QStringLiteral("ChatScreen.showRoom")),
                             [] { showRoom(st().mainHistory, MAIN_HISTORY); });
}

QString ChatScreen::livingRoomId()
{
    return My::langGroup();
}

QString ChatScreen::userRoomId()
{
    return RoomScreen::roomId();
}

QString ChatScreen::currentRoomId()
{
    return inRoomState() ? userRoomId() : livingRoomId();
}

const std::optional<History>& ChatScreen::mainHistory()
{
    return st().mainHistory;
}

const std::optional<History>& ChatScreen::myRoomHistory()
{
    return st().myRoomHistory;
}

bool ChatScreen::needReRender()
{
    return st().needReRender;
}

void ChatScreen::setNeedReRender(bool value)
{
    st().needReRender = value;
}

void ChatScreen::renderHistory(const QVariantList& hist, const QString& histType, bool addPushes,
                               bool force)
{
    if (!MySO::settingsLoaded()) {
        // One waiting history: a later one replaces it.
        FunctionUtils::callLater(
            FunctionUtils::Key::named(QStringLiteral("ChatScreen.renderHistory")),
            [hist, histType, addPushes, force] { renderHistory(hist, histType, addPushes, force); },
            SETTINGS_RETRY_MS);
        return;
    }
    // Set only once the settings are loaded, and before the loads, so showRoom() finds it when
    // they finish.
    if (force)
        st().needReRender = true;
    QStringList users;
    QStringList pictures;
    // Skips empty values and repeats, so each picture and user is asked for once.
    auto note = [](QStringList& list, const QString& v) {
        if (!v.isEmpty() && !list.contains(v))
            list << v;
    };
    for (const QVariant& entry : hist) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap record = entry.toMap();
        note(users, MessageModel::toText(record.value(QStringLiteral("from"))));
        note(users, MessageModel::toText(record.value(QStringLiteral("to"))));
        const int card = MessageModel::toInt32(record.value(QStringLiteral("card")));
        const QString text = MessageModel::toText(record.value(QStringLiteral("text")));
        // A card takes precedence: its text is then not tried as a sticker.
        if (card != 0)
            note(pictures, BitmapLoaderManager::getCardURL(card));
        else if (isStickerText(text))
            note(pictures, BitmapLoaderManager::getSickerURL(text));
    }
    loadThenUsers(pictures, users, [hist, histType, addPushes](const UserLoader::UsersMap&) {
        History lines;
        for (const QVariant& entry : hist) {
            if (entry.typeId() != QMetaType::QVariantMap)
                continue;
            const QVariantMap record = entry.toMap();
            if (MessageModel::truth(record.value(QStringLiteral("dellByAdm"))))
                continue;
            lines.append(MessageModel::fromAMF(record));
        }
        showRoom(lines, histType);
        if (!addPushes)
            return;
        const QStringList pushes = runHook(st().services.takePushNotices).value_or(QStringList{});
        // Added last to first: notices a, b, c go in as c, b, a.
        for (auto it = pushes.crbegin(); it != pushes.crend(); ++it)
            runHook(st().services.addSystemMessage, *it);
    });
}

// Stores the history, then shows it if it belongs to the current layout. The main history is drawn
// only when needReRender is set, and drawing it uses the flag up; drawing a room sets it again. So
// main, room, main draws three times, while a second main in a row leaves the list as it is.
// Records without a value unset the stored history and show as an empty list.
void ChatScreen::showRoom(const std::optional<History>& records, const QString& historyId)
{
    State& s = st();
    if (historyId == MAIN_HISTORY)
        s.mainHistory = records;
    else if (!historyId.isEmpty() && historyId == ownId())
        s.myRoomHistory = records;
    // A copy, as showMainHistory() passes the stored history itself by reference.
    const History shown = records.value_or(History{});
    const bool room = roomLayout();
    if (historyId == MAIN_HISTORY && !room && s.needReRender) {
        s.needReRender = false;
        runHook(s.list.showRoom, shown);
        markDeleted(shown);
    } else if (room && NavigationLogic::selectedChat() == historyId) {
        s.needReRender = true;
        runHook(s.list.showRoom, shown);
        markDeleted(shown);
    }
    FunctionUtils::callLater(
        FunctionUtils::Key::named(QStringLiteral("ChatScreen.goDown")),
        [] { runHook(st().list.goDown, true, true); }, SCROLL_DELAY_MS);
}

// The screen item lives on through a reset, so its pointer is carried over. Everything else
// returns to its defaults, the installed hooks included.
void ChatScreen::reset()
{
    State& s = st();
    QPointer<ChatScreen> keep = s.instance;
    s = State{};
    s.instance = keep;
}

namespace {
const ModuleReset registered{ResetOrder::ChatScreen, &ChatScreen::reset};
} // namespace

} // namespace lumo
