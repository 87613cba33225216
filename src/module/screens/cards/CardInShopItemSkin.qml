import QtQuick
import Lumo.Ui
import Lumo.Screens

// A white tile of the shop: the card's picture and its pack size and price.
Item {
    id: look
    required property CardInShopItem hostComponent
    readonly property CardInShopItem host: hostComponent

    Rectangle {
        anchors.fill: parent
        anchors.margins: 2
        radius: 4
        color: "#FFFFFF"
        border.color: "#1F000000"
    }
    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: look.host.hovered ? 8 : 10
        spacing: 4
        BitmapImageWithLoader {
            objectName: "icon"
            anchors.horizontalCenter: parent.horizontalCenter
            // Card pictures stand 3 by 4.
            height: Math.max(0, Math.min((look.width - 20) * 4 / 3, look.height - 56))
            width: height * 3 / 4
            url: look.host.pictureUrl
            opacity: look.host.hovered ? 0.85 : 1
        }
        Text {
            objectName: "label"
            anchors.horizontalCenter: parent.horizontalCenter
            topPadding: look.host.hovered ? 6 : 4
            text: "×" + look.host.amount
            font.pixelSize: 14
            font.bold: true
            color: "#212121"
        }
        Text {
            objectName: "price"
            anchors.horizontalCenter: parent.horizontalCenter
            text: look.host.priceText
            font.pixelSize: 12
            color: "#F9A825"
        }
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: look.host.hovered = true
        onExited: look.host.hovered = false
        onClicked: look.host.clicked()
    }
}
