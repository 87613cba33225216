list(APPEND screen_sources
    room/RoomScreen.cpp room/RoomScreen.h
    room/RoomsManager.cpp room/RoomsManager.h)
