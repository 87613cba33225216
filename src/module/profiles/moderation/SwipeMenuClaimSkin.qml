import QtQuick
import Lumo.Ui
import Lumo.Screens
import Lumo.Profiles
import "qrc:/Lumo/Ui/skins"

// What to report: the video (only when one was playing), the photo (only with a picture)
// and the nickname.
SwipeSkinContainerSkin {
    id: frame
    readonly property SwipeMenuClaim sheet: hostComponent as SwipeMenuClaim

    Column {
        objectName: "rows"
        width: parent ? parent.width : 0
        bottomPadding: Ui.sp(16)
        Text {
            objectName: "title"
            width: parent.width
            padding: Ui.sp(16)
            text: frame.sheet ? frame.sheet.str("claims_menu_title") : ""
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(16)
            font.weight: Font.Medium
            color: "#222222"
            wrapMode: Text.Wrap
        }
        SettingButton {
            objectName: "videoRow"
            width: parent.width
            isFirst: true
            visible: frame.sheet && frame.sheet.withVideo
            text: frame.sheet ? frame.sheet.str("claims_menu_video") : ""
            onClicked: frame.sheet.entryClicked("video")
        }
        SettingButton {
            objectName: "photoRow"
            width: parent.width
            isFirst: frame.sheet && !frame.sheet.withVideo
            visible: frame.sheet && frame.sheet.hasPicture
            text: frame.sheet ? frame.sheet.str("claims_menu_photo") : ""
            onClicked: frame.sheet.entryClicked("photo")
        }
        SettingButton {
            objectName: "nickRow"
            width: parent.width
            text: frame.sheet ? frame.sheet.str("claims_menu_nick") : ""
            onClicked: frame.sheet.entryClicked("nick")
        }
    }
}
