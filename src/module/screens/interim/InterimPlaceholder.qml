import QtQuick
import Lumo.Ui

// The inside of a placeholder: its screen name in small grey type in the middle, and a close
// cross in the top corner (the far corner from the reading start).
Item {
    id: placeholder
    property string name
    signal closeClicked()
    implicitWidth: Ui.sp(320)
    implicitHeight: Ui.sp(160)

    Text {
        objectName: "placeholderName"
        anchors.centerIn: parent
        width: parent.width - Ui.sp(24)
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideMiddle
        text: placeholder.name
        color: "#9E9E9E"
        font.family: Ui.textFont
        font.pixelSize: Ui.sp(12)
    }
    Text {
        id: cross
        objectName: "closeCross"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: Ui.sp(10)
        text: "\ue826"
        color: "#757575"
        font.family: Ui.iconFont
        font.pixelSize: Ui.sp(18)
        MouseArea {
            anchors.fill: parent
            anchors.margins: -Ui.sp(10)
            onClicked: placeholder.closeClicked()
        }
    }
}
