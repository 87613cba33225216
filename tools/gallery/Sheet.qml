import QtQuick
import Lumo.Ui

// A sheet with a few actions in its card.
SwipeSkinContainer {
    Column {
        width: parent ? parent.width : 0
        spacing: Ui.sp(10)
        bottomPadding: Ui.sp(20)
        Text {
            width: parent.width
            text: Qt.application.layoutDirection === Qt.RightToLeft ? "المستخدم" : "User menu"
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(18)
            font.weight: Font.Medium
            color: "#212121"
        }
        Repeater {
            model: ["blue", "green", "red"]
            LabelButton { showed: true; width: parent.width; color: modelData; setLbl: modelData; imgType: index === 1 ? "coin" : "none"; money: 40 }
        }
    }
}
