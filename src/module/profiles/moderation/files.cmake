# Claims and their evidence, the report sheets and complaint popups, the activity log viewer,
# the content rules and the rules popup.
set(_mod ${CMAKE_CURRENT_LIST_DIR})
list(APPEND profiles_sources
    ${_mod}/FineType.h
    ${_mod}/UserModeration.cpp ${_mod}/UserModeration.h
    ${_mod}/Terms.cpp ${_mod}/Terms.h
    ${_mod}/RulesPopup.cpp ${_mod}/RulesPopup.h
    ${_mod}/ReportSheets.cpp ${_mod}/ReportSheets.h
    ${_mod}/ActivityLog.cpp ${_mod}/ActivityLog.h
    ${_mod}/PopUpLogs.cpp ${_mod}/PopUpLogs.h)
list(APPEND profiles_skins ${_mod}/TermsSkin.qml ${_mod}/RulesPopupSkin.qml
    ${_mod}/SwipeMenuClaimSkin.qml ${_mod}/SwipeMenueClaimChooseSkin.qml
    ${_mod}/FineButtonsColumn.qml ${_mod}/PopupComplaintSkin.qml ${_mod}/PopupComplaintTextSkin.qml
    ${_mod}/PopUpLogsSkin.qml)
