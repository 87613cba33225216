import QtQuick
import Lumo.Ui
import Lumo.Screens

// The summary of the own broadcast: the reward card's line, the four figures and the share
// button.
Column {
    id: endLook
    required property SwipeBroadcastEnd hostComponent
    readonly property SwipeBroadcastEnd host: hostComponent
    width: parent ? parent.width : Ui.sp(320)
    spacing: Ui.sp(16)

    Text {
        objectName: "title"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: endLook.host.str("broadcast_end_title")
        color: "#212121"
        font.family: Ui.textFont
        font.pixelSize: Ui.sp(20)
        font.bold: true
    }
    Item {
        id: descrGroup
        objectName: "descrGroup"
        width: parent.width
        height: Math.max(cardPicture.height, reward.implicitHeight)
        Rectangle {
            id: cardPicture
            objectName: "cardPicture"
            width: Ui.sp(56)
            height: Ui.sp(72)
            radius: Ui.sp(6)
            anchors.right: parent.right
            color: "#FFE0B2"
            Text {
                anchors.centerIn: parent
                text: "\ue813"
                font.family: Ui.iconFont
                font.pixelSize: Ui.sp(28)
                color: "#FB8C00"
            }
        }
        Text {
            id: reward
            objectName: "rewardLine"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            // the card's picture and its gap keep the rest of the row
            width: Math.max(Ui.sp(120), parent.width - cardPicture.width - Ui.sp(12))
            wrapMode: Text.Wrap
            textFormat: Text.RichText
            text: endLook.host.rewardLine
            color: "#757575"
            font.family: "RobotoRegular"
            font.pixelSize: Ui.sp(14)
            onLinkActivated: endLook.host.cardClicked()
        }
    }
    Grid {
        objectName: "figures"
        width: parent.width
        columns: 2
        rowSpacing: Ui.sp(12)
        Repeater {
            model: [
                { key: "broadcast_end_minutes", value: endLook.host.minutes, glyph: "\ue817" },
                { key: "broadcast_end_viewers", value: endLook.host.viewersCount, glyph: "\ue80c" },
                { key: "broadcast_end_likes", value: endLook.host.likes, glyph: "\ue805" },
                { key: "broadcast_end_shares", value: endLook.host.shares, glyph: "\ue859" }
            ]
            Column {
                required property var modelData
                objectName: "figure_" + modelData.key
                width: endLook.width / 2
                spacing: Ui.sp(2)
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: String(modelData.value)
                    color: "#212121"
                    font.family: Ui.textFont
                    font.pixelSize: Ui.sp(24)
                    font.bold: true
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: endLook.host.str(modelData.key)
                    color: "#757575"
                    font.family: Ui.textFont
                    font.pixelSize: Ui.sp(13)
                }
            }
        }
    }
    LabelButton {
        objectName: "share"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, Ui.sp(240))
        showed: true
        color: "blue"
        setLbl: endLook.host.str("broadcast_end_share")
        onClicked: endLook.host.shareClicked()
    }
}
