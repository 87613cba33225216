import QtQuick
import Lumo.Ui
import Lumo.Chat

// The pack's stickers (the page places them in "tileGroup"), a separator and the bar with the
// user's count, the price and the buy button; a free pack's bar only names the pack.
Item {
    id: pageLook
    required property PageStickers hostComponent
    readonly property PageStickers host: hostComponent
    readonly property int barHeight: 52

    Item {
        id: tileGroup
        objectName: "tileGroup"
        width: parent.width
        height: parent.height - pageLook.barHeight - 1
    }
    Rectangle {
        objectName: "separator"
        y: tileGroup.height
        width: parent.width
        height: 1
        color: "#DDE0E8"
    }
    Item {
        id: bottomBar
        y: tileGroup.height + 1
        width: parent.width
        height: pageLook.barHeight
        Column {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: buyBtn.visible ? buyBtn.left : parent.right
            anchors.rightMargin: 12
            Text {
                objectName: "numLabel"
                width: parent.width
                elide: Text.ElideRight
                text: pageLook.host.free ? pageLook.host.packName
                                         : pageLook.host.myNumStickers + " " + pageLook.host.str("stickers")
                color: "#2B2D32"
                font.pixelSize: 14
                font.bold: true
            }
            Text {
                objectName: "priceLabel"
                visible: !pageLook.host.free
                width: parent.width
                elide: Text.ElideRight
                text: pageLook.host.packName + " · " + pageLook.host.packPrice
                color: "#757575"
                font.pixelSize: 12
            }
        }
        LabelButton {
            id: buyBtn
            objectName: "buyBtn"
            visible: !pageLook.host.free
            showed: !pageLook.host.free
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 12
            width: Ui.sp(130)
            money: pageLook.host.packPrice
            setLbl: pageLook.host.str("alert_btn_buy")
            onClicked: pageLook.host.buyClicked()
        }
    }
}
