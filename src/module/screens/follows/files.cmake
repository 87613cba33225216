list(APPEND screen_sources
    follows/PopupSubscription.cpp follows/PopupSubscription.h
    follows/SubscriptionRender.cpp follows/SubscriptionRender.h)
list(APPEND screen_skins
    follows/PopupSubscriptionSkin.qml follows/SubscriptionRenderSkin.qml)
