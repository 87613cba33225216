import QtQuick
import Lumo.Ui

// The glyph over the caption; in "over" the gap grows by 2 as the top padding shrinks by 2,
// so the glyph rises and the caption stays.
Item {
    id: skin
    required property TouchContextItem hostComponent
    // 24 wide; the labels stay centred and may reach past the sides.
    implicitWidth: Ui.sp(24)
    implicitHeight: Ui.sp(hostComponent.paddingTop) + glyph.implicitHeight + Ui.sp(hostComponent.gap)
                    + caption.implicitHeight + Ui.sp(2)

    Text {
        id: glyph
        objectName: "glyph"
        anchors.horizontalCenter: parent.horizontalCenter
        y: Ui.sp(skin.hostComponent.paddingTop)
        text: skin.hostComponent.icon
        color: skin.hostComponent.color
        font.family: Ui.iconFont
        font.pixelSize: Ui.sp(22)
    }
    Text {
        id: caption
        objectName: "caption"
        anchors.horizontalCenter: parent.horizontalCenter
        y: glyph.y + glyph.implicitHeight + Ui.sp(skin.hostComponent.gap)
        text: skin.hostComponent.text
        color: skin.hostComponent.color
        font.family: Ui.textFont
        font.pixelSize: Ui.sp(11)
    }
}
