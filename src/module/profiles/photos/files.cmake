list(APPEND profiles_sources photos/UserPhotos.cpp photos/UserPhotos.h)
