# The actions on one chat line.
set(_actions ${CMAKE_CURRENT_LIST_DIR})
list(APPEND chat_sources ${_actions}/PopUpMessageActions.cpp ${_actions}/PopUpMessageActions.h)
list(APPEND chat_skins ${_actions}/PopUpMessageActionsSkin.qml)
