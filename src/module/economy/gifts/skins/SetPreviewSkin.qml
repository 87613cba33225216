import QtQuick
import Lumo.Ui
import Lumo.Economy

// A set's cover with its countdown box.
Item {
    id: look
    required property SetPreview hostComponent
    readonly property SetPreview host: hostComponent
    implicitHeight: look.host.coverHeight

    GiftPicture {
        objectName: "cover"
        anchors.fill: parent
    }
    Rectangle {
        objectName: "timerBox"
        visible: look.host.hasEnd
        // Kept on the picture however narrow the sheet.
        x: Math.max(0, Math.min(look.host.timerX, parent.width - width))
        y: look.host.timerY
        width: timerLabel.implicitWidth + 16
        height: timerLabel.implicitHeight + 8
        radius: 4
        color: look.host.timerFill
        border.color: look.host.timerStroke
        border.width: 1
        Text {
            id: timerLabel
            objectName: "timerText"
            anchors.centerIn: parent
            text: look.host.timeLeft
            color: look.host.timerTextColor
            textFormat: Text.PlainText
            font.family: Ui.textFont
            font.pixelSize: 13
            font.bold: true
        }
    }
    MouseArea {
        anchors.fill: parent
        onClicked: look.host.clicked()
    }
}
