list(APPEND video_sources
    stream/BroadcastData.cpp stream/BroadcastData.h
    stream/CroppedVideo.cpp stream/CroppedVideo.h
    stream/NetStreamsManager.cpp stream/NetStreamsManager.h
    stream/VideoElement.cpp stream/VideoElement.h
    stream/VideoSurface.cpp stream/VideoSurface.h)
