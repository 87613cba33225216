# The rich text engine, the chat line built on it and the small text link widgets.
set(_text ${CMAKE_CURRENT_LIST_DIR})
list(APPEND chat_sources
    ${_text}/TextFormat.cpp ${_text}/TextFormat.h ${_text}/Scripts.h
    ${_text}/TemplateValues.cpp ${_text}/TemplateValues.h
    ${_text}/SmartText.cpp ${_text}/SmartText.h
    ${_text}/MessageRender.cpp ${_text}/MessageRender.h
    ${_text}/RichMarkup.cpp ${_text}/RichMarkup.h
    ${_text}/Link.cpp ${_text}/Link.h ${_text}/UserLink.cpp ${_text}/UserLink.h
    ${_text}/HTMLText.cpp ${_text}/HTMLText.h
    ${_text}/LogScrollerBased.cpp ${_text}/LogScrollerBased.h)
list(APPEND chat_skins ${_text}/LogScrollerBasedSkin.qml)
