import QtQuick
import QtQuick.Layouts
import Lumo.Ui
import Lumo.Banner

// The banner's look: a dark translucent card with its shadow, the picture at the start, the
// texts, the caller's content and the button row in one column, the countdown at the end.
Item {
    id: skin
    required property UpMessage hostComponent
    readonly property UpMessage host: hostComponent
    readonly property bool hasButtons: host.buttonLabels.length > 0
    readonly property real margin: Ui.sp(6)
    // Placed by x, which mirroring leaves alone: right-to-left swaps the sides here.
    readonly property bool mirrored: LayoutMirroring.enabled
    implicitHeight: card.height + 2 * margin

    Rectangle {
        id: shadow
        objectName: "shadow"
        x: card.x - Ui.sp(1); y: card.y + Ui.sp(1)
        width: card.width + Ui.sp(2); height: card.height + Ui.sp(3)
        radius: card.radius + Ui.sp(1)
        color: Qt.rgba(0, 0, 0, 0.35)
    }

    Rectangle {
        id: card
        objectName: "card"
        x: skin.margin; y: skin.margin
        width: skin.width - 2 * skin.margin
        height: Math.max(vGroup.y + vGroup.height + (skin.hasButtons ? Ui.sp(2) : Ui.sp(14)),
                         host.hasBitmap ? Ui.sp(24 + 62 + 14) : 0)
        radius: Ui.sp(8)
        color: Qt.rgba(0.08, 0.09, 0.11, 0.88)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.08)

        BannerPicture {
            id: image
            objectName: "image"
            visible: host.hasBitmap
            image: host.bitmap
            readonly property real start: Ui.sp(14) - (height - Ui.sp(62)) / 2
            x: skin.mirrored ? card.width - start - width : start
            y: Ui.sp(host.imageTop)
            height: Ui.sp(host.imageHeight)
            width: implicitWidth
        }

        Text {
            id: timeLabel
            objectName: "timeLabel"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: Ui.sp(8)
            text: host.timeLabel
            color: Qt.rgba(1, 1, 1, 0.5)
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(11)
        }

        ColumnLayout {
            id: vGroup
            objectName: "vGroup"
            readonly property real start: host.hasBitmap ? Ui.sp(14 + 8) + Ui.sp(62) * Math.min(2, image.implicitWidth / Math.max(1, image.height)) : Ui.sp(16)
            x: skin.mirrored ? Ui.sp(26) : start
            y: Ui.sp(14)
            width: card.width - start - Ui.sp(26)
            height: Math.max(implicitHeight, host.hasBitmap && skin.hasButtons ? Ui.sp(102) - y : 0)
            spacing: Ui.sp(4)

            Text {
                id: titleLabel
                objectName: "title"
                Layout.fillWidth: true
                visible: host.hasTitle
                text: host.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: "white"
                font.family: Ui.textFont
                font.pixelSize: Ui.sp(15)
                font.weight: Font.Medium
            }
            Text {
                id: mainText
                objectName: "mainText"
                Layout.fillWidth: true
                text: host.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Qt.rgba(1, 1, 1, 0.88)
                font.family: Ui.textFont
                font.pixelSize: Ui.sp(13)
                lineHeight: 1.1
            }
            Item {
                id: contentGroup
                objectName: "contentGroup"
                Layout.fillWidth: true
                implicitHeight: childrenRect.height
                visible: children.length > 0
            }
            Item {
                objectName: "spacer"
                visible: skin.hasButtons
                Layout.fillHeight: true
                Layout.minimumHeight: Ui.sp(18)
            }
            RowLayout {
                id: buttonRow
                objectName: "buttonRow"
                visible: skin.hasButtons
                Layout.fillWidth: true
                Layout.leftMargin: -(vGroup.start - Ui.sp(8))
                spacing: 0
                Repeater {
                    model: host.buttonLabels
                    delegate: Item {
                        required property int index
                        required property string modelData
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        implicitHeight: Ui.sp(40)
                        Rectangle {
                            id: separator
                            objectName: "separator"
                            visible: index > 0
                            width: 1
                            height: Ui.sp(24)
                            anchors.verticalCenter: parent.verticalCenter
                            color: "#676767"
                        }
                        Button {
                            objectName: "button" + index
                            anchors.left: parent.left
                            anchors.leftMargin: 1
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            styleName: "linkButton"
                            label: modelData
                            color: Qt.rgba(1, 1, 1, 0.5)
                            onClicked: host.buttonClicked(index)
                        }
                    }
                }
            }
        }
    }
}
