import QtQuick
import Lumo.Ui

// A bare glyph over a transparent, touch-catching square.
Item {
    id: skin
    required property FontelloButton hostComponent
    implicitWidth: Math.max(glyph.implicitWidth, Ui.sp(hostComponent.fontSize)) + Ui.sp(12)
    implicitHeight: implicitWidth

    Rectangle {
        objectName: "back"
        anchors.fill: parent
        color: "transparent"
    }
    Text {
        id: glyph
        objectName: "label"
        anchors.centerIn: parent
        anchors.horizontalCenterOffset: Ui.sp(skin.hostComponent.correctionX)
        anchors.verticalCenterOffset: Ui.sp(skin.hostComponent.correctionY)
        text: skin.hostComponent.text
        color: skin.hostComponent.color
        font.family: Ui.iconFont
        font.pixelSize: Ui.sp(skin.hostComponent.fontSize)
    }
}
