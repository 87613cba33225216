list(APPEND screen_sources catalogue/PostersScreen.cpp catalogue/PostersScreen.h)
