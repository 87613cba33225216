// What the chat input's send road reaches in the shipped module: the sign-in for a guest, the
// sticker packs, the VIP-only permissions of the dialog store, the panel for the own lines and
// the picker; the picker's chosen sticker comes back to the input.
#include "module/app/APIProxy.h"
#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/chat/dialogs/SwipeMenuDialog.h"
#include "module/chat/input/ChatInput.h"
#include "module/chat/panel/ChatScreen.h"
#include "module/chat/stickers/PopUpStickers.h"
#include "module/screens/nav/NavigationLogic.h"

namespace lumo {

void wireChatInput()
{
    ChatInputServices s;
    s.showLogInForGuest = [] {
        if (APIProxy* api = Lumo::api())
            return api->showLogInForGuest();
        return !Lumo::logined();
    };
    s.isSticker = &PopUpStickers::isOwnSticker;
    s.fanTalkingVIP = [](const QString& uid) {
        return SwipeMenuDialog::fanTalking(uid).value_or(false);
    };
    s.checkIfFan = &SwipeMenuDialog::checkIfFan;
    s.addMessageToChat = [](const MessageModelPtr& line, const QString& chatId) {
        ChatScreen::addMessageToChat(line, chatId);
    };
    s.openStickers = [](const QString& toUid) { NavigationLogic::openStickers({}, toUid); };
    ChatInput::installServices(std::move(s));
    StickerServices stickers = PopUpStickers::services();
    stickers.sendToChat = [](const QString& code) {
        if (ChatInput* input = ChatInput::current())
            input->addSmile(code);
    };
    PopUpStickers::installServices(std::move(stickers));
}

} // namespace lumo
