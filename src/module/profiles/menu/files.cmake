# The user menu sheet.
set(_menu ${CMAKE_CURRENT_LIST_DIR})
list(APPEND profiles_sources ${_menu}/SwipeMenuUser.cpp ${_menu}/SwipeMenuUser.h)
list(APPEND profiles_skins ${_menu}/SwipeMenuUserSkin.qml)
