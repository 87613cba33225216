#include "module/app/ResponseWiring.h"
#include "module/session/FMSResponse.h"

namespace lumo {

void wireAccountCalls(FMSResponse&, QObject*) {}

} // namespace lumo
