import QtQuick
import Lumo.Ui

// A dark rounded label; its three view states look alike.
Item {
    id: skin
    required property ToolTip hostComponent
    implicitWidth: label.implicitWidth + Ui.sp(16)
    implicitHeight: label.implicitHeight + Ui.sp(10)
    state: "normal"
    states: [
        State { name: "normal" },
        State { name: "over" },
        State { name: "down" }
    ]

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        radius: Ui.sp(4)
        color: "#E6323232"
        border.color: "#1F000000"
        border.width: 1
    }
    Text {
        id: label
        objectName: "text"
        anchors.centerIn: parent
        color: "white"
        font.family: Ui.textFont
        font.pixelSize: Ui.sp(13)
    }
}
