import QtQuick
import Lumo.Ui
import Lumo.Screens

// The filter sheet's inside: a caption, the four toggles in a row and the age range.
Column {
    id: content
    property string title: qsTr("Show")
    property string ageTitle: qsTr("Age")
    property string menText: qsTr("Men")
    property string womenText: qsTr("Women")
    property string camText: qsTr("Live")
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
        FilterButton { objectName: "male"; icon: "\ue8a0"; text: content.menText }
        FilterButton { objectName: "female"; icon: "\ue8a1"; text: content.womenText }
        FilterButton { objectName: "vip"; icon: "\ue809"; text: "VIP" }
        FilterButton { objectName: "withCam"; icon: "\ue817"; text: content.camText }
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
