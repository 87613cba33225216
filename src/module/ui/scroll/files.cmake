list(APPEND ui_sources
    scroll/EasedScroll.cpp scroll/EasedScroll.h
    scroll/CustomVScrollBar.cpp scroll/CustomVScrollBar.h
    scroll/ScrollSkin.cpp scroll/ScrollSkin.h
)
list(APPEND ui_qml skins/CustomVScrollBarSkin.qml)
