import QtQuick
import Lumo.Ui
import Lumo.Screens

// Over the whole layer: a grey veil, a card with the text, the buy button, the
// help link and a close cross.
Item {
    id: look
    required property PopUpLowLvl hostComponent
    readonly property PopUpLowLvl host: hostComponent

    Rectangle {
        objectName: "grayBgr"
        anchors.fill: parent
        color: "#B3000000"
        MouseArea { anchors.fill: parent }
    }
    Rectangle {
        id: card
        objectName: "info"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, Ui.sp(320))
        height: column.height + 48
        radius: 6
        color: "#FFFFFF"
        Column {
            id: column
            anchors.centerIn: parent
            width: parent.width - 32
            spacing: 12
            Text {
                objectName: "text"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: look.host.str("low_lvl_text")
                font.pixelSize: 15
                color: "#212121"
            }
            LabelButton {
                objectName: "buyButton"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, Ui.sp(220))
                showed: true
                setLbl: look.host.str("low_lvl_buy")
                onClicked: look.host.buyClicked()
            }
            Text {
                objectName: "linkButton"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: look.host.str("low_lvl_help")
                font.pixelSize: 14
                font.underline: true
                color: "#2196F3"
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: look.host.helpClicked()
                }
            }
        }
        Text {
            objectName: "close"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 8
            text: "✕"
            font.pixelSize: 18
            color: "#757575"
            MouseArea {
                anchors.fill: parent
                anchors.margins: -8
                onClicked: look.host.closeClicked()
            }
        }
    }
}
