list(APPEND screen_sources
    cards/BuffLed.cpp cards/BuffLed.h
    cards/BuffsGroup.cpp cards/BuffsGroup.h
    cards/CardDescriptionText.cpp cards/CardDescriptionText.h
    cards/CardDetails.cpp cards/CardDetails.h
    cards/CardDialog.cpp cards/CardDialog.h
    cards/CardExplainers.cpp cards/CardExplainers.h
    cards/CardLedsLayout.cpp cards/CardLedsLayout.h
    cards/CardScreens.cpp cards/CardScreens.h
    cards/PageCards.cpp cards/PageCards.h
    cards/PopUpCardInfo.cpp cards/PopUpCardInfo.h
    cards/PopUpCardsShop.cpp cards/PopUpCardsShop.h
    cards/PopUpLowLvl.cpp cards/PopUpLowLvl.h)
list(APPEND screen_skins
    cards/BuffLedSkin.qml cards/CardExplainerSkin.qml cards/CardInShopItemSkin.qml
    cards/CardItemSkin.qml cards/PageCardsSkin.qml cards/PopUpCardInfoSkin.qml
    cards/PopUpCardsShopSkin.qml cards/PopUpLowLvlSkin.qml)
