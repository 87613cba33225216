list(APPEND ui_sources badges/Badges.cpp badges/Badges.h)
list(APPEND ui_qml skins/CircleForIconSkin.qml skins/CheckedElementSkin.qml)
