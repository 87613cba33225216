import QtQuick
import Lumo.Ui

// The look of Button: its fill and border follow the host's styles, darker in "over".
ButtonSkin {
    id: skin
    implicitWidth: Math.max(label.implicitWidth + Ui.sp(24), Ui.sp(64))
    implicitHeight: Ui.sp(36)

    Rectangle {
        id: bg
        objectName: "bg"
        anchors.fill: parent
        radius: skin.radius * Ui.scale
        color: skin.fill
        border.width: skin.hasBorder ? 1 : 0
        border.color: skin.borderColor
    }
    Text {
        id: label
        objectName: "label"
        anchors.centerIn: parent
        text: skin.hostComponent.label
        color: skin.hostComponent.color
        font.family: Ui.textFont
        font.pixelSize: Ui.sp(14)
    }
}
