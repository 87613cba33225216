import QtQuick
import Lumo.Ui
import Lumo.Profiles

// The birthday picker: a title bar and one list in a box, the whole screen on a small one.
Item {
    id: skin
    required property PopupBuyPresent hostComponent
    readonly property PopupBuyPresent host: hostComponent

    Rectangle {
        anchors.fill: parent
        color: "#80000000"
        MouseArea { anchors.fill: parent } // taps stay on the picker
    }
    Rectangle {
        objectName: "box"
        anchors.centerIn: parent
        width: skin.host && !skin.host.mobile ? Ui.sp(skin.host.bgrW) : parent.width
        height: skin.host && !skin.host.mobile ? Ui.sp(skin.host.bgrH) : parent.height
        color: "#FFFFFF"
        radius: skin.host && skin.host.mobile ? 0 : Ui.sp(4)
        clip: true
        Rectangle {
            id: headGroup
            objectName: "headGroup"
            anchors.left: parent.left
            anchors.right: parent.right
            height: Ui.sp(48)
            color: "#F5F6FA"
            Text {
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.right: cross.left
                anchors.leftMargin: Ui.sp(16)
                text: skin.host ? skin.host.str("birthday_title_" + skin.host.newState) : ""
                color: "#222222"
                font.family: Ui.textFont
                font.pixelSize: Ui.sp(16)
                font.weight: Font.Medium
                elide: Text.ElideRight
            }
            Text {
                id: cross
                objectName: "crossLabel"
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                anchors.rightMargin: Ui.sp(16)
                text: "\u2715"
                color: "#666666"
                font.pixelSize: Ui.sp(18)
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -Ui.sp(10)
                    onClicked: skin.host.hide()
                }
            }
        }
        ListView {
            id: presentList
            objectName: "presentList"
            anchors.top: headGroup.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            clip: true
            model: skin.host ? skin.host.rows : []
            delegate: PopupBuyPresentInnerClass0 {
                width: presentList.width
                onTapped: skin.host.rowTapped(index)
            }
            // The current row comes into view once the list has its rows.
            onCountChanged: Qt.callLater(function () {
                if (skin.host)
                    presentList.positionViewAtIndex(skin.host.currentIndex, ListView.Center)
            })
        }
    }
}
