/*
 * Routes chat lines, histories and system lines from the chats, the server's messages and the
 * session into ChatScreen, and links ChatScreen to the list widget that draws them. Single lines
 * become MessageModel objects on arrival; ChatScreen takes them with their route, and the list
 * callbacks turn what it shows into MessageRender objects. System lines take a shorter path: they
 * are checked against the current room where they carry one and go straight to the list. wireChat
 * installs ChatScreen's services and list callbacks before it connects the signals that depend on
 * them, and wireChatBridge adds the sign-out steps.
 */
#include "module/app/APIProxy.h"
#include "module/app/ApiMobile.h"
#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/channels/ChatSO.h"
#include "module/chat/input/ChatInput.h"
#include "module/chat/line/MessageModel.h"
#include "module/chat/list/ChatScrollerBased.h"
#include "module/chat/panel/ChatScreen.h"
#include "module/chat/text/MessageRender.h"
#include "module/chat/text/TemplateValues.h"
#include "module/game/Cards.h"
#include "module/screens/nav/NavigationLogic.h"
#include "module/session/FMSResponse.h"
#include "module/session/ServerMessages.h"
#include "module/users/PoolUsers.h"
#include "module/utils/FunctionUtils.h"
#include "module/utils/Hooks.h"

#include <QLoggingCategory>

