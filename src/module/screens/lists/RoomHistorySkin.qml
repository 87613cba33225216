import QtQuick
import Lumo.Ui
import Lumo.Screens

// The recent-broadcasts popup's content: the busy indicator while the owners load, then the
// rooms (the popup puts its rows into "list").
Item {
    id: skin
    required property RoomHistory hostComponent
    readonly property RoomHistory host: hostComponent

    Item {
        objectName: "listWrapper"
        anchors.fill: parent
        IndeterminateIndicator {
            objectName: "busy"
            visible: skin.host.currentState === "loading"
            width: Ui.sp(40)
            height: Ui.sp(40)
            anchors.centerIn: parent
        }
        Flickable {
            objectName: "scroller"
            visible: skin.host.currentState === "loaded"
            anchors.fill: parent
            clip: true
            contentWidth: width
            contentHeight: list.height
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: list
                objectName: "list"
                width: parent.width
            }
        }
    }
}
