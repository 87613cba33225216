// What the chat input's send road reaches in the shipped module: the sign-in for a guest.
// The sticker packs, the VIP-only permissions and the panel's own lines join as their owners
// land; until then no line counts as a sticker and a VIP-only user stays closed.
#include "module/app/APIProxy.h"
#include "module/app/Lumo.h"
#include "module/app/ResponseWiring.h"
#include "module/chat/input/ChatInput.h"

namespace lumo {

void wireChatInput()
{
    ChatInputServices s;
    s.showLogInForGuest = [] {
        if (APIProxy* api = Lumo::api())
            return api->showLogInForGuest();
        return !Lumo::logined();
    };
    ChatInput::installServices(std::move(s));
}

} // namespace lumo
