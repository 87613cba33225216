import QtQuick
import Lumo.Ui

// The chat list's scroll bar: a plain track and a filled thumb, 8 wide, tinted by the chrome
// colour; "inactive" hides the thumb when there is nothing to scroll.
Item {
    id: skin
    required property CustomVScrollBar hostComponent
    readonly property int w: 8
    readonly property bool scrollable: hostComponent.maximum > hostComponent.minimum
    property color chrome: "#7A8794"
    state: !hostComponent.enabled ? "disabled" : scrollable ? "normal" : "inactive"
    implicitWidth: w
    implicitHeight: 10
    opacity: state === "normal" ? 1 : 0.5

    Rectangle {
        id: track
        objectName: "track"
        anchors.fill: parent
        color: Qt.rgba(skin.chrome.r, skin.chrome.g, skin.chrome.b, 0.12)
        opacity: skin.state === "disabled" ? 0.5 : 1
    }
    Rectangle {
        id: thumb
        objectName: "thumb"
        visible: skin.state !== "inactive"
        width: Math.max(8, parent.width)
        readonly property double range: skin.hostComponent.maximum - skin.hostComponent.minimum
        height: Math.max(10, skin.height * skin.hostComponent.pageShare)
        y: range > 0 ? (skin.hostComponent.value - skin.hostComponent.minimum) / range
                       * (skin.height - height) : 0
        color: thumbArea.pressed ? Qt.darker(skin.chrome, 1.3)
                                 : thumbArea.containsMouse ? Qt.lighter(skin.chrome, 1.15)
                                                           : skin.chrome
        MouseArea {
            id: thumbArea
            anchors.fill: parent
            hoverEnabled: true
            property double grabY: 0
            onPressed: mouse => grabY = mouse.y
            onPositionChanged: mouse => {
                if (!pressed)
                    return
                const free = skin.height - thumb.height
                if (free <= 0)
                    return
                const top = Math.max(0, Math.min(free, thumb.y + mouse.y - grabY))
                skin.hostComponent.value = skin.hostComponent.minimum + top / free * thumb.range
            }
        }
    }
}
