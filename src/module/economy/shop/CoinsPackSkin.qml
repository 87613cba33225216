import QtQuick
import Lumo.Ui
import Lumo.Economy

// A shop tile: the picture, the amount line and the price line; an effect fills the tile.
Item {
    id: look
    required property CoinsPack hostComponent
    readonly property CoinsPack host: hostComponent
    readonly property bool effect: host.currentState === "effect"

    Rectangle {
        objectName: "background"
        width: parent.width
        height: look.effect ? parent.height : 196
        radius: 6
        color: look.effect ? "#2B2B3A" : "#FFFFFF"
        border.color: "#1F000000"
    }
    BitmapImageWithLoader {
        id: bigImage
        objectName: "bigImage"
        url: look.host.pictureUrl
        x: look.effect ? 0 : (parent.width - width) / 2
        y: look.effect ? 0 : (look.host.currentState === "cats" ? 22 : 16)
        width: look.effect ? parent.width
             : look.host.currentState === "cats" ? 115 : 134
        height: look.effect ? parent.height
              : look.host.currentState === "cats" ? 77 : 102
    }
    Rectangle {
        objectName: "effectBar"
        visible: look.effect
        anchors.bottom: parent.bottom
        width: parent.width
        height: 48
        color: "#99000000"
    }
    Rectangle {
        objectName: "separator"
        visible: !look.effect
        x: 12
        width: parent.width - 24
        y: 140
        height: 1
        color: "#E0E0E0"
    }
    Text {
        id: numLabel
        objectName: "numLabel"
        visible: look.host.amountVisible
        anchors.horizontalCenter: parent.horizontalCenter
        y: 124 - height / 2
        width: parent.width - 8
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: look.host.amountText
        font.family: Ui.textFont
        font.pixelSize: 15
        font.bold: true
        color: "#232323"
    }
    Row {
        id: costGroup
        objectName: "costGroup"
        spacing: 2
        layoutDirection: look.effect ? Qt.RightToLeft : Qt.application.layoutDirection
        anchors.horizontalCenter: look.effect ? undefined : parent.horizontalCenter
        anchors.right: look.effect ? parent.right : undefined
        anchors.rightMargin: 8
        height: look.effect ? 48 : implicitHeight
        y: look.effect ? parent.height - 48 : 196 - 17 - height
        Text {
            objectName: "coinIcon"
            visible: look.host.costInt > 0 && look.host.currentState !== "confirmation"
                     && look.host.currentState !== "coins"
            anchors.verticalCenter: parent.verticalCenter
            text: "●"
            font.pixelSize: 12
            color: "#F9A825"
        }
        Text {
            id: costLabel
            objectName: "costLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: look.host.priceText
            font.family: Ui.textFont
            font.pixelSize: 14
            color: look.host.priceColor
        }
    }
    MouseArea {
        anchors.fill: parent
        enabled: look.host.takesTaps
        cursorShape: look.host.takesTaps ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: look.host.clicked()
    }
}
