#include "module/app/ResponseWiring.h"
#include "module/session/FMSResponse.h"

namespace lumo {

void wireInformer(FMSResponse&, QObject*) {}

} // namespace lumo
