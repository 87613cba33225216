#include "module/session/CardCalls.h"

#include "module/session/FMSResponse.h"

namespace lumo {

CardCalls::CardCalls(FMSResponse& owner) : m_owner(owner) {}

} // namespace lumo
