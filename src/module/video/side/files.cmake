# Broadcast previews: the cache, the loader over the preview service, drawing a frame as one.
list(APPEND video_sources
    side/PoolPreviews.cpp side/PoolPreviews.h
    side/PreviewLoader.cpp side/PreviewLoader.h
    side/PreviewDraw.cpp side/PreviewDraw.h)
