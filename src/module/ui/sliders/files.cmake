list(APPEND ui_sources
    sliders/SliderRange.cpp sliders/SliderRange.h
    sliders/Sliders.cpp sliders/Sliders.h
)
list(APPEND ui_qml skins/SliderDualButtonsWithLableSkin.qml)
