import QtQuick
import Lumo.Ui
import Lumo.Economy

// The shop's tile grid; the popup puts its tiles into "buyingList" and sets the columns.
Item {
    id: look
    required property PopupShortStore hostComponent
    readonly property PopupShortStore host: hostComponent

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: buyingList.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Grid {
            id: buyingList
            objectName: "buyingList"
            anchors.horizontalCenter: parent.horizontalCenter
            columns: Math.max(1, look.host.columns)
            spacing: 8
            layoutDirection: Qt.application.layoutDirection
            onChildrenChanged: sizeTiles()
            Connections {
                target: look.host
                function onLayoutChanged() { buyingList.sizeTiles() }
            }
            function sizeTiles() {
                for (let i = 0; i < children.length; ++i) {
                    children[i].width = look.host.columnWidth
                    children[i].height = look.host.rowHeight > 0 ? look.host.rowHeight : 198
                }
            }
        }
    }
}
