#include "module/session/AccountCalls.h"

#include "module/session/FMSResponse.h"

namespace lumo {

AccountCalls::AccountCalls(FMSResponse& owner) : m_owner(owner) {}

} // namespace lumo
