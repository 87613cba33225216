import QtQuick
import Lumo.Ui

// The multi-line native field and its prompt, both at the top-left padding.
MobileTextInputSkinMultiline {
    id: skin
    TextEdit {
        objectName: "textDisplay"
        clip: true
        color: skin.hostComponent.textColor
        font.family: Ui.textFont
        font.pixelSize: Ui.sp(skin.hostComponent.fontSize)
        wrapMode: skin.hostComponent.wraps ? TextEdit.Wrap : TextEdit.NoWrap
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
        wrapMode: Text.Wrap
    }
    Rectangle {
        objectName: "errorBorder"
        anchors.fill: parent
        visible: skin.hostComponent.errorString.length > 0
        color: "transparent"
        border.color: "#E53935"
        border.width: Math.max(1, Ui.sp(1))
    }
}
