#include "module/session/FeatureCalls.h"

#include "module/session/FMSResponse.h"

namespace lumo {

FeatureCalls::FeatureCalls(FMSResponse& owner) : m_owner(owner) {}

} // namespace lumo
