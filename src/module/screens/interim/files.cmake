list(APPEND screen_sources
    interim/Placeholders.cpp interim/Placeholders.h
    interim/SwipeMenuDialogsList.cpp interim/SwipeMenuDialogsList.h)
list(APPEND screen_skins interim/InterimDialogSkin.qml interim/InterimPlaceholder.qml)
list(APPEND screen_sources interim/SwipeChangeAvatar.h)
