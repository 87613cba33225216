import QtQuick
import Lumo.Ui

// The provider button of the sign-in sheet: a glyph beside a Button.
Row {
    id: skin
    property var hostComponent
    spacing: Ui.sp(8)

    Text {
        objectName: "iconLabel"
        anchors.verticalCenter: parent.verticalCenter
        text: skin.hostComponent ? skin.hostComponent.icon : ""
        font.family: Ui.iconFont
        font.pixelSize: Ui.sp(22)
        color: "#717171"
    }
    Button {
        objectName: "button"
        label: skin.hostComponent ? skin.hostComponent.label : ""
        styleName: skin.hostComponent ? skin.hostComponent.buttonStyle : ""
        onClicked: skin.hostComponent.clicked()
    }
}
