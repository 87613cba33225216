import QtQuick
import Lumo.Ui

// One row of the birthday picker: its label over a filled, stroked box that lightens and
// comes forward under the pointer.
Item {
    id: row
    required property var modelData
    required property int index
    signal tapped()
    readonly property bool over: area.containsMouse
    height: Ui.sp(40)
    z: over ? 1 : 0

    Rectangle {
        anchors.fill: parent
        color: row.over ? "#EEEEEE" : "#FFFFFF"
        border.width: 1
        border.color: row.over ? "#DDDDDD" : "#F0F0F0"
        Text {
            anchors.centerIn: parent
            text: row.modelData.label
            color: "#222222"
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(15)
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: row.tapped()
    }
}
