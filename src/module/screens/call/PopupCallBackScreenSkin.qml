import QtQuick
import Lumo.Ui
import Lumo.Video
import Lumo.Screens

// The missed call: a title bar, the caller's last preview, and the call-back and ignore
// buttons side by side.
Item {
    id: backLook
    required property PopupCallBackScreen hostComponent
    readonly property PopupCallBackScreen host: hostComponent

    Rectangle {
        id: card
        objectName: "card"
        anchors.fill: parent
        radius: backLook.host.mobile ? 0 : Ui.sp(6)
        color: "#FFFFFF"
        clip: true
        MouseArea { anchors.fill: parent } // taps on the card stay on the card

        HeadGroup {
            id: headGroup
            objectName: "headGroup"
            width: parent.width
            text: backLook.host.str("missed_call_title")
            mobile: backLook.host.mobile
            radius: card.radius
            close: function() { backLook.host.hide() }
        }
        Rectangle {
            id: picFrame
            anchors.top: headGroup.bottom
            anchors.topMargin: Ui.sp(16)
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(0, Math.min(parent.width - Ui.sp(32), btnsG.y - y - Ui.sp(56)))
            height: width
            radius: Ui.sp(4)
            color: "#ECEFF1"
            clip: true
            CroppedVideo {
                id: pic
                objectName: "pic"
                anchors.fill: parent
                visible: backLook.host.picShown
                iid: backLook.host.toUser ? backLook.host.toUser.iid : ""
                noCam: true
                mute: true
            }
            Avatar {
                objectName: "fallbackAvatar"
                anchors.centerIn: parent
                width: parent.width / 2
                height: width
                visible: !backLook.host.picShown
                url: backLook.host.toUser ? backLook.host.toUser.avatar : ""
            }
        }
        Text {
            id: nameText
            objectName: "callerName"
            anchors.top: picFrame.bottom
            anchors.topMargin: Ui.sp(10)
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - Ui.sp(32)
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: backLook.host.toUser ? backLook.host.toUser.name : ""
            color: "#424242"
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(16)
        }
        Row {
            id: btnsG
            objectName: "btnsG"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: Ui.sp(16)
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Ui.sp(8)
            readonly property real cell: Math.min(Ui.sp(160), (card.width - Ui.sp(32) - spacing) / 2)
            LabelButton {
                objectName: "call"
                width: btnsG.cell
                showed: true
                color: backLook.host.callColor
                setLbl: backLook.host.callColor === "orange"
                        ? backLook.host.str("missed_call_end_companion")
                        : backLook.host.str("call_back")
                onClicked: backLook.host.callClicked()
            }
            LabelButton {
                objectName: "ignor"
                width: btnsG.cell
                showed: true
                color: "gray"
                setLbl: backLook.host.str("ignore")
                onClicked: backLook.host.ignorClicked()
            }
        }
    }
}
