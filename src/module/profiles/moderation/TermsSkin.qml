import QtQuick
import Lumo.Ui
import Lumo.Profiles

// The rules wizard's page: its picture, its text, the three page marks, the confirm control
// and the page's link label; the cross in the corner.
Item {
    id: skin
    required property Terms hostComponent
    readonly property Terms host: hostComponent

    Rectangle {
        anchors.fill: parent
        color: "#FFFFFF"
        MouseArea { anchors.fill: parent } // taps stay on the wizard
    }
    Column {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: Ui.sp(24)
        spacing: Ui.sp(18)
        Image {
            objectName: "picture"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, Ui.sp(260))
            height: Math.min(skin.height * 0.35, width)
            fillMode: Image.PreserveAspectFit
            source: skin.host ? skin.host.pictureUrl : ""
        }
        Text {
            objectName: "text"
            width: parent.width
            text: skin.host ? skin.host.pageText : ""
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: "#333333"
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(16)
        }
        Row {
            objectName: "marks"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Ui.sp(10)
            Repeater {
                model: 3
                delegate: Rectangle {
                    required property int index
                    objectName: "mark" + index
                    width: Ui.sp(10)
                    height: width
                    radius: width / 2
                    color: skin.host && skin.host.pageIndex === index ? "#F8A30A" : "#D5D8DE"
                }
            }
        }
        Rectangle {
            objectName: "info"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(parent.width, Ui.sp(260))
            height: Ui.sp(44)
            radius: Ui.sp(22)
            color: "#F8A30A"
            Text {
                anchors.fill: parent
                anchors.margins: Ui.sp(6)
                text: skin.host ? skin.host.linkText : ""
                color: "#FFFFFF"
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.family: Ui.textFont
                font.pixelSize: Ui.sp(15)
                font.bold: true
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: skin.host.infoClicked()
            }
        }
    }
    Text {
        objectName: "close"
        anchors.top: parent.top
        anchors.right: parent.right
        width: Ui.sp(44)
        height: Ui.sp(44)
        text: "\u2715"
        color: "#8A8F99"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: Ui.sp(20)
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: skin.host.closeClicked()
        }
    }
}
