list(APPEND screen_sources
    interim/ChatScreen.cpp interim/ChatScreen.h
    interim/Placeholders.cpp interim/Placeholders.h)
list(APPEND screen_skins interim/InterimDialogSkin.qml interim/InterimPlaceholder.qml)
