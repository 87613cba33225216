/*
 * Keeps the id of the chat on show and passes requests on as signals of one shared object, made on
 * first use. The id is stored before roomShown goes out, so a slot calling shownChat() reads the
 * new one.
 */
#include "module/screens/interim/ChatScreen.h"

#include "module/core/ModuleState.h"

namespace lumo {

namespace {
QString& shown()
{
    static QString s;
    return s;
}
} // namespace

ChatScreen* ChatScreen::notifier()
{
    static ChatScreen* face = new ChatScreen;
    return face;
}
void ChatScreen::showRoom(const QString& history, const QString& chatId)
{
    (void)history;
    shown() = chatId;
    emit notifier()->roomShown(chatId);
}
void ChatScreen::clearAll()
{
    // The stored chat id stays; only reset() empties it.
    emit notifier()->cleared();
}
void ChatScreen::forceScrollBattleChat()
{
    emit notifier()->scrolledToNewest();
}
QString ChatScreen::shownChat()
{
    return shown();
}
void ChatScreen::reset()
{
    shown().clear();
}

namespace {
const ModuleReset registered{ResetOrder::ChatScreen, &ChatScreen::reset};
} // namespace

} // namespace lumo
