import QtQuick
import Lumo.Ui
import Lumo.Economy

// The VIP offer: its picture, what VIP gives, and the buy button with the price in coins.
Item {
    id: look
    required property PopupBuyVIP hostComponent
    readonly property PopupBuyVIP host: hostComponent

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            width: parent.width
            spacing: 12
            topPadding: 8
            BitmapImageWithLoader {
                objectName: "picture"
                anchors.horizontalCenter: parent.horizontalCenter
                url: look.host.pictureUrl
                width: 134
                height: 102
            }
            Text {
                objectName: "mainText"
                width: parent.width - 32
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: look.host.str("vip_shop_text")
                font.family: Ui.textFont
                font.pixelSize: 14
                color: "#232323"
            }
            LabelButton {
                objectName: "leftBtn"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width - 32, 260)
                showed: true
                money: look.host.price
                setLbl: look.host.str("buy_vip") + " · " + look.host.priceText
                onClicked: look.host.buyClicked()
            }
        }
    }
}
