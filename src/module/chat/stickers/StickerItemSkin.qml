import QtQuick
import Lumo.Ui
import Lumo.Chat

// One sticker; under the pointer it rises by 2 and casts a shadow.
Item {
    id: tileLook
    required property StickerItem hostComponent
    readonly property StickerItem host: hostComponent
    readonly property real side: Math.max(0, Math.min(width, height) - 8)

    Rectangle {
        objectName: "shadowFilter"
        visible: tileLook.host.hovered
        x: image.x + 2
        y: image.y + 3
        width: image.width
        height: image.height
        radius: 8
        color: "#26000000"
    }
    BitmapImageWithLoader {
        id: image
        objectName: "image"
        width: tileLook.side
        height: tileLook.side
        x: (tileLook.width - width) / 2
        y: (tileLook.height - height) / 2 - (tileLook.host.hovered ? 2 : 0)
        url: tileLook.host.pictureUrl
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: tileLook.host.hovered = true
        onExited: tileLook.host.hovered = false
        onClicked: tileLook.host.clicked()
    }
}
