# The camera popup with its live face check.
set(_selfie ${CMAKE_CURRENT_LIST_DIR})
list(APPEND profiles_sources ${_selfie}/PopUpSelfie.cpp ${_selfie}/PopUpSelfie.h)
list(APPEND profiles_skins ${_selfie}/PopUpSelfieSkin.qml)
