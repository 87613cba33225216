import QtQuick
import Lumo.Ui

// A text area in a rounded box; the skin class gives both rectangles the host's corner radius
// and the border its weight.
TextAreaRoundSkin {
    id: skin
    Rectangle {
        objectName: "background"
        anchors.fill: parent
        color: "white"
    }
    Rectangle {
        objectName: "border"
        anchors.fill: parent
        color: "transparent"
        border.color: "#DEE0E4"
        border.width: Math.max(1, Ui.sp(1))
    }
    TextEdit {
        objectName: "textDisplay"
        clip: true
        color: skin.hostComponent.textColor
        font.family: Ui.textFont
        font.pixelSize: Ui.sp(skin.hostComponent.fontSize)
        wrapMode: skin.hostComponent.wraps ? TextEdit.Wrap : TextEdit.NoWrap
        selectByMouse: true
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
}
