list(APPEND screen_sources
    call/BattleCall.cpp call/BattleCall.h
    call/CallRoom.cpp call/CallRoom.h
    call/PopupCallBackScreen.cpp call/PopupCallBackScreen.h
    call/SwipeBroadcastEnd.cpp call/SwipeBroadcastEnd.h)
list(APPEND screen_skins
    call/BattleCallSkin.qml call/PopupCallBackScreenSkin.qml call/SwipeBroadcastEndSkin.qml)
