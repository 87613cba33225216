# Tips in the chat: the rules and promo offers with their back-off, the rules text and its links.
set(_tips ${CMAKE_CURRENT_LIST_DIR})
list(APPEND chat_sources ${_tips}/Tipser.cpp ${_tips}/Tipser.h)
