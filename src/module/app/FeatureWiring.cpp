#include "module/app/ResponseWiring.h"
#include "module/session/FMSResponse.h"

namespace lumo {

void wireFeatureCalls(FMSResponse&, QObject*) {}

} // namespace lumo
