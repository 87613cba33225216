import QtQuick
import Lumo.Ui
import Lumo.Screens

// The card's picture over the time left; hovered, the picture rises and casts a shadow.
Item {
    id: ledLook
    required property BuffLed hostComponent
    readonly property BuffLed host: hostComponent
    readonly property color textColor: host.parent && host.parent.textColor !== undefined
                                       ? host.parent.textColor : "#EEEEEE"

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        y: ledLook.host.hovered ? 8 : 10
        spacing: ledLook.host.hovered ? 2 : 0
        Rectangle {
            objectName: "shadow"
            anchors.horizontalCenter: parent.horizontalCenter
            width: pic.width + 4
            height: pic.height + 4
            radius: 4
            color: ledLook.host.hovered ? "#40000000" : "transparent"
            BitmapImageWithLoader {
                id: pic
                objectName: "picture"
                anchors.centerIn: parent
                // Card pictures stand 3 by 4.
                height: Math.max(0, Math.min((ledLook.width - 12) * 4 / 3, ledLook.height - 30))
                width: height * 3 / 4
                url: ledLook.host.pictureUrl
            }
        }
        Text {
            objectName: "timeLabel"
            anchors.horizontalCenter: parent.horizontalCenter
            width: ledLook.width - 2
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: ledLook.host.timeText
            color: ledLook.textColor
            font.pixelSize: 10
        }
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: ledLook.host.hovered = true
        onExited: ledLook.host.hovered = false
        onClicked: ledLook.host.clicked()
    }
}
