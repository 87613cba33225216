// What a chat line's actions open in the shipped module: the reply through the input's
// addressee, the complaint's evidence and its reasons. The private dialog joins when it lands.
#include "module/app/ResponseWiring.h"
#include "module/app/UniversalActions.h"
#include "module/chat/actions/PopUpMessageActions.h"
#include "module/profiles/moderation/ReportSheets.h"
#include "module/profiles/moderation/UserModeration.h"
#include "module/ui/menu/PopUper.h"

namespace lumo {

void wireMessageActions()
{
    MessageActionsServices s;
    s.changedUser = &UniversalActions::changedUser;
    s.takeChatScreenshot = [](MessageRender* line) { UserModeration::takeChatScreenshot(line); };
    s.showComplaint = [] { PopUper::show(new PopupComplaintText); };
    PopUpMessageActions::installServices(std::move(s));
}

} // namespace lumo
