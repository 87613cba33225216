import QtQuick
import Lumo.Ui

// A framed dialog with a title, for the sheet-over-dialog shot.
PopUpSkinnable {
    title: Qt.application.layoutDirection === Qt.RightToLeft ? "الإعدادات" : "Settings"
    implicitWidth: Ui.sp(420)
    implicitHeight: Ui.sp(300)
    Column {
        spacing: Ui.sp(12)
        width: parent ? parent.width : 0
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: Qt.application.layoutDirection === Qt.RightToLeft ? "هذه نافذة حوار تحت القائمة."
                                                                    : "A dialog lying under a sheet."
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(16)
            color: "#424242"
        }
        LabelButton { showed: true; color: "green"; setLbl: "OK"; width: Ui.sp(160); anchors.horizontalCenter: parent.horizontalCenter }
    }
}
