/*
 * Hands openApplicationSetting to PermissionsAccess, so permission code can open the application's
 * settings.
 */
#include "module/app/ResponseWiring.h"
#include "module/app/UniversalActions.h"
#include "module/screens/permissions/PermissionsAccess.h"

namespace lumo {

void wirePermissions()
{
    PermissionsAccess::installServices({&UniversalActions::openApplicationSetting});
}

} // namespace lumo
