# The chat panel: the router of every line and the two short histories.
set(_panel ${CMAKE_CURRENT_LIST_DIR})
list(APPEND chat_sources ${_panel}/ChatScreen.cpp ${_panel}/ChatScreen.h)
