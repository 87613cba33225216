import QtQuick
import Lumo.Ui
import Lumo.Economy

// The head with the send button, then the grid the sheet fills page by page.
Column {
    id: look
    required property SwipeAllGifts hostComponent
    readonly property SwipeAllGifts host: hostComponent
    width: parent ? parent.width : 320
    spacing: 12

    Item {
        width: parent.width
        height: 36
        Text {
            objectName: "headLabel"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: look.host.str("all_gifts_title")
            textFormat: Text.PlainText
            color: "#212121"
            font.family: Ui.textFont
            font.pixelSize: 20
            font.bold: true
        }
        Text {
            objectName: "giftBtn"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: look.host.str("send_present")
            textFormat: Text.PlainText
            color: "#0D8DF3"
            font.family: Ui.textFont
            font.pixelSize: 15
            MouseArea {
                anchors.fill: parent
                anchors.margins: -8
                onClicked: look.host.giftClicked()
            }
        }
    }
    IndeterminateIndicator {
        objectName: "spinner"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 40
        height: 40
        visible: look.host.currentState === "loading"
    }
    Grid {
        objectName: "presentList"
        width: parent.width
        visible: look.host.currentState !== "loading"
        columns: 4
        onChildrenChanged: sizeCells()
        onWidthChanged: sizeCells()
        // Pages only add cells: the ones already sized are passed over.
        function sizeCells() {
            const side = Math.floor(width / columns)
            for (let i = children.length - 1; i >= 0; --i) {
                if (children[i].width === side && children[i].height === side)
                    continue
                children[i].width = side
                children[i].height = side
            }
        }
    }
}
