# The chat list, its layout, scroll bar and line renderers.
set(_list ${CMAKE_CURRENT_LIST_DIR})
list(APPEND chat_sources
    ${_list}/ChatVerticalLayout.cpp ${_list}/ChatVerticalLayout.h
    ${_list}/ChatRenderer.cpp ${_list}/ChatRenderer.h
    ${_list}/ChatScrollerBased.cpp ${_list}/ChatScrollerBased.h)
list(APPEND chat_skins ${_list}/ChatScrollerBasedSkin.qml ${_list}/ChatVSB.qml)
