import QtQuick
import Lumo.Ui

// Three rings around a filled circle, and the glyph over them.
Item {
    id: skin
    required property CircleForIcon hostComponent
    implicitWidth: Ui.sp(56)
    implicitHeight: Ui.sp(56)

    Repeater {
        model: [
            { size: 1.0, fill: "#1AFF9900" },
            { size: 0.86, fill: "#33FF9900" },
            { size: 0.72, fill: "#FFFFFFFF" },
            { size: 0.62, fill: "#FFFF9900" }
        ]
        Rectangle {
            objectName: "ellipse" + index
            required property var modelData
            required property int index
            anchors.centerIn: parent
            width: Math.min(skin.width, skin.height) * modelData.size
            height: width
            radius: width / 2
            color: modelData.fill
        }
    }
    Text {
        objectName: "iconLabel"
        anchors.centerIn: parent
        anchors.horizontalCenterOffset: Ui.sp(skin.hostComponent.xCorrection)
        anchors.verticalCenterOffset: Ui.sp(skin.hostComponent.yCorrection)
        text: skin.hostComponent.iconText
        color: skin.hostComponent.glyphColor
        font.family: Ui.iconFont
        font.pixelSize: Ui.sp(skin.hostComponent.fontSize)
    }
}
