list(APPEND screen_sources
    nav/NavigationLogic.cpp nav/NavigationLogic.h
    nav/ScreenHistory.cpp nav/ScreenHistory.h)
