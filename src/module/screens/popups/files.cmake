list(APPEND screen_sources
    popups/PopupNewAlert.cpp popups/PopupNewAlert.h
    popups/RejectionAlert.cpp popups/RejectionAlert.h)
list(APPEND screen_skins popups/PopupNewAlertSkin.qml)
