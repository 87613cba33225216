import QtQuick
import Lumo.Ui
import Lumo.Screens

// The drawer's recent rooms: the header, which opens the longer list, and the rows.
Item {
    id: skin
    required property DrawerHistoryList hostComponent
    readonly property DrawerHistoryList host: hostComponent
    implicitWidth: Ui.sp(280)
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        Item {
            objectName: "header"
            width: parent.width
            height: Ui.sp(36)
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: skin.host.headerTap()
            }
            Text {
                objectName: "textLabel"
                anchors.left: parent.left
                anchors.leftMargin: Ui.sp(16)
                anchors.verticalCenter: parent.verticalCenter
                text: skin.host.title
                color: "#9A9CA5"
                font.family: Ui.textFont
                font.pixelSize: Ui.sp(12)
                font.capitalization: Font.AllUppercase
            }
            Text {
                anchors.right: parent.right
                anchors.rightMargin: Ui.sp(16)
                anchors.verticalCenter: parent.verticalCenter
                // The chevron points the way the list opens.
                text: "\ue825"
                rotation: skin.LayoutMirroring.enabled ? 0 : 180
                color: "#6E7079"
                font.family: Ui.iconFont
                font.pixelSize: Ui.sp(12)
            }
        }
        Column {
            objectName: "rows"
            width: parent.width
        }
    }
}
