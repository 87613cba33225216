list(APPEND economy_sources
    gifts/GiftSets.cpp gifts/GiftSets.h
    gifts/SetTop.cpp gifts/SetTop.h
    gifts/SwipeAllGifts.cpp gifts/SwipeAllGifts.h
    gifts/SwipeDismantleGift.cpp gifts/SwipeDismantleGift.h
    gifts/SwipeGiftDetails.cpp gifts/SwipeGiftDetails.h
    gifts/SwipeGiftPurchase.cpp gifts/SwipeGiftPurchase.h
    gifts/SwipeGiftShop.cpp gifts/SwipeGiftShop.h
    gifts/SwipeMenuGiftSet.cpp gifts/SwipeMenuGiftSet.h
    gifts/UserMenuPresentsBlock.cpp gifts/UserMenuPresentsBlock.h)
list(APPEND economy_skins
    gifts/skins/BuyGiftButtonSkin.qml gifts/skins/SwipeAllGiftsSkin.qml gifts/skins/SwipeDismantleGiftSkin.qml gifts/skins/RenderPresentViewSkin.qml
    gifts/skins/UserMenuPresentsBlockSkin.qml gifts/skins/SetPreviewSkin.qml gifts/skins/SetPricesSkin.qml
    gifts/skins/SetTopSkin.qml gifts/skins/TopResultSkin.qml
    gifts/skins/SwipeGiftDetailsSkin.qml gifts/skins/SwipeGiftPurchaseSkin.qml gifts/skins/SwipeGiftShopSkin.qml gifts/skins/SwipeMenuGiftSetSkin.qml)
list(APPEND economy_media gifts/sounds/break.wav)
