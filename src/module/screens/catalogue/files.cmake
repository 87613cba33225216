list(APPEND screen_sources
    catalogue/PostersScreen.cpp catalogue/PostersScreen.h
    catalogue/PostersLayout.cpp catalogue/PostersLayout.h
    catalogue/SwipeMenuFilters.cpp catalogue/SwipeMenuFilters.h
    catalogue/FilterButton.cpp catalogue/FilterButton.h)
list(APPEND screen_skins catalogue/FilterButtonSkin.qml catalogue/SwipeMenuFiltersContent.qml)
