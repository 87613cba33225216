import QtQuick
import QtQuick.Layouts
import Lumo.Ui

// The coloured action bar: the preset fill, the label and the icon block in one row.
Item {
    id: skin
    required property LabelButton hostComponent
    readonly property LabelButton host: hostComponent
    implicitWidth: Math.max(Ui.sp(50), Math.min(grp.implicitWidth + Ui.sp(40),
                                              isNaN(host.maxW) ? 1e9 : Ui.sp(host.maxW)))
    implicitHeight: Ui.sp(42)

    Rectangle {
        id: bgrRect
        objectName: "bgrRect"
        anchors.fill: parent
        visible: !host.invisibleBack
        radius: Ui.sp(4)
        color: host.fillColor
        opacity: host.fillAlpha
        border.width: host.strokeAlpha > 0 ? 1 : 0
        border.color: host.borderColor
    }
    RowLayout {
        id: grp
        objectName: "grp"
        anchors.centerIn: parent
        spacing: host.imgType === "custom" ? Ui.sp(host.gapCustomIcon) : Ui.sp(8)
        Text {
            id: mainText
            objectName: "mainText"
            visible: host.labelInLayout && text.length > 0
            text: host.setLbl
            color: host.labelColor
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(host.fontSizeText)
            font.underline: host.underline
            font.weight: Font.Medium
        }
        ButtonImageBlock {
            id: moneyPic
            objectName: "moneyPic"
            visible: host.imgType !== "none"
            currentState: host.imgType
            text: String(host.money)
            iconText: host.customIcon
            fontSize: host.fontSize
            yCorrection: host.yCorrection
            Layout.leftMargin: host.imgType === "custom" ? Ui.sp(host.leftCustom) : 0
        }
    }
}
