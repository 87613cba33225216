import QtQuick
import Lumo.Ui

// A green disc with a white check.
Item {
    id: skin
    required property CheckedElement hostComponent

    Rectangle {
        objectName: "ellipse"
        anchors.fill: parent
        radius: width / 2
        color: "#4CAF50"
    }
    Text {
        objectName: "label"
        anchors.centerIn: parent
        text: skin.hostComponent.glyph
        color: "white"
        font.family: Ui.iconFont
        font.pixelSize: Ui.sp(14)
    }
}
