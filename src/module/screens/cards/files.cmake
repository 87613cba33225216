list(APPEND screen_sources
    cards/BuffLed.cpp cards/BuffLed.h
    cards/BuffsGroup.cpp cards/BuffsGroup.h
    cards/CardDetails.cpp cards/CardDetails.h
    cards/CardLedsLayout.cpp cards/CardLedsLayout.h)
list(APPEND screen_skins cards/BuffLedSkin.qml)
