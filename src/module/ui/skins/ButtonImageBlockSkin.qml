import QtQuick
import Lumo.Ui

// The glyph of a LabelButton and, for coins and energy, the amount after it.
Row {
    id: skin
    required property ButtonImageBlock hostComponent
    spacing: Ui.sp(4)

    Text {
        objectName: "iconLabel"
        y: skin.hostComponent.iconY !== undefined ? Ui.sp(skin.hostComponent.iconY) : 0
        text: skin.hostComponent.glyph
        visible: text.length > 0
        font.family: Ui.iconFont
        font.pixelSize: Ui.sp(skin.hostComponent.glyphSize > 0 ? skin.hostComponent.glyphSize : 18)
        color: "white"
    }
    Loader {
        objectName: "lblMHolder"
        // an emptied Loader keeps its last width: out of the row once the amount has gone
        visible: active
        active: skin.hostComponent.amountShown
        sourceComponent: Text {
            objectName: "lblM"
            text: skin.hostComponent.text
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(16)
            font.bold: true
            color: "white"
        }
    }
}
