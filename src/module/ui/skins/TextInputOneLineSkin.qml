import QtQuick
import Lumo.Ui

// The single-line native field and its prompt; the skin class places both.
MobileTextInputSkinOneLile {
    id: skin
    TextInput {
        objectName: "textDisplay"
        clip: true
        color: skin.hostComponent.textColor
        font.family: Ui.textFont
        font.pixelSize: Ui.sp(skin.hostComponent.fontSize)
        selectByMouse: true
        EnterKey.type: skin.hostComponent.enterKeyType
    }
    Text {
        objectName: "promptDisplay"
        visible: skin.hostComponent.promptShown
        text: skin.hostComponent.prompt
        color: skin.hostComponent.promptColor
        font.family: Ui.textFont
        font.pixelSize: Ui.sp(skin.hostComponent.fontSize)
        elide: Text.ElideRight
    }
    Rectangle {
        objectName: "errorBorder"
        anchors.fill: parent
        visible: skin.hostComponent.errorString.length > 0
        color: "transparent"
        radius: Ui.sp(3)
        border.color: "#E53935"
        border.width: Math.max(1, Ui.sp(1))
    }
}
