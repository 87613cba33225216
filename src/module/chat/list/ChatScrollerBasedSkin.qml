import QtQuick
import Lumo.Ui
import Lumo.Chat

// The chat list's look: the view fills the list, the chat bar lies along its right edge;
// over the video the bar is the invisible one.
Item {
    id: skin
    required property ChatScrollerBased hostComponent
    readonly property bool overlay: hostComponent.currentState === "popup"
    anchors.fill: parent
    z: 2 // over the renderers

    CustomVScrollBar {
        id: bar
        objectName: "scrollBar"
        visible: !skin.overlay
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 8
        viewport: skin.overlay ? null : skin.hostComponent.dataGroup
        skin: Component { ChatVSB {} }
    }
    ScrollInvisible {
        objectName: "invisibleBar"
        visible: skin.overlay
        anchors.fill: parent
        hostComponent: skin.overlay ? skin.hostComponent.dataGroup : null
    }
}
