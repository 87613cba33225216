list(APPEND screen_sources
    room/ActionBarTranslation.cpp room/ActionBarTranslation.h
    room/RoomBar.cpp room/RoomBar.h
    room/RoomBroadcast.cpp room/RoomBroadcast.h
    room/RoomBroadcastsLayout.cpp room/RoomBroadcastsLayout.h
    room/RoomRecords.cpp room/RoomRecords.h
    room/RoomScreen.cpp room/RoomScreen.h
    room/RoomsManager.cpp room/RoomsManager.h)
list(APPEND screen_skins room/ActionBarTranslationSkin.qml room/RoomBarSkin.qml
    room/RoomBroadcastSkin.qml)
