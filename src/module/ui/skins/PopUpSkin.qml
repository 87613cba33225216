import QtQuick
import Lumo.Ui

// A framed dialog without a title: the host's background, its content and a close cross.
Item {
    id: skin
    required property PopUpSkinnable hostComponent
    readonly property PopUpSkinnable host: hostComponent
    readonly property bool compact: host.fullscreen || Ui.w < 500

    Rectangle { anchors.fill: parent; anchors.margins: -1; radius: Ui.sp(7); color: "#22000000" }
    Rectangle {
        anchors.fill: parent
        radius: host.fullscreen ? 0 : Ui.sp(6)
        color: host.background
    }
    Item {
        id: contentGroup
        objectName: "contentGroup"
        anchors.fill: parent
        anchors.leftMargin: Ui.sp(skin.compact ? host.paddingLeftMobile : host.paddingLeft)
        anchors.rightMargin: Ui.sp(skin.compact ? host.paddingRightMobile : host.paddingRight)
        anchors.topMargin: Ui.sp(skin.compact ? host.paddingTopMobile : host.paddingTop)
        anchors.bottomMargin: Ui.sp(skin.compact ? host.paddingBottomMobile : host.paddingBottom)
    }
    FontelloButton {
        objectName: "crossLabel"
        anchors.top: parent.top
        anchors.right: parent.right
        text: "\ue826"
        fontSize: 18
        onClicked: host.close()
    }
}
