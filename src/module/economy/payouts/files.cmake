list(APPEND economy_sources
    payouts/PayoutMenus.cpp payouts/PayoutMenus.h
    payouts/PayoutRequest.cpp payouts/PayoutRequest.h
    payouts/PayoutRules.cpp payouts/PayoutRules.h)
list(APPEND economy_skins
    payouts/SwipeMenuPayourRequestSkin.qml payouts/SwipeMenuPayoutSkin.qml)
