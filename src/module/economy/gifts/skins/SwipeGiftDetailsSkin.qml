import QtQuick
import Lumo.Ui
import Lumo.Economy

// The gift, its message and sender, and the actions of its state.
Column {
    id: look
    required property SwipeGiftDetails hostComponent
    readonly property SwipeGiftDetails host: hostComponent
    readonly property bool mine: look.host && look.host.currentState === "my_gift"
    width: parent ? parent.width : 320
    spacing: 12

    BitmapImageWithLoader {
        objectName: "pic"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 128
        height: 128
        url: look.host ? look.host.giftPicture : ""
        opacity: look.host && look.host.isGiftBroken ? 0.4 : 1
    }
    Text {
        objectName: "nameLabel"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: look.host ? look.host.giftName : ""
        textFormat: Text.PlainText
        color: "#212121"
        font.family: Ui.textFont
        font.pixelSize: 18
        font.bold: true
    }
    Text {
        objectName: "fromLabel"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        visible: text !== ""
        text: look.host ? look.host.fromName : ""
        textFormat: Text.PlainText
        color: "#757575"
        font.family: Ui.textFont
        font.pixelSize: 14
    }
    Text {
        objectName: "giftText"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        visible: text !== ""
        text: look.host ? look.host.giftText : ""
        textFormat: Text.PlainText
        color: "#424242"
        font.family: Ui.textFont
        font.pixelSize: 15
    }
    Rectangle {
        objectName: "sellRow"
        width: parent.width
        height: 44
        visible: look.mine && look.host.sellVisible
        radius: 4
        color: "#F5F5F5"
        Text {
            anchors.centerIn: parent
            text: look.host ? look.host.str("gift_sell_for_money") + "  " + look.host.moneyForGift : ""
            textFormat: Text.PlainText
            color: "#212121"
            font.family: Ui.textFont
            font.pixelSize: 15
        }
        MouseArea {
            anchors.fill: parent
            onClicked: look.host.sell()
        }
    }
    Rectangle {
        objectName: "dismantleRow"
        width: parent.width
        height: 44
        visible: look.mine && !look.host.isGiftBroken
        radius: 4
        color: "#F5F5F5"
        Text {
            anchors.centerIn: parent
            text: look.host ? look.host.str("dismantle_gift") : ""
            textFormat: Text.PlainText
            color: "#212121"
            font.family: Ui.textFont
            font.pixelSize: 15
        }
        MouseArea {
            anchors.fill: parent
            onClicked: look.host.dismantle()
        }
    }
    Text {
        objectName: "brokenLabel"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        visible: look.mine && look.host.isGiftBroken
        text: look.host ? look.host.str("gift_gone") : ""
        textFormat: Text.PlainText
        color: "#9E9E9E"
        font.family: Ui.textFont
        font.pixelSize: 13
    }
    Rectangle {
        objectName: "button"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: !look.mine
        width: Math.max(160, buyLabel.implicitWidth + 32)
        height: 40
        radius: 20
        color: look.host && look.host.currentState === "other_gift" ? "#4CAF50" : "transparent"
        border.color: "#4CAF50"
        border.width: 2
        Text {
            id: buyLabel
            anchors.centerIn: parent
            text: look.host ? (look.host.currentState === "other_gift"
                               ? look.host.str("gift_buy_for_me") + "  " + look.host.priceText
                               : look.host.str("gift_not_for_sale")) : ""
            textFormat: Text.PlainText
            color: look.host && look.host.currentState === "other_gift" ? "#FFFFFF" : "#4CAF50"
            font.family: Ui.textFont
            font.pixelSize: 15
            font.bold: true
        }
        MouseArea {
            anchors.fill: parent
            enabled: look.host && look.host.currentState === "other_gift"
            cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
            onClicked: look.host.buy()
        }
    }
    Text {
        objectName: "askGift"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        visible: look.host && look.host.currentState === "other_gift"
        text: look.host ? look.host.str("gift_ask_friends") : ""
        textFormat: Text.PlainText
        color: "#0D8DF3"
        font.family: Ui.textFont
        font.pixelSize: 14
        MouseArea {
            anchors.fill: parent
            onClicked: look.host.askFriends()
        }
    }
}
