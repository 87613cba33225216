import QtQuick
import Lumo.Ui
import Lumo.Chat
import "qrc:/Lumo/Ui/skins"

// The dialogs list: the head, then one row per dialog, newest first; the loading block while
// the first page or more rows come.
SwipeSkinContainerSkin {
    id: frame
    readonly property SwipeMenuDialogsList sheet: hostComponent as SwipeMenuDialogsList

    Column {
        objectName: "dataGroup"
        width: parent ? parent.width : 0
        Text {
            objectName: "head"
            width: parent.width
            height: Ui.sp(52)
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignHCenter
            text: frame.sheet.title
            color: "#424242"
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(17)
            font.bold: true
        }
        Repeater {
            model: frame.sheet.listState === "loading" ? [] : frame.sheet.dialogsCollection
            UserDialogPreview {
                id: row
                required property var modelData
                required property int index
                objectName: "dialog_" + index
                width: parent ? parent.width : 0
                height: visible ? Ui.sp(72) : 0
                user: modelData
                Rectangle {
                    anchors.fill: parent
                    color: tap.containsMouse ? "#F3F3F3" : "#FFFFFF"
                }
                Avatar {
                    id: face
                    objectName: "avatar"
                    x: LayoutMirroring.enabled ? parent.width - width - Ui.sp(12) : Ui.sp(12)
                    anchors.verticalCenter: parent.verticalCenter
                    width: Ui.sp(48)
                    height: width
                    url: row.user ? row.user.avatar : ""
                }
                Column {
                    x: LayoutMirroring.enabled ? Ui.sp(row.unread ? 44 : 16) : Ui.sp(72)
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - Ui.sp(72) - Ui.sp(row.unread ? 44 : 16)
                    spacing: Ui.sp(2)
                    Row {
                        width: parent.width
                        spacing: Ui.sp(6)
                        Text {
                            objectName: "label"
                            width: parent.width - date.width - Ui.sp(6)
                            elide: Text.ElideRight
                            text: row.user ? row.user.name : ""
                            color: "#212121"
                            font.family: Ui.textFont
                            font.pixelSize: Ui.sp(15)
                            font.bold: row.unread
                        }
                        Text {
                            id: date
                            objectName: "msgDate"
                            text: row.msgDate.trim()
                            color: "#9E9E9E"
                            font.family: Ui.textFont
                            font.pixelSize: Ui.sp(12)
                        }
                    }
                    Text {
                        objectName: "lastMsg"
                        width: parent.width
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        text: row.lastMsg
                        textFormat: Text.PlainText
                        color: "#616161"
                        font.family: Ui.textFont
                        font.pixelSize: Ui.sp(14)
                    }
                }
                Rectangle {
                    objectName: "unreadMsgIndicator"
                    visible: row.unread
                    x: LayoutMirroring.enabled ? Ui.sp(16) : parent.width - Ui.sp(28)
                    anchors.verticalCenter: parent.verticalCenter
                    width: Ui.sp(12)
                    height: width
                    radius: width / 2
                    color: "#FF4081"
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    x: LayoutMirroring.enabled ? 0 : Ui.sp(72)
                    width: parent.width - Ui.sp(72)
                    height: Math.max(1, Ui.sp(1))
                    color: "#EEEEEE"
                }
                MouseArea {
                    id: tap
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: row.clicked()
                }
            }
        }
        Item {
            objectName: "loading"
            visible: frame.sheet.listState !== "normal"
            width: parent.width
            height: Ui.sp(82)
            BusyIndicator {
                anchors.centerIn: parent
                width: Ui.sp(32)
                height: width
            }
        }
    }
}
