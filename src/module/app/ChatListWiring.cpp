#include "module/app/ResponseWiring.h"
#include "module/app/UniversalActions.h"
#include "module/chat/actions/PopUpMessageActions.h"
#include "module/chat/list/ChatRenderer.h"

namespace lumo {

// A tap on a public chat line makes the other party the addressee of the next line; a long
// press opens the line's actions. The private dialog adds its own hooks where it is built.
void wireChatList()
{
    ChatRenderer::Hooks hooks = ChatRenderer::hooks();
    hooks.replyTo = [](const UserPtr& user) { UniversalActions::changedUser(user, false); };
    hooks.openActions = [](MessageRender* line) {
        if (line)
            PopUpMessageActions::open(line);
    };
    ChatRenderer::setHooks(std::move(hooks));
}

} // namespace lumo
