import QtQuick
import Lumo.Ui
import Lumo.Economy

// One giver: place, avatar, name (underlined under the pointer) and the gap to the next place.
Item {
    id: look
    required property TopResult hostComponent
    readonly property TopResult host: hostComponent
    implicitHeight: 44
    Row {
        anchors.fill: parent
        spacing: 10
        Text {
            objectName: "placeLabel"
            width: 28
            anchors.verticalCenter: parent.verticalCenter
            text: look.host.placeText
            textFormat: Text.PlainText
            color: "#757575"
            font.family: Ui.textFont
            font.pixelSize: 15
            font.bold: true
        }
        BitmapImageWithLoader {
            objectName: "avatar"
            width: 36
            height: 36
            anchors.verticalCenter: parent.verticalCenter
            avaUrl: look.host.avatar
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            Text {
                objectName: "nickLabel"
                text: look.host.userName
                textFormat: Text.PlainText
                color: look.host.nameColor
                font.family: Ui.textFont
                font.pixelSize: 15
                font.underline: look.host.hovered
            }
            Text {
                objectName: "toNextPlace"
                visible: look.host.toNextPlace !== ""
                text: look.host.toNextPlace
                textFormat: Text.PlainText
                color: "#757575"
                font.family: Ui.textFont
                font.pixelSize: 12
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onEntered: look.host.hovered = true
        onExited: look.host.hovered = false
        onClicked: look.host.clicked()
    }
}
