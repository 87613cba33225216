/*
 * Builds a UserLinkModel out of line, since SmartText.h itself includes the header declaring it.
 */
#include "module/chat/text/TemplateValues.h"

#include "module/chat/text/SmartText.h"

namespace lumo {

UserLinkModel::UserLinkModel(UserPtr user, bool heart, std::optional<TextFormat> format)
    : user(std::move(user)), format(format ? *format : SmartText::senderFormat()), heart(heart)
{
}

} // namespace lumo
