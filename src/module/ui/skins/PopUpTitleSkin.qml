import QtQuick
import Lumo.Ui

// A framed dialog with a title bar above its content.
Item {
    id: skin
    required property PopUpSkinnable hostComponent
    readonly property PopUpSkinnable host: hostComponent
    readonly property bool compact: host.fullscreen || Ui.w < 500

    Rectangle {
        id: card
        anchors.fill: parent
        radius: host.fullscreen ? 0 : Ui.sp(6)
        color: host.background
        clip: true
    }
    HeadGroup {
        id: headGroup
        objectName: "headGroup"
        width: parent.width
        text: host.title
        titleAlign: host.titleAlign
        mobile: skin.compact
        radius: card.radius
        close: function() { host.close() }
    }
    Item {
        id: contentGroup
        objectName: "contentGroup"
        anchors.top: headGroup.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: Ui.sp(skin.compact ? host.paddingLeftMobile : host.paddingLeft)
        anchors.rightMargin: Ui.sp(skin.compact ? host.paddingRightMobile : host.paddingRight)
        anchors.topMargin: Ui.sp(skin.compact ? host.paddingTopMobile : host.paddingTop)
        anchors.bottomMargin: Ui.sp(skin.compact ? host.paddingBottomMobile : host.paddingBottom)
    }
}
