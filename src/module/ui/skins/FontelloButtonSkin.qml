import QtQuick
import Lumo.Ui

// A bare glyph over a transparent, touch-catching square.
Item {
    id: skin
    property var hostComponent
    implicitWidth: Math.max(glyph.implicitWidth, Ui.sp(hostComponent ? hostComponent.fontSize : 24)) + Ui.sp(12)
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
        anchors.horizontalCenterOffset: Ui.sp(skin.hostComponent ? skin.hostComponent.correctionX : 0)
        anchors.verticalCenterOffset: Ui.sp(skin.hostComponent ? skin.hostComponent.correctionY : 0)
        text: skin.hostComponent ? skin.hostComponent.text : ""
        color: skin.hostComponent ? skin.hostComponent.color : "#717171"
        font.family: Ui.iconFont
        font.pixelSize: Ui.sp(skin.hostComponent ? skin.hostComponent.fontSize : 24)
    }
}
