#include "module/app/ResponseWiring.h"
#include "module/session/FMSResponse.h"

namespace lumo {

void wireServerMessages(FMSResponse&, QObject*) {}

} // namespace lumo