namespace lumo {

Q_DECLARE_LOGGING_CATEGORY(lcState)

namespace {

template <typename Sender, typename Signal, typename Receiver>
void wire(const Sender* sender, Signal signal, const QObject* owner, Receiver receiver)
{
    QObject::connect(sender, signal, owner, guarded(std::move(receiver)));
}

// Keeps the order of the notifications but drops those without a text. An entry that is not a map
// gives an empty map and so an empty text, and is dropped as well.
QStringList takePushTexts()
{
    QStringList texts;
    for (const QVariant& push : ApiMobile::takeNotificationsMessages()) {
        const QString text = push.toMap().value(QStringLiteral("text")).toString();
        if (!text.isEmpty())
            texts << text;
    }
    return texts;
}

} // namespace

// The chat panel routes what the chats and the server's messages deliver; the screens below it
// reach it through the navigation's link.
namespace {

// A system line's values as the server and the session name them, in the rich-text engine's
// types: a user's name link, a card, a link that runs its own action, else the text.
QVariantMap engineValues(const SystemLine& line)
{
    // Example: the values {"name": {"user": "u1"}, "n": 5} become a user link under "name" and the
    // text "5" under "n". The keys stay the same because the line's text refers to them.
    QVariantMap out;
    for (auto it = line.values.cbegin(); it != line.values.cend(); ++it) {
        // A plain value converts to an empty map, fails the three tests below and ends up as text.
        // The order of the tests matters when a map has several of these keys: the user comes
        // before the card, and the card before the link.
        const QVariantMap v = it.value().toMap();
        if (v.contains(QStringLiteral("user"))) {
            const UserPtr user =
                PoolUsers::getUserOrEmptyModel(v.value(QStringLiteral("user")).toString());
            // The heart is on unless the value turns it off explicitly.
            out.insert(it.key(), QVariant::fromValue(UserLinkModel(
                                     user, v.value(QStringLiteral("heart"), true).toBool())));
        } else if (v.contains(QStringLiteral("cardPicture")) ||
                   v.contains(QStringLiteral("cardLink"))) {
            // With both keys present, `cardLink` gives the id.
            const int id =
                v.value(v.contains(QStringLiteral("cardLink")) ? QStringLiteral("cardLink")
                                                               : QStringLiteral("cardPicture"))
                    .toInt();
            // A card that the catalogue does not know leaves its key out of the result altogether.
            if (const CardModel* card = Cards::find(id))
                out.insert(it.key(), QVariant::fromValue(*card));
        } else if (v.contains(QStringLiteral("link"))) {
            // The value holds the link's text; its action is kept apart in the line and found
            // under the same key.
            out.insert(it.key(),
                       QVariant::fromValue(LinkModel(v.value(QStringLiteral("link")).toString(),
                                                     line.linkActions.value(it.key()))));
        } else {
            out.insert(it.key(), it.value().toString());
        }
    }
    return out;
}

} // namespace

void wireChat(FMSResponse& response, QObject* owner)
{
    ChatScreen::installServices({
        .roomLayout =
            [] {
                // Without an application object the answer is false. Otherwise the current layout
                // state has to belong to the "room" group.
                const Lumo* app = Lumo::app();
                return app &&
                       Lumo::stateGroups(app->layoutState()).contains(QStringLiteral("room"));
            },
        .playEff =
            [](bool privateLine) {
                // Logged before the application is looked up, so the alert appears in the log even
                // if nothing can play it.
                qCInfo(lcState, "chat alert: %s", privateLine ? "private" : "addressed");
                if (Lumo* app = Lumo::app())
                    app->playEff(privateLine);
            },
        // The sticker packs and the dialog store are wired by their own screens.
        .isSticker = {},
        .addPrivate = {},
        .takePushNotices = &takePushTexts,
        .addSystemMessage = [](const QString& text) { ChatInput::addSystemMessage(text); },
    });
    // The panel's list is the frame's: found under the panel each time, since the frame may be
    // made again. What it shows also goes to the state log.
    const auto list = []() -> ChatScrollerBased* {
        // Null when there is no panel, or when it has no ChatScrollerBased named "chatList" below
        // it. Each callback that uses this has to test for null, and renaming the widget would
        // silently cut the chat off from its list.
        ChatScreen* panel = ChatScreen::instance();
        return panel ? panel->findChild<ChatScrollerBased*>(QStringLiteral("chatList")) : nullptr;
    };
    ChatScreen::installList({
        .addMsg =
            [list](const MessageModelPtr& m) {
                // Written before the list is looked up, so the log names the line even when there
                // is no list to draw it.
                qCInfo(lcState, "chat shows %s from %s: %s", qPrintable(m->id()),
                       qPrintable(m->fromId()), qPrintable(m->text()));
                if (ChatScrollerBased* l = list())
                    l->addMsg(MessageRender::generate(m));
            },
        .showRoom =
            [list](const History& lines) {
                qCInfo(lcState, "chat shows a history of %lld lines", qlonglong(lines.size()));
                if (ChatScrollerBased* l = list())
                    l->showRoom(lines);
            },
        .clearWithoutPrivate =
            [list] {
                if (ChatScrollerBased* l = list())
                    l->clearWithoutPrivate();
            },
        .clearAll =
            [list] {
                if (ChatScrollerBased* l = list())
                    l->clearAll();
            },
        .deletePost =
            [list](const QString& id) {
                qCInfo(lcState, "chat post %s deleted", qPrintable(id));
                if (ChatScrollerBased* l = list())
                    l->deletePost(id);
            },
        .goDown =
            [list](bool force, bool jump) {
                if (ChatScrollerBased* l = list())
                    l->goDown(force, jump);
            },
        .popup =
            [list] {
                // A missing list counts as not being in the popup state.
                const ChatScrollerBased* l = list();
                return l && l->currentState() == ChatScrollerBased::POPUP;
            },
    });
    // The system lines of the session, the chats and the input show in the chat on screen.
    const auto showSystem = [list](const QString& text, const QVariantMap& values) {
        // System lines are not kept for later: one that arrives while there is no list is lost,
        // and an empty text adds no blank line.
        ChatScrollerBased* l = list();
        if (!l || text.isEmpty())
            return;
        auto line = MessageRender::getSystem();
        line->addSmartText(text, values, std::nullopt, true);
        // Ownership of the line moves on here, so it has to be filled first and not touched
        // afterwards.
        l->addMsg(std::move(line));
    };
    const auto showSystemLine = [showSystem](const SystemLine& line) {
        // A line without a room shows in whichever chat is open. One for room "r1" shows only
        // while "r1" is the current room, and is otherwise dropped.
        if (line.roomId.isEmpty() || line.roomId == ChatScreen::currentRoomId())
            showSystem(line.text, engineValues(line));
    };
    // The input's messages carry text and values but no room, so they go to showSystem directly,
    // without the room check.
    wire(ChatInput::notifier(), &ChatInputState::systemMessageAdded, owner, showSystem);
    wire(ChatSO::notifier(), &ChatNotifier::systemLine, owner, showSystemLine);
    wire(&response, &FMSResponse::systemLine, owner, showSystemLine);
    // This signal brings a key, not a text; it is looked up first and shown without values.
    wire(ChatSO::notifier(), &ChatNotifier::systemMessage, owner,
         [showSystem](const QString& key) { showSystem(Lumo::getString(key), {}); });
    NavigationLogic::installChatPanel({
        .showMainHistory = &ChatScreen::showMainHistory,
        .clearList = &ChatScreen::clearAll,
        .currentRoomId = &ChatScreen::currentRoomId,
    });

    const ChatNotifier* chats = ChatSO::notifier();
    wire(chats, &ChatNotifier::messageArrived, owner,
         [](const QVariantMap& line, const QString& route, bool outOfView, bool outOfHistory) {
             ChatScreen::addMessageToChat(MessageModel::fromAMF(line), route, outOfView,
                                          outOfHistory);
         });
    wire(chats, &ChatNotifier::historyArrived, owner,
         [](const QString& chatId, const QVariantList& history, bool mainChat) {
             // Raised before either branch renders, so the history that has just arrived is drawn
             // with the flag set.
             ChatScreen::setNeedReRender(true);
             // The main chat is stored under MAIN_HISTORY instead of the id it came with; other
             // histories keep their own id.
             if (mainChat)
                 ChatScreen::renderHistory(history, ChatScreen::MAIN_HISTORY, true, true);
             else
                 ChatScreen::renderHistory(history, chatId);
         });
    // The signal brings only the id; the lines come from the history that ChatScreen already holds
    // for the own room.
    wire(chats, &ChatNotifier::ownRoomHistoryDue, owner,
         [](const QString& ownId) { ChatScreen::showRoom(ChatScreen::myRoomHistory(), ownId); });
    wire(Cards::notifier(), &CardsNotifier::roomTidied, owner, &ChatScreen::clearRoom);

    const ServerMessages* messages = &response.messages();
    // These lines come without the view and history flags that the chats send, so addMessageToChat
    // uses its defaults for them.
    wire(messages, &ServerMessages::chatLineArrived, owner,
         [](const QVariantMap& record, const QString& route) {
             ChatScreen::addMessageToChat(MessageModel::fromAMF(record), route);
         });
    wire(messages, &ServerMessages::postDeleted, owner, &ChatScreen::deletePostId);
    // Unlike historyArrived, this does not raise the re-render flag and passes false as the first
    // of the two switches, so a flag raised earlier, such as at sign-out, is what it finds.
    wire(messages, &ServerMessages::mainHistoryDue, owner, [](const QVariantList& lines) {
        ChatScreen::renderHistory(lines, ChatScreen::MAIN_HISTORY, false, true);
    });
}

// Sign-out: the next main history is drawn again, without the private lines.
void wireChatBridge(APIProxy* bridge, QObject* owner)
{
    // Only marks the next rendering; the lines on screen are left to the chatCleared connection
    // below.
    wire(bridge, &APIProxy::chatNeedsReRender, owner, [] { ChatScreen::setNeedReRender(true); });
    wire(bridge, &APIProxy::chatCleared, owner, &ChatScreen::clearChat);
}

} // namespace lumo
