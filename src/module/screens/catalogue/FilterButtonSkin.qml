import QtQuick
import Lumo.Ui
import Lumo.Screens

// A 56-point circle: an outline while off, filled while on, with the glyph inside and its
// caption glyph below.
Item {
    id: skin
    required property FilterButton hostComponent
    readonly property FilterButton host: hostComponent
    readonly property bool on: host.currentState === "selected"
    implicitWidth: Ui.sp(64)
    implicitHeight: Ui.sp(84)

    Rectangle {
        objectName: "circle"
        anchors.horizontalCenter: parent.horizontalCenter
        y: Ui.sp(4)
        width: Ui.sp(56)
        height: width
        radius: width / 2
        color: skin.on ? "#2196F3" : "transparent"
        border.color: "#2196F3"
        border.width: Math.max(1, Ui.sp(1.5))
        Text {
            objectName: "iconLabel"
            anchors.centerIn: parent
            text: skin.host.icon
            // "filterButtonNormal" / "filterButtonSelected"
            color: skin.on ? "#ffffff" : "#2196F3"
            font.family: Ui.iconFont
            font.pixelSize: Ui.sp(24)
        }
    }
    Text {
        objectName: "textLabel"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        text: skin.host.text
        color: skin.on ? "#2196F3" : Qt.rgba(0, 0, 0, 0.33)
        font.family: Ui.textFont
        font.pixelSize: Ui.sp(12)
    }
}
