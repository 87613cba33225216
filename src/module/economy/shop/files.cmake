list(APPEND economy_sources
    shop/BuyCoins.cpp shop/BuyCoins.h
    shop/CoinsPack.cpp shop/CoinsPack.h
    shop/PopupBuyVIP.cpp shop/PopupBuyVIP.h
    shop/PopupShortStore.cpp shop/PopupShortStore.h
    shop/PriceButtons.cpp shop/PriceButtons.h)
list(APPEND economy_skins
    shop/CoinButtonLook.qml shop/CoinsPackSkin.qml shop/PopupBuyVIPSkin.qml
    shop/PopupShortStoreSkin.qml shop/PriceButtonLook.qml)
