import QtQuick
import Lumo.Ui
import Lumo.Screens

// The filter sheet's inside: a caption, the four toggles in a row and the age range.
Column {
    id: content
    property string title: qsTr("Show")
    property string ageTitle: qsTr("Age")
    spacing: Ui.sp(12)
    width: parent ? parent.width : Ui.sp(320)
    padding: Ui.sp(16)

    Text {
        objectName: "label"
        text: content.title
        color: "#212121"
        font.family: Ui.textFont
        font.pixelSize: Ui.sp(16)
        font.weight: Font.Medium
    }
    Row {
        objectName: "buttonsGroup"
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: Ui.sp(8)
        FilterButton { objectName: "male"; icon: "\u2642"; text: "\u2642" }
        FilterButton { objectName: "female"; icon: "\u2640"; text: "\u2640" }
        FilterButton { objectName: "vip"; icon: "\ue809"; text: "VIP" }
        FilterButton { objectName: "withCam"; icon: "\ue817"; text: "\ue817" }
    }
    Text {
        text: content.ageTitle
        color: "#757575"
        font.family: Ui.textFont
        font.pixelSize: Ui.sp(14)
    }
    SliderDualButtonsWithLable {
        id: slider
        objectName: "slider"
        width: content.width - content.leftPadding - content.rightPadding
        height: Ui.sp(46)
        Connections {
            target: slider.slider
            function onSelectionMoved() {
                if (slider.label)
                    slider.label.text = slider.slider.selectedMin + " – " + slider.slider.selectedMax
            }
        }
    }
}
