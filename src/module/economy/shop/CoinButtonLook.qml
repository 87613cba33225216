import QtQuick
import Lumo.Ui
import Lumo.Economy

// The gift-set buy button's look: one label row over the tinted fill and its edge.
CoinButtonSkin {
    id: skin
    implicitWidth: label.implicitWidth + 24
    implicitHeight: 36

    Rectangle {
        objectName: "bg"
        anchors.fill: parent
        radius: skin.radius
        color: skin.fill
        border.width: skin.hasStroke ? 1 : 0
        border.color: skin.strokeColor
    }
    Text {
        id: label
        objectName: "label"
        anchors.centerIn: parent
        text: skin.hostComponent ? skin.hostComponent.label : ""
        color: skin.hostComponent ? skin.hostComponent.color : "#212121"
        font.family: Ui.textFont
        font.pixelSize: 14
    }
}
