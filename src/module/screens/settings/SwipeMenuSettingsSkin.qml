import QtQuick
import Lumo.Ui
import Lumo.Screens
import "qrc:/Lumo/Ui/skins"

// The settings sheet: a caption, the account and app rows, a second caption and the help rows.
SwipeSkinContainerSkin {
    id: frame
    readonly property SwipeMenuSettings sheet: hostComponent as SwipeMenuSettings

    component Caption: Text {
        width: parent ? parent.width : 0
        leftPadding: Ui.sp(16)
        topPadding: Ui.sp(16)
        bottomPadding: Ui.sp(8)
        horizontalAlignment: Text.AlignLeft
        font.family: Ui.textFont
        font.pixelSize: Ui.sp(13)
        font.weight: Font.Medium
        color: "#8A8A8A"
    }
    component Row: SettingButton {
        required property string row
        required property string key
        objectName: row + "Row"
        width: parent ? parent.width : 0
        text: frame.sheet.label(key)
        showed: frame.sheet.currentState, frame.sheet.shows(row)
        onClicked: frame.sheet.rowClicked(row)
    }

    Column {
        objectName: "rows"
        width: parent ? parent.width : 0
        bottomPadding: Ui.sp(16)
        Caption { objectName: "mainCaption"; text: frame.sheet.label("settings_caption_main") }
        Row { row: "profile"; key: "settings_row_profile"; isFirst: true }
        Row { row: "notifications"; key: "settings_row_notifications" }
        Row { row: "language"; key: "settings_row_language"; isFirst: frame.sheet.currentState !== "logined" }
        Row { row: "fullScreen"; key: "settings_row_fullscreen" }
        Row { row: "logOut"; key: "settings_logout_button"; textColor: 0xE53935 }
        Row { row: "logIn"; key: "settings_row_login"; textColor: 0x3689DE }
        Caption { objectName: "helpCaption"; text: frame.sheet.label("settings_caption_help") }
        Row { row: "rules"; key: "settings_row_rules"; isFirst: true }
        Row { row: "dailyBonus"; key: "settings_row_daily_bonus" }
        Row { row: "support"; key: "settings_row_support" }
    }
}
