import QtQuick
import Lumo.Ui

// A thin track with a rounded thumb; dragging the thumb moves the viewport.
Item {
    id: skin
    required property CustomVScrollBar hostComponent
    implicitWidth: Ui.sp(6)
    visible: hostComponent.maximum > hostComponent.minimum

    Rectangle {
        objectName: "track"
        anchors.fill: parent
        radius: width / 2
        color: "#14000000"
    }
    Rectangle {
        id: thumb
        objectName: "thumb"
        width: parent.width
        radius: width / 2
        color: "#66000000"
        height: Math.max(Ui.sp(24), skin.height * skin.hostComponent.pageShare)
        readonly property double range: skin.hostComponent.maximum - skin.hostComponent.minimum
        y: range > 0 ? (skin.hostComponent.value - skin.hostComponent.minimum) / range
                       * (skin.height - height) : 0

        MouseArea {
            anchors.fill: parent
            anchors.leftMargin: -Ui.sp(6)
            property double grabY: 0
            onPressed: mouse => grabY = mouse.y
            onPositionChanged: mouse => {
                const free = skin.height - thumb.height
                if (free <= 0)
                    return
                const top = Math.max(0, Math.min(free, thumb.y + mouse.y - grabY))
                skin.hostComponent.value = skin.hostComponent.minimum + top / free * thumb.range
            }
        }
    }
}
