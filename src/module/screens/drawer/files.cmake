list(APPEND screen_sources
    drawer/DrawerHeadBlock.cpp drawer/DrawerHeadBlock.h
    drawer/NavBarItem.cpp drawer/NavBarItem.h
    drawer/NavigationDrawer.cpp drawer/NavigationDrawer.h)
list(APPEND screen_skins
    drawer/DrawerHeadBlockSkin.qml
    drawer/NavBarItemSkin.qml
    drawer/NavigationDrawerSkin.qml)
