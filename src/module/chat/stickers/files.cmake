# The sticker picker: its tabs, pack pages and tiles, the sticker test and the user's counts.
set(_stickers ${CMAKE_CURRENT_LIST_DIR})
list(APPEND chat_sources ${_stickers}/PopUpStickers.cpp ${_stickers}/PopUpStickers.h)
list(APPEND chat_skins ${_stickers}/PageStickersSkin.qml ${_stickers}/StickerItemSkin.qml)
