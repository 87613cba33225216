#include "module/app/ResponseWiring.h"
#include "module/session/FMSResponse.h"

namespace lumo {

void wireCardCalls(FMSResponse&, QObject*) {}

} // namespace lumo
