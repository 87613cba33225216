list(APPEND screen_sources
    interim/Placeholders.cpp interim/Placeholders.h)
list(APPEND screen_skins interim/InterimDialogSkin.qml interim/InterimPlaceholder.qml)
