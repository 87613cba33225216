list(APPEND video_sources
    stream/BroadcastData.cpp stream/BroadcastData.h
    stream/NetStreamsManager.cpp stream/NetStreamsManager.h)
