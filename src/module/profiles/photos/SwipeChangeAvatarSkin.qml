import QtQuick
import Lumo.Ui
import Lumo.Screens
import Lumo.Profiles
import "qrc:/Lumo/Ui/skins"

// The own photo's sheet: the state's message (red when a photo was refused), then the camera,
// gallery and delete rows.
SwipeSkinContainerSkin {
    id: frame
    readonly property SwipeChangeAvatar sheet: hostComponent as SwipeChangeAvatar

    Column {
        objectName: "rows"
        width: parent ? parent.width : 0
        bottomPadding: Ui.sp(16)
        Text {
            objectName: "message"
            width: parent.width
            padding: Ui.sp(16)
            text: frame.sheet ? frame.sheet.message : ""
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(15)
            font.weight: frame.sheet && frame.sheet.failed ? Font.Medium : Font.Normal
            color: frame.sheet ? frame.sheet.messageColor : "#333333"
            wrapMode: Text.Wrap
        }
        SettingButton {
            objectName: "cameraButton"
            width: parent.width
            isFirst: true
            text: frame.sheet ? frame.sheet.str("change_avatar_camera") : ""
            onClicked: frame.sheet.cameraClicked()
        }
        SettingButton {
            objectName: "galleryButton"
            width: parent.width
            text: frame.sheet ? frame.sheet.str("change_avatar_gallery") : ""
            onClicked: frame.sheet.galleryClicked()
        }
        SettingButton {
            objectName: "deleteButton"
            width: parent.width
            visible: frame.sheet && frame.sheet.deleteVisible
            text: frame.sheet ? frame.sheet.str("change_avatar_delete") : ""
            onClicked: frame.sheet.deleteClicked()
        }
    }
}
