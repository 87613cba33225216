list(APPEND ui_sources
    inputs/FieldBox.cpp inputs/FieldBox.h
    inputs/MouseWheelFixer.cpp inputs/MouseWheelFixer.h
    inputs/SkinnableTextArea.cpp inputs/SkinnableTextArea.h
    inputs/TextEntry.cpp inputs/TextEntry.h
    inputs/TextInputs.cpp inputs/TextInputs.h
    inputs/TextSkins.cpp inputs/TextSkins.h
)
list(APPEND ui_qml
    skins/TextInputOneLineSkin.qml
    skins/TextInputMultilineSkin.qml
    skins/TextAreaRoundLook.qml
)
