list(APPEND screen_sources
    bar/ActionBar.cpp bar/ActionBar.h)
