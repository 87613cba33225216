import QtQuick
import QtQuick.Controls
import Lumo.Ui
import Lumo.Economy

// The recipient, the gift, the comment and the send button.
Column {
    id: look
    required property SwipeGiftPurchase hostComponent
    readonly property SwipeGiftPurchase host: hostComponent
    width: parent ? parent.width : 320
    spacing: 12

    Row {
        objectName: "userLink"
        spacing: 10
        anchors.horizontalCenter: parent.horizontalCenter
        BitmapImageWithLoader {
            objectName: "avatar"
            width: 40
            height: 40
            avaUrl: look.host.recipientAvatar
        }
        Text {
            objectName: "nickLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: look.host.recipientName
            textFormat: Text.PlainText
            color: "#212121"
            font.family: Ui.textFont
            font.pixelSize: 16
            font.bold: true
        }
    }
    BitmapImageWithLoader {
        objectName: "pic"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 128
        height: 128
        visible: look.host.gift !== ""
        url: look.host.giftPicture
    }
    Text {
        objectName: "giftLabel"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: look.host.giftName
        textFormat: Text.PlainText
        color: "#212121"
        font.family: Ui.textFont
        font.pixelSize: 16
    }
    Text {
        objectName: "commentLabel"
        width: parent.width
        text: look.host.str("gift_comment_label")
        textFormat: Text.PlainText
        color: "#757575"
        font.family: Ui.textFont
        font.pixelSize: 13
    }
    TextArea {
        id: input
        objectName: "inputCommentsPresent"
        width: parent.width
        height: 72
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        placeholderText: look.host.str("gift_comment_prompt")
        font.family: Ui.textFont
        font.pixelSize: 14
        // Recomputed on every resize of the input.
        leftPadding: width > 0 ? look.host.commentLeftPadding() : 16
        rightPadding: width > 0 ? look.host.commentRightPadding() : 8
        onTextChanged: look.host.comment = text
        background: Rectangle {
            radius: 4
            border.color: "#BDBDBD"
            color: "#FFFFFF"
        }
    }
    Rectangle {
        objectName: "button"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.max(160, sendLabel.implicitWidth + 32)
        height: 40
        radius: 20
        color: "#4CAF50"
        Text {
            id: sendLabel
            anchors.centerIn: parent
            text: look.host.str("send_present") + "  " + look.host.priceText
            textFormat: Text.PlainText
            color: "#FFFFFF"
            font.family: Ui.textFont
            font.pixelSize: 15
            font.bold: true
        }
        MouseArea {
            anchors.fill: parent
            onClicked: look.host.buyThisPresent()
        }
    }
}
