import QtQuick
import Lumo.Ui
import Lumo.Economy

// The head with the send button, then the newest gifts and the all-gifts button, or the line
// of a user without gifts.
Column {
    id: look
    required property UserMenuPresentsBlock hostComponent
    readonly property UserMenuPresentsBlock host: hostComponent
    leftPadding: look.host ? look.host.paddingLeft : 0
    rightPadding: look.host ? look.host.paddingRight : 0
    spacing: 8
    onImplicitHeightChanged: if (look.host) look.host.implicitHeight = implicitHeight
    readonly property real inner: width - leftPadding - rightPadding

    Item {
        width: look.inner
        height: 32
        Text {
            objectName: "headLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: look.host ? look.host.str("gifts_block_title") : ""
            textFormat: Text.PlainText
            color: "#212121"
            font.family: Ui.textFont
            font.pixelSize: 16
            font.bold: true
            MouseArea {
                anchors.fill: parent
                onClicked: look.host.headClicked()
            }
        }
        Text {
            objectName: "sendBtn"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: look.host ? look.host.str("send_present") : ""
            textFormat: Text.PlainText
            color: "#0D8DF3"
            font.family: Ui.textFont
            font.pixelSize: 14
            MouseArea {
                anchors.fill: parent
                onClicked: look.host.sendClicked()
            }
        }
    }
    Grid {
        objectName: "presentList"
        width: look.inner
        visible: look.host && look.host.currentState === "presents"
        columns: 6
        onChildrenChanged: sizeCells()
        onWidthChanged: sizeCells()
        function sizeCells() {
            const side = Math.floor(width / columns)
            for (let i = 0; i < children.length; ++i) {
                children[i].width = side
                children[i].height = side
            }
        }
    }
    Text {
        objectName: "allGiftsBut"
        visible: look.host && look.host.currentState === "presents"
        text: look.host ? look.host.moreGiftsText : ""
        textFormat: Text.PlainText
        color: "#0D8DF3"
        font.family: Ui.textFont
        font.pixelSize: 14
        MouseArea {
            anchors.fill: parent
            onClicked: look.host.allGiftsClicked()
        }
    }
    Text {
        objectName: "no_presents"
        visible: look.host && look.host.currentState === "no_presents"
        width: look.inner
        wrapMode: Text.Wrap
        text: look.host ? look.host.str("gifts_block_empty") : ""
        textFormat: Text.PlainText
        color: "#757575"
        font.family: Ui.textFont
        font.pixelSize: 14
    }
}
