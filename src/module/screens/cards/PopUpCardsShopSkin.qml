import QtQuick
import Lumo.Ui
import Lumo.Screens

// The shop's grid; the shop puts its tiles into "tileGroup".
Item {
    id: look
    required property PopUpCardsShop hostComponent
    readonly property PopUpCardsShop host: hostComponent

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: tileGroup.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Grid {
            id: tileGroup
            objectName: "tileGroup"
            width: parent.width
            columns: Math.max(1, Math.floor(width / Ui.sp(104)))
            spacing: 4
            // The tiles size to a column.
            onChildrenChanged: sizeTiles()
            onWidthChanged: sizeTiles()
            function sizeTiles() {
                const w = (width - (columns - 1) * spacing) / columns
                for (let i = 0; i < children.length; ++i) {
                    children[i].width = w
                    children[i].height = (w - 20) * 4 / 3 + 66
                }
            }
        }
    }
}
