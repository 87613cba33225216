import QtQuick
import Lumo.Ui
import Lumo.Screens

// A held card: its picture over its count; hovered, it rises and casts a shadow.
Item {
    id: tileLook
    required property CardItem hostComponent
    readonly property CardItem host: hostComponent

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: tileLook.host.hovered ? -2 : 0
        spacing: tileLook.host.hovered ? 5 : 3
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: pic.width + 4
            height: pic.height + 4
            radius: 4
            color: tileLook.host.hovered ? "#30000000" : "transparent"
            BitmapImageWithLoader {
                id: pic
                objectName: "picture"
                anchors.centerIn: parent
                // Card pictures stand 3 by 4.
                height: Math.max(0, Math.min((tileLook.width - 8) * 4 / 3, tileLook.height - 28))
                width: height * 3 / 4
                url: tileLook.host.pictureUrl
            }
        }
        Text {
            objectName: "label"
            anchors.horizontalCenter: parent.horizontalCenter
            text: tileLook.host.amountText
            color: "#424242"
            font.pixelSize: 13
            font.bold: true
        }
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: tileLook.host.hovered = true
        onExited: tileLook.host.hovered = false
        onClicked: tileLook.host.clicked()
    }
}
