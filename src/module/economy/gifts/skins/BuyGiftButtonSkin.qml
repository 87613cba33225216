import QtQuick
import Lumo.Ui
import Lumo.Economy

// A coin button: the coin and the price, in the entry's colours.
Rectangle {
    id: look
    required property BuyGiftButton hostComponent
    readonly property BuyGiftButton host: hostComponent
    implicitWidth: row.implicitWidth + 24
    width: implicitWidth
    height: 36
    radius: look.host.cornerRadius
    color: look.host.backgroundColor
    border.color: look.host.strokeColor
    border.width: 2
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        Rectangle {
            width: 16
            height: 16
            radius: 8
            color: "#FFC107"
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "priceLabel"
            text: look.host.priceText
            textFormat: Text.PlainText
            color: "#FFFFFF"
            font.family: Ui.textFont
            font.pixelSize: 15
            font.bold: true
        }
    }
    onWidthChanged: if (look.host) look.host.width = width
    Component.onCompleted: look.host.width = width
    MouseArea {
        anchors.fill: parent
        onClicked: look.host.clicked()
    }
}
