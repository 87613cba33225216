import QtQuick
import Lumo.Ui

// The user sheet's frame; the profile subsystem fills in its actions.
SwipeSkinContainerSkin {
    id: frame
    readonly property SwipeMenuUser user: hostComponent as SwipeMenuUser
    Column {
        width: parent ? parent.width : 0
        spacing: Ui.sp(8)
        bottomPadding: Ui.sp(24)
        Text {
            width: parent.width
            text: frame.user.userId
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(18)
            font.weight: Font.Medium
            color: "#212121"
            horizontalAlignment: Text.AlignHCenter
        }
        LabelButton {
            objectName: "banRow"
            anchors.horizontalCenter: parent.horizontalCenter
            color: "red"
            setLbl: frame.user.banLabel
            showed: frame.user.canBan
            onClicked: frame.user.banClicked()
        }
        LabelButton {
            anchors.horizontalCenter: parent.horizontalCenter
            color: "blue"
            setLbl: "OK"
            showed: true
        }
    }
}
