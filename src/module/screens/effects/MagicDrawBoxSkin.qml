import QtQuick
import Lumo.Ui
import Lumo.Screens

// The drawing box's prompt until the first touch, then the drawing's price so far.
Item {
    id: skin
    required property MagicDrawBox hostComponent
    readonly property MagicDrawBox host: hostComponent

    Rectangle {
        objectName: "startBg"
        visible: !skin.host.started
        anchors.centerIn: parent
        width: startLabel.implicitWidth + Ui.sp(32)
        height: startLabel.implicitHeight + Ui.sp(20)
        radius: Ui.sp(8)
        color: "#99000000"
        Text {
            id: startLabel
            objectName: "startLabel"
            anchors.centerIn: parent
            text: skin.host.startText
            color: "white"
            font.pixelSize: Ui.sp(16)
        }
    }
    Rectangle {
        objectName: "priceGroup"
        visible: skin.host.started
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.topMargin: Ui.sp(12)
        width: priceLabel.implicitWidth + Ui.sp(24)
        height: Ui.sp(30)
        radius: height / 2
        color: "#B3000000"
        Text {
            id: priceLabel
            objectName: "priceLabel"
            anchors.centerIn: parent
            text: skin.host.price + " \u25CF"
            color: "#F8A30A"
            font.pixelSize: Ui.sp(15)
            font.bold: true
        }
    }
}
