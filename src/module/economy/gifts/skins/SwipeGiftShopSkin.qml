import QtQuick
import Lumo.Ui
import Lumo.Economy

// The shop's head and its column of set tiles; the shop puts the tiles into "tileGroup".
Column {
    id: look
    required property SwipeGiftShop hostComponent
    readonly property SwipeGiftShop host: hostComponent
    width: parent ? parent.width : 320
    spacing: 12

    Text {
        objectName: "headLabel"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: look.host.str("gift_shop_title")
        textFormat: Text.PlainText
        color: "#212121"
        font.family: Ui.textFont
        font.pixelSize: 20
        font.bold: true
    }
    IndeterminateIndicator {
        objectName: "spinner"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 40
        height: 40
        visible: look.host.currentState === "loading"
    }
    Column {
        id: tileGroup
        objectName: "tileGroup"
        width: parent.width
        spacing: 8
        onChildrenChanged: sizeTiles()
        onWidthChanged: sizeTiles()
        function sizeTiles() {
            for (let i = 0; i < children.length; ++i)
                children[i].width = width
        }
    }
}
