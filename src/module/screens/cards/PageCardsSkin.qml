import QtQuick
import Lumo.Ui
import Lumo.Screens

// The held cards as a grid (the page places its tiles in "tileGroup"), the empty text when
// there are none, and the button to the card shop under them.
Item {
    id: pageLook
    required property PageCards hostComponent
    readonly property PageCards host: hostComponent

    Rectangle {
        anchors.fill: parent
        color: "#FFFFFF"
        radius: 6
    }

    Flickable {
        id: scroller
        objectName: "scroller"
        anchors.fill: parent
        anchors.margins: 16
        anchors.bottomMargin: buyBtn.height + 24
        visible: !pageLook.host.empty
        clip: true
        contentWidth: width
        contentHeight: tileGroup.height
        boundsBehavior: Flickable.StopAtBounds
        Item {
            id: tileGroup
            objectName: "tileGroup"
            width: scroller.width
            height: pageLook.host.gridHeight
        }
    }
    Text {
        objectName: "label"
        visible: pageLook.host.empty
        anchors.centerIn: parent
        anchors.verticalCenterOffset: -buyBtn.height / 2
        width: parent.width - 32
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: pageLook.host.str("cards_empty")
        color: "#757575"
        font.pixelSize: 15
    }
    LabelButton {
        id: buyBtn
        objectName: "buyBtn"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        width: Math.min(parent.width - 32, Ui.sp(220))
        showed: true
        setLbl: pageLook.host.str("cards_buy")
        onClicked: pageLook.host.buyClicked()
    }
}
