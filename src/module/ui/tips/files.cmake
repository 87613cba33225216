list(APPEND ui_sources
    tips/IToolTip.h
    tips/ToolTip.cpp tips/ToolTip.h
    tips/ToolTipManager.cpp tips/ToolTipManager.h
)
list(APPEND ui_qml skins/ToolTipSkin.qml)
