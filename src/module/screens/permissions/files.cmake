list(APPEND screen_sources
    permissions/PermissionsAccess.cpp permissions/PermissionsAccess.h)
