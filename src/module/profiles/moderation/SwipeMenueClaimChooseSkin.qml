import QtQuick
import Lumo.Ui
import Lumo.Screens
import Lumo.Profiles
import "qrc:/Lumo/Ui/skins"

// The five reasons of the kind the sheet is in.
SwipeSkinContainerSkin {
    id: frame
    readonly property SwipeMenueClaimChoose sheet: hostComponent as SwipeMenueClaimChoose

    Column {
        objectName: "rows"
        width: parent ? parent.width : 0
        bottomPadding: Ui.sp(16)
        Text {
            objectName: "title"
            width: parent.width
            padding: Ui.sp(16)
            text: frame.sheet ? frame.sheet.title : ""
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(16)
            font.weight: Font.Medium
            color: "#222222"
            wrapMode: Text.Wrap
        }
        Repeater {
            model: frame.sheet ? frame.sheet.entries : []
            SettingButton {
                required property string modelData
                required property int index
                objectName: "entry" + (index + 1)
                width: parent ? parent.width : 0
                isFirst: index === 0
                hideArraw: true
                text: modelData
                onClicked: frame.sheet.entryClicked(index + 1)
            }
        }
    }
}
