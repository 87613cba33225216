list(APPEND screen_sources
    lists/DrawerHistoryList.cpp lists/DrawerHistoryList.h
    lists/DrawerSubscriptionList.cpp lists/DrawerSubscriptionList.h
    lists/RoomHistory.cpp lists/RoomHistory.h)
