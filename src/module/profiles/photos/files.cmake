list(APPEND profiles_sources photos/UserPhotos.cpp photos/UserPhotos.h)
list(APPEND profiles_sources photos/CreatePhoto.cpp photos/CreatePhoto.h)
