# The chat line record and its wire form.
list(APPEND chat_sources
    ${CMAKE_CURRENT_LIST_DIR}/MessageModel.cpp ${CMAKE_CURRENT_LIST_DIR}/MessageModel.h)
