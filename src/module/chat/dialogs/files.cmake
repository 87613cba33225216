# Private dialogs: the store and its log, the read marks and the list of dialogs.
set(_dialogs ${CMAKE_CURRENT_LIST_DIR})
list(APPEND chat_sources
    ${_dialogs}/PrivLog.cpp ${_dialogs}/PrivLog.h
    ${_dialogs}/SwipeMenuDialog.cpp ${_dialogs}/SwipeMenuDialog.h
    ${_dialogs}/SwipeMenuDialogsList.cpp ${_dialogs}/SwipeMenuDialogsList.h)
list(APPEND chat_skins ${_dialogs}/SwipeMenuDialogsListSkin.qml)
