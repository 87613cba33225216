list(APPEND screen_sources
    bar/ActionBar.cpp bar/ActionBar.h
    bar/IOSTab.cpp bar/IOSTab.h)
list(APPEND screen_skins bar/ActionBarSkin.qml bar/IOSTabSkin.qml)
