list(APPEND screen_sources
    settings/SettingButton.cpp settings/SettingButton.h
    settings/SwipeMenuSettings.cpp settings/SwipeMenuSettings.h
    settings/SwipeMenuNotification.cpp settings/SwipeMenuNotification.h
    settings/SwipeChangeLanguage.cpp settings/SwipeChangeLanguage.h
    settings/SwipeLogIn.cpp settings/SwipeLogIn.h)
list(APPEND screen_skins
    settings/SettingButtonSkin.qml
    settings/SwipeMenuSettingsSkin.qml
    settings/SwipeMenuNotificationSkin.qml
    settings/SwipeChangeLanguageSkin.qml
    settings/SwipeLogInSkin.qml)
