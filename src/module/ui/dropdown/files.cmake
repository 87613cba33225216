list(APPEND ui_sources dropdown/DropDownMenu.cpp dropdown/DropDownMenu.h)
list(APPEND ui_qml skins/TouchContextItemSkin.qml)
