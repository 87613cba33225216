import QtQuick
import Lumo.Ui

// The provider button of the sign-in sheet: a glyph beside a Button.
Row {
    id: skin
    required property ButtonWithIcon hostComponent
    spacing: Ui.sp(8)

    Text {
        objectName: "iconLabel"
        anchors.verticalCenter: parent.verticalCenter
        text: skin.hostComponent.icon
        font.family: Ui.iconFont
        font.pixelSize: Ui.sp(22)
        color: "#717171"
    }
    Button {
        objectName: "button"
        label: skin.hostComponent.label
        styleName: skin.hostComponent.buttonStyle
        onClicked: skin.hostComponent.clicked()
    }
}
