#include "module/app/ResponseWiring.h"
#include "module/app/UniversalActions.h"
#include "module/chat/list/ChatRenderer.h"

namespace lumo {

// A tap on a public chat line makes the other party the addressee of the next line. The line
// actions and the private dialog add their own hooks where they are built.
void wireChatList()
{
    ChatRenderer::Hooks hooks = ChatRenderer::hooks();
    hooks.replyTo = [](const UserPtr& user) { UniversalActions::changedUser(user, false); };
    ChatRenderer::setHooks(std::move(hooks));
}

} // namespace lumo
