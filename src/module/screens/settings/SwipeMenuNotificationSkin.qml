import QtQuick
import Lumo.Ui
import Lumo.Screens
import "qrc:/Lumo/Ui/skins"

// The notification sheet: a spinner while the choices load, then a caption, a line and the
// three rows with their switches.
SwipeSkinContainerSkin {
    id: frame
    readonly property SwipeMenuNotification sheet: hostComponent as SwipeMenuNotification

    component Choice: SettingButton {
        required property string key
        objectName: key + "But"
        width: parent ? parent.width : 0
        hideArraw: true
        text: frame.sheet.label("push_settings_" + key)
        deactivate: frame.sheet.disablePushNotification
        onClicked: frame.sheet.rowClicked(key)
    }

    Item {
        objectName: "loadingGroup"
        visible: frame.sheet.currentState === "loading"
        width: parent ? parent.width : 0
        height: visible ? Ui.sp(120) : 0
        IndeterminateIndicator {
            objectName: "loadingIndicator"
            anchors.centerIn: parent
            width: Ui.sp(36)
            height: Ui.sp(36)
            showed: parent.visible
        }
    }
    Column {
        objectName: "normalGroup"
        visible: frame.sheet.currentState === "normal"
        width: parent ? parent.width : 0
        bottomPadding: Ui.sp(16)
        Text {
            objectName: "caption"
            width: parent.width
            leftPadding: Ui.sp(16)
            rightPadding: Ui.sp(16)
            topPadding: Ui.sp(16)
            bottomPadding: Ui.sp(12)
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
            text: frame.sheet.label("push_settings_caption")
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(14)
            color: "#717171"
        }
        Delimetr {
            width: parent.width
            color: "#E6E6E6"
        }
        Choice {
            key: "goLive"
            isFirst: true
            element: SliderOneButton { objectName: "goLiveSlider" }
        }
        Choice {
            key: "privateMsg"
            element: SliderOneButton { objectName: "privateMsgSlider" }
        }
        Choice {
            key: "friendBan"
            element: SliderOneButton { objectName: "friendBanSlider" }
        }
    }
}
