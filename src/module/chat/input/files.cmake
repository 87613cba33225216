# The chat's input bar, its send button and the road of a line to the server.
set(_input ${CMAKE_CURRENT_LIST_DIR})
list(APPEND chat_sources ${_input}/ChatInput.cpp ${_input}/ChatInput.h)
list(APPEND chat_skins ${_input}/ChatInputSkin.qml ${_input}/SayButtonSkin.qml)
