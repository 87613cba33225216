import QtQuick
import Lumo.Ui
import Lumo.Screens

// The follow lists: two tabs over whom the user follows and the user's followers, or the
// viewers' title; then the rows (the popup puts them into "list") or the busy indicator.
Item {
    id: skin
    required property PopupSubscription hostComponent
    readonly property PopupSubscription host: hostComponent
    readonly property bool viewers: host.currentState === "inRoom"

    Item {
        id: head
        objectName: "head"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: Ui.sp(52)
        Row {
            objectName: "tabs"
            visible: !skin.viewers
            anchors.centerIn: parent
            spacing: 0
            Repeater {
                model: [skin.host.firstTabText, skin.host.secondTabText]
                delegate: Rectangle {
                    required property int index
                    required property string modelData
                    readonly property bool active: (index === 0) === (skin.host.currentState === "subs")
                    objectName: index === 0 ? "subsTab" : "fansTab"
                    width: Math.min(Ui.sp(150), (head.width - Ui.sp(64)) / 2)
                    height: Ui.sp(32)
                    radius: Ui.sp(4)
                    color: active ? "#F5A623" : "transparent"
                    border.color: "#F5A623"
                    Text {
                        anchors.fill: parent
                        anchors.margins: Ui.sp(4)
                        text: parent.modelData
                        color: parent.active ? "#FFFFFF" : "#C77F00"
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.family: Ui.textFont
                        font.pixelSize: Ui.sp(14)
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: skin.host.changeList(parent.index === 0)
                    }
                }
            }
        }
        Text {
            objectName: "viewersTitle"
            visible: skin.viewers
            anchors.fill: parent
            anchors.leftMargin: Ui.sp(16)
            anchors.rightMargin: Ui.sp(48)
            text: skin.host.viewersTitle
            color: "#212121"
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(17)
            font.bold: true
        }
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: "#E6E6EA"
        }
    }
    IndeterminateIndicator {
        objectName: "busy"
        visible: skin.host.loading
        width: Ui.sp(40)
        height: Ui.sp(40)
        anchors.centerIn: parent
    }
    Flickable {
        objectName: "scroller"
        visible: skin.host.listVisible
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: head.bottom
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width
        contentHeight: list.height
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: list
            objectName: "list"
            width: parent.width
        }
    }
}
