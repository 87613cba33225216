# The own camera and microphone, the published stream and its bandwidth control.
list(APPEND video_sources
    publish/MyCam.cpp publish/MyCam.h
    publish/MyCameras.cpp publish/MyCameras.h
    publish/MyMicrophone.cpp publish/MyMicrophone.h
    publish/StreamPublishControl.cpp publish/StreamPublishControl.h
    publish/PublishWiring.cpp publish/PublishWiring.h
    publish/OwnCameraFeed.cpp publish/OwnCameraFeed.h
)
