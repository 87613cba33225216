list(APPEND screen_sources
    lists/DrawerHistoryList.cpp lists/DrawerHistoryList.h
    lists/DrawerItemRoomHistory.cpp lists/DrawerItemRoomHistory.h
    lists/DrawerItemSubscription.cpp lists/DrawerItemSubscription.h
    lists/DrawerSubscriptionList.cpp lists/DrawerSubscriptionList.h
    lists/DrawerUserBlock.cpp lists/DrawerUserBlock.h
    lists/ListActions.cpp lists/ListActions.h
    lists/ReusedRows.h
    lists/RoomHistory.cpp lists/RoomHistory.h)
list(APPEND screen_skins
    lists/DrawerHistoryListSkin.qml
    lists/DrawerItemRoomHistorySkin.qml
    lists/DrawerItemSubscriptionSkin.qml
    lists/DrawerUserBlockSkin.qml
    lists/RoomHistorySkin.qml)
