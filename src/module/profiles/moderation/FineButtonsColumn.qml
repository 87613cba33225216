import QtQuick
import Lumo.Ui
import Lumo.Profiles

// The complaint popups' reasons, one clickable label a row.
Column {
    id: column
    property var codes: []
    property bool text: false
    property bool avatar: false
    property var label: function(code) { return code }
    spacing: Ui.sp(4)
    Repeater {
        model: column.codes
        FineButton {
            required property string modelData
            required property int index
            objectName: "fine_" + modelData
            width: column.width
            height: Ui.sp(40)
            fineType: modelData
            isText: column.text
            isAvatar: column.avatar
            Text {
                anchors.fill: parent
                text: column.label(parent.fineType)
                color: "#000000"
                font.family: Ui.textFont
                font.pixelSize: Ui.sp(14)
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: "#E6E8EE"
                visible: parent.index < column.codes.length - 1
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: parent.click()
            }
        }
    }
}
