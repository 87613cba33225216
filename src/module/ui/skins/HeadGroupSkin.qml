import QtQuick
import Lumo.Ui

// The title bar: the title and a close glyph that closes on press.
Item {
    id: skin
    required property HeadGroup hostComponent
    readonly property HeadGroup host: hostComponent
    implicitHeight: Ui.sp(host.mobile ? 48 : 56)

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        color: "#FFFFFF"
        radius: host.radius
        // square lower corners: only the card's upper corners are rounded
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: parent.radius; color: parent.color }
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#E4E6EE" }
    }
    Item {
        id: hGroup
        objectName: "hGroup"
        anchors.fill: parent
        anchors.leftMargin: Ui.sp(8)
        anchors.rightMargin: Ui.sp(8)
        // The same room on both sides keeps the title centred on the bar, whichever glyph shows.
        readonly property real side: Math.max(closeMobile.visible ? closeMobile.width : 0,
                                              close.visible ? close.width : 0) + Ui.sp(8)
        FontelloButton {
            id: closeMobile
            objectName: "closeMobile"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            showed: host.mobile && !host.cantClose
            text: "\ue825"
            transform: Scale { origin.x: closeMobile.width / 2; xScale: closeMobile.LayoutMirroring.enabled ? -1 : 1 }
            onPressed: host.closePressed()
        }
        Text {
            id: head
            objectName: "head"
            anchors.fill: parent
            anchors.leftMargin: host.titleAlign === "start" ? Ui.sp(8) + (closeMobile.visible ? closeMobile.width : 0) : hGroup.side
            anchors.rightMargin: host.titleAlign === "start" ? Ui.sp(8) + (close.visible ? close.width : 0) : hGroup.side
            verticalAlignment: Text.AlignVCenter
            text: host.text
            // a long title takes a second line before it is cut
            wrapMode: Text.Wrap
            maximumLineCount: 2
            lineHeight: 0.9
            elide: Text.ElideRight
            horizontalAlignment: host.titleAlign === "start" ? Text.AlignLeft : Text.AlignHCenter
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(18)
            font.weight: Font.Medium
            color: "#212121"
        }
        FontelloButton {
            id: close
            objectName: "close"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            showed: !host.mobile && !host.cantClose
            text: "\ue826"
            fontSize: 20
            onPressed: host.closePressed()
        }
    }
}
