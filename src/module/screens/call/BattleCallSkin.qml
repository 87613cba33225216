import QtQuick
import Lumo.Ui
import Lumo.Video
import Lumo.Screens

// The call card: the other party's avatar (outgoing) or muted video (incoming) inside pulsing
// rings while the call rings, its name and what is happening, and the state's buttons. A tap
// around the card hangs up.
Item {
    id: callLook
    required property BattleCall hostComponent
    readonly property BattleCall host: hostComponent
    readonly property bool incoming: host.currentState === "callToMe"
    readonly property string peerName: host.toUser ? host.toUser.name : ""

    MouseArea {
        objectName: "bigDis"
        anchors.fill: parent
        onClicked: callLook.host.upBtn()
    }
    Rectangle {
        id: card
        objectName: "card"
        width: callLook.host.mobile ? parent.width : Math.min(parent.width, Ui.sp(360))
        height: callLook.host.mobile ? parent.height : Math.min(parent.height, Ui.sp(440))
        anchors.centerIn: parent
        radius: callLook.host.mobile ? 0 : Ui.sp(8)
        color: "#1F2026"
        clip: true
        MouseArea { anchors.fill: parent } // taps on the card stay on the card

        Text {
            id: haedBlock
            objectName: "haedBlock"
            anchors.top: parent.top
            anchors.topMargin: Ui.sp(20)
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - Ui.sp(32)
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: callLook.incoming
                  ? callLook.host.str(callLook.host.privateCall ? "call_incoming_private" : "call_incoming")
                  : callLook.host.str(callLook.host.privateCall ? "call_outgoing_private" : "call_outgoing")
            color: "#B0B3BF"
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(14)
        }
        Item {
            id: info
            objectName: "info"
            anchors.top: haedBlock.bottom
            anchors.topMargin: Ui.sp(16)
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(0, Math.min(parent.width - Ui.sp(48), buttons.y - y - Ui.sp(64)))
            height: width

            // expandEffect: the ring, rings widening from the picture while the call rings
            Repeater {
                model: 3
                Rectangle {
                    id: wave
                    required property int index
                    objectName: "expandEffect"
                    anchors.centerIn: parent
                    width: info.width * 0.7
                    height: width
                    radius: width / 2
                    color: "transparent"
                    border.color: callLook.incoming ? "#4CAF50" : "#FF9800"
                    border.width: Ui.sp(2)
                    opacity: 0
                    visible: callLook.host.ringing
                    SequentialAnimation {
                        running: callLook.host.ringing
                        loops: Animation.Infinite
                        PauseAnimation { duration: wave.index * 600 }
                        ParallelAnimation {
                            NumberAnimation { target: wave; property: "scale"; from: 1; to: 1.45; duration: 1800; easing.type: Easing.OutQuad }
                            NumberAnimation { target: wave; property: "opacity"; from: 0.9; to: 0; duration: 1800 }
                        }
                    }
                }
            }
            Rectangle {
                id: maskGroup
                objectName: "maskGroup"
                anchors.centerIn: parent
                width: info.width * 0.7
                height: width
                radius: width / 2
                color: "#2C2E36"
                clip: true
                Avatar {
                    objectName: "avatar"
                    anchors.fill: parent
                    visible: !callLook.incoming
                    url: callLook.host.toUser ? callLook.host.toUser.avatar : ""
                }
                CroppedVideo {
                    id: cropVid
                    objectName: "cropVid"
                    anchors.fill: parent
                    visible: callLook.incoming
                    iid: callLook.incoming && callLook.host.toUser ? callLook.host.toUser.iid : ""
                    noCam: false
                    mute: true
                    rotateAngle: callLook.host.rotateCamCallAngle
                }
            }
        }
        Text {
            id: nameText
            objectName: "peerName"
            anchors.top: info.bottom
            anchors.topMargin: Ui.sp(12)
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - Ui.sp(32)
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: callLook.peerName
            color: "#FFFFFF"
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(20)
            font.bold: true
        }
        Rectangle {
            id: line
            objectName: "line"
            anchors.bottom: buttons.top
            anchors.bottomMargin: Ui.sp(16)
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - Ui.sp(32)
            height: 1
            color: "#3A3C46"
        }
        Item {
            id: buttons
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: Ui.sp(16)
            height: callLook.incoming ? Ui.sp(42 * 2 + 8) : Ui.sp(42)

            LabelButton {
                objectName: "cancel"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                showed: !callLook.incoming
                color: "red"
                setLbl: callLook.host.str("call_cancel")
                onClicked: callLook.host.upBtn()
            }
            Item {
                id: btnsG
                objectName: "btnsG"
                anchors.fill: parent
                visible: callLook.incoming
                LabelButton {
                    id: on
                    objectName: "on"
                    anchors.left: parent.left
                    anchors.top: parent.top
                    width: (parent.width - Ui.sp(8)) / 2
                    showed: true
                    color: "green"
                    setLbl: callLook.host.str("call_accept")
                    onClicked: callLook.host.accept()
                }
                LabelButton {
                    objectName: "ignor"
                    anchors.right: parent.right
                    anchors.top: parent.top
                    width: (parent.width - Ui.sp(8)) / 2
                    showed: true
                    color: "gray"
                    setLbl: callLook.host.str("call_ignore")
                    onClicked: callLook.host.ignore()
                }
                LabelButton {
                    objectName: "off"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    showed: true
                    color: "red"
                    setLbl: callLook.host.str("call_decline")
                    onClicked: callLook.host.upBtn()
                }
            }
        }
    }
}
