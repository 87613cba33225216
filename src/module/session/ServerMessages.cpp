#include "module/session/ServerMessages.h"

#include "module/session/FMSResponse.h"

namespace lumo {

ServerMessages::ServerMessages(FMSResponse& owner) : m_owner(owner) {}

} // namespace lumo
