import QtQuick
import Lumo.Ui

// The range slider with its label to the right, 16 apart, centred in a 46-high row.
Row {
    id: skin
    required property SliderDualButtonsWithLable hostComponent
    spacing: Ui.sp(16)
    height: Ui.sp(46)

    SliderDualButtons {
        objectName: "slider"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, skin.hostComponent.width - label.width - skin.spacing)
    }
    Text {
        id: label
        objectName: "label"
        anchors.verticalCenter: parent.verticalCenter
        font.family: Ui.textFont
        font.pixelSize: Ui.sp(14)
        color: "#212121"
    }
}
