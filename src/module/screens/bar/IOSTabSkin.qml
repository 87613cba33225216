import QtQuick
import Lumo.Ui
import Lumo.Screens

// One segment: a background, the rounded segment with its border, and the caption. Right to
// left the control is mirrored, so the rounded corners move to the other side with it.
Item {
    id: tabSkin
    required property IOSTab hostComponent
    readonly property IOSTab host: hostComponent
    readonly property bool mirrored: LayoutMirroring.enabled
    implicitWidth: caption.implicitWidth + Ui.sp(24)
    implicitHeight: Ui.sp(30)

    Item {
        objectName: "background"
        anchors.fill: parent
    }
    IOSTabSegment {
        objectName: "segment"
        anchors.fill: parent
        anchors.topMargin: Ui.sp(8)
        anchors.bottomMargin: Ui.sp(8)
        fillColor: tabSkin.host.segmentFill
        borderColor: tabSkin.host.segmentBorder
        borderWidth: Math.max(1, Ui.sp(1))
        topLeftRadius: Ui.sp(tabSkin.mirrored ? tabSkin.host.topRightRadius : tabSkin.host.topLeftRadius)
        topRightRadius: Ui.sp(tabSkin.mirrored ? tabSkin.host.topLeftRadius : tabSkin.host.topRightRadius)
        bottomRightRadius: Ui.sp(tabSkin.mirrored ? tabSkin.host.bottomLeftRadius : tabSkin.host.bottomRightRadius)
        bottomLeftRadius: Ui.sp(tabSkin.mirrored ? tabSkin.host.bottomRightRadius : tabSkin.host.bottomLeftRadius)
    }
    Text {
        id: caption
        objectName: "label"
        anchors.fill: parent
        anchors.leftMargin: Ui.sp(6)
        anchors.rightMargin: Ui.sp(6)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        text: tabSkin.host.text
        color: tabSkin.host.captionColor
        font.family: Ui.textFont
        font.pixelSize: Ui.sp(14)
        font.weight: Font.Medium
    }
}
