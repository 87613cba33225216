# The birthday picker of the profile editor.
set(_birthday ${CMAKE_CURRENT_LIST_DIR})
list(APPEND profiles_sources ${_birthday}/PopupBuyPresent.cpp ${_birthday}/PopupBuyPresent.h)
list(APPEND profiles_skins ${_birthday}/PopupBuyPresentSkin.qml
    ${_birthday}/PopupBuyPresentInnerClass0.qml)
