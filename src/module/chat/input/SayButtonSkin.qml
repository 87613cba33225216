import QtQuick
import Lumo.Ui
import Lumo.Chat

// The send button: a light rounded shape with its label; the host greys the label on hover.
Item {
    id: skin
    required property SayButton hostComponent
    implicitWidth: Math.max(Ui.sp(56), label.implicitWidth + Ui.sp(20))
    implicitHeight: Ui.sp(34)
    Rectangle {
        objectName: "background"
        anchors.fill: parent
        radius: Ui.sp(4)
        color: "#FFFFFF"
        border.color: "#DADDE1"
    }
    Text {
        id: label
        objectName: "label"
        anchors.centerIn: parent
        text: skin.hostComponent.label
        color: skin.hostComponent.labelColor
        font.family: Ui.textFont
        font.pixelSize: Ui.sp(14)
        font.weight: Font.Medium
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: skin.hostComponent.pointerOver(true)
        onExited: skin.hostComponent.pointerOver(false)
        onReleased: skin.hostComponent.pointerOver(false)
        onPressed: skin.hostComponent.pressed()
    }
}
