import QtQuick
import Lumo.Ui
import Lumo.Screens

// The catalogue below the action bar: the scrolling masonry whose tiles the screen places in
// `dataGroup`, the busy spinner while loading, and the round filter button.
Item {
    id: skin
    required property PostersScreen hostComponent
    readonly property PostersScreen host: hostComponent
    anchors.fill: parent

    Flickable {
        id: camsList
        objectName: "camsList"
        anchors.fill: parent
        anchors.topMargin: skin.host.topInset
        contentWidth: width
        contentHeight: Math.max(height, skin.host.contentHeight)
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        onContentYChanged: skin.host.scrollPosition = contentY
        onWidthChanged: skin.host.viewportResized(width, height)
        onHeightChanged: skin.host.viewportResized(width, height)
        Item {
            objectName: "dataGroup"
            width: camsList.width
            height: skin.host.contentHeight
        }
    }
    IndeterminateIndicator {
        objectName: "progress"
        visible: skin.host.loading
        anchors.horizontalCenter: parent.horizontalCenter
        y: skin.host.topInset + Ui.sp(18)
        width: Ui.sp(36)
        height: Ui.sp(36)
        z: 1000
    }
    FloatingButton {
        objectName: "filterButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: Ui.sp(16)
        width: Ui.sp(56)
        height: Ui.sp(56)
        onClicked: skin.host.openFilters()
    }
}
