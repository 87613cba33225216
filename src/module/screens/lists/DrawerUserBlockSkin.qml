import QtQuick
import Lumo.Ui
import Lumo.Screens

// A people block of the drawer: the header with its count, the empty-state line and the rows
// (the block puts them into "rows").
Item {
    id: skin
    required property DrawerUserBlock hostComponent
    readonly property DrawerUserBlock host: hostComponent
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
            Row {
                anchors.left: parent.left
                anchors.leftMargin: Ui.sp(16)
                anchors.verticalCenter: parent.verticalCenter
                spacing: Ui.sp(6)
                Text {
                    objectName: "textLabel"
                    text: skin.host.title
                    color: "#9A9CA5"
                    font.family: Ui.textFont
                    font.pixelSize: Ui.sp(12)
                    font.capitalization: Font.AllUppercase
                }
                Rectangle {
                    objectName: "specialLabel"
                    visible: skin.host.specialShown && skin.host.specialText !== ""
                    width: count.implicitWidth + Ui.sp(10)
                    height: Ui.sp(16)
                    radius: height / 2
                    anchors.verticalCenter: parent.verticalCenter
                    color: "#3A3B40"
                    Text {
                        id: count
                        anchors.centerIn: parent
                        text: skin.host.specialText
                        color: "#FFFFFF"
                        font.family: Ui.textFont
                        font.pixelSize: Ui.sp(11)
                    }
                }
            }
        }
        Text {
            objectName: "emptyGroup"
            visible: skin.host.currentState === "empty"
            width: parent.width
            leftPadding: Ui.sp(16)
            rightPadding: Ui.sp(16)
            bottomPadding: Ui.sp(8)
            text: skin.host.emptyText
            color: "#6E7079"
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignLeft
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(13)
        }
        Column {
            objectName: "rows"
            width: parent.width
        }
    }
}
