import QtQuick
import Lumo.Ui
import Lumo.Screens

// A pill with a heart and the likes the broadcast can still take.
Item {
    id: skin
    required property LikeButton hostComponent
    readonly property LikeButton host: hostComponent
    implicitWidth: row.implicitWidth + Ui.sp(24)
    implicitHeight: Ui.sp(34)

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        radius: height / 2
        color: "#B3000000"
        border.color: "#F8A30A"
        border.width: Math.max(1, Ui.sp(1))
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: Ui.sp(6)
        Text {
            objectName: "label"
            anchors.verticalCenter: parent.verticalCenter
            text: "\u2665"
            color: "#FF4F79"
            font.pixelSize: Ui.sp(18)
        }
        Text {
            objectName: "label2"
            anchors.verticalCenter: parent.verticalCenter
            text: skin.host.likesLeft
            color: "white"
            font.pixelSize: Ui.sp(14)
            font.bold: true
        }
    }
}
