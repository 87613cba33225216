import QtQuick
import Lumo.Ui
import Lumo.Profiles

// The selfie's controls over the live video: the title and hint on a shade at the top, a white
// circle on each face found, the cross and the camera switch, and the start button below.
Item {
    id: skin
    required property PopUpSelfie hostComponent
    readonly property PopUpSelfie host: hostComponent
    readonly property bool avatar: host && host.state === "avatar"

    MouseArea { anchors.fill: parent } // taps stay on the popup

    Item {
        objectName: "rectsLayer"
        anchors.fill: parent
        Repeater {
            model: skin.host ? skin.host.circles : []
            Rectangle {
                required property var modelData
                x: modelData.x - modelData.r
                y: modelData.y - modelData.r
                width: modelData.r * 2
                height: width
                radius: modelData.r
                color: "transparent"
                border.width: 3
                border.color: "#FFFFFF"
                opacity: 0.5
            }
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        height: head.height + Ui.sp(16)
        color: "#80000000"
        Column {
            id: head
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: Ui.sp(8)
            anchors.leftMargin: Ui.sp(44)
            anchors.rightMargin: Ui.sp(44)
            spacing: Ui.sp(2)
            Text {
                objectName: "titleLabel"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: skin.host ? skin.host.str(skin.avatar ? "selfie_title_avatar"
                                                             : "selfie_title_broadcast") : ""
                color: "#FFFFFF"
                font.family: Ui.textFont
                font.pixelSize: Ui.sp(16)
                font.weight: Font.Medium
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "subLabel"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: skin.host ? skin.host.hint : ""
                color: skin.host && skin.host.detected ? "#C8E6C9" : "#FFFFFF"
                font.family: Ui.textFont
                font.pixelSize: Ui.sp(13)
                wrapMode: Text.Wrap
            }
        }
    }

    Text {
        objectName: "crossLabel"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: Ui.sp(8)
        text: "\u2715"
        color: "#FFFFFF"
        font.pixelSize: Ui.sp(22)
        MouseArea {
            anchors.fill: parent
            anchors.margins: -Ui.sp(8)
            onClicked: skin.host.closeClicked()
        }
    }

    Text {
        objectName: "cameraLabel"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.margins: Ui.sp(8)
        text: "\u21BB"
        color: "#FFFFFF"
        font.pixelSize: Ui.sp(22)
        MouseArea {
            anchors.fill: parent
            anchors.margins: -Ui.sp(8)
            onClicked: skin.host.switchCamera()
        }
    }

    Rectangle {
        objectName: "startButton"
        visible: skin.host ? skin.host.startVisible : false
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Ui.sp(16)
        width: startText.implicitWidth + Ui.sp(40)
        height: Ui.sp(44)
        radius: height / 2
        color: skin.host && skin.host.detected ? "#4CAF50" : "#F8A30A"
        Text {
            id: startText
            anchors.centerIn: parent
            text: skin.host ? skin.host.str(skin.avatar ? "selfie_start_avatar"
                                                         : (skin.host.call ? "selfie_start_call"
                                                                           : "selfie_start_broadcast"))
                            : ""
            color: "#FFFFFF"
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(16)
            font.weight: Font.Medium
        }
        MouseArea {
            anchors.fill: parent
            onClicked: skin.host.startClicked()
        }
    }
}
