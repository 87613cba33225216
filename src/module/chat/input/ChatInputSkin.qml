import QtQuick
import Lumo.Ui
import Lumo.Chat

// The input bar: the field, the sticker button, the line's energy price and the send button;
// a refused line says why above the bar.
Item {
    id: skin
    required property ChatInput hostComponent
    readonly property ChatInput host: hostComponent
    implicitWidth: Ui.sp(320)
    implicitHeight: Math.max(Ui.sp(42), field.height + Ui.sp(6))

    Rectangle {
        objectName: "refusal"
        visible: skin.host.refusal !== ""
        anchors.bottom: parent.top
        width: parent.width
        height: refusalText.implicitHeight + Ui.sp(8)
        color: "#FFF4E5"
        Text {
            id: refusalText
            anchors.verticalCenter: parent.verticalCenter
            x: Ui.sp(8)
            width: parent.width - Ui.sp(16)
            text: skin.host.refusal
            color: "#8A4B00"
            wrapMode: Text.Wrap
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(12)
        }
    }
    Rectangle {
        objectName: "frame"
        anchors.fill: parent
        visible: !skin.host.fullScreen
        color: skin.host.transparentStyle ? "#66000000" : "#FFFFFF"
        border.color: "#DADDE1"
    }
    Row {
        id: mainGroup
        objectName: "mainGroup"
        anchors.fill: parent
        anchors.leftMargin: Ui.sp(4)
        anchors.rightMargin: Ui.sp(4)
        spacing: Ui.sp(4)
        Item {
            id: inputGroup
            objectName: "inputGroup"
            width: mainGroup.width - (smile.visible ? smile.width : 0)
                   - (energy.visible ? energy.width : 0) - say.width - mainGroup.spacing * 3
            height: parent.height
            Rectangle {
                anchors.fill: field
                radius: Ui.sp(4)
                color: skin.host.transparentStyle ? "#33FFFFFF" : "#F2F3F5"
            }
            TextEdit {
                id: field
                objectName: "say"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: Math.max(Ui.sp(36), Math.min(contentHeight + Ui.sp(8), Ui.sp(80)))
                leftPadding: Ui.sp(8)
                rightPadding: Ui.sp(8)
                topPadding: Ui.sp(8)
                wrapMode: TextEdit.Wrap
                verticalAlignment: TextEdit.AlignVCenter
                font.family: Ui.textFont
                font.pixelSize: Ui.sp(14)
                color: skin.host.transparentStyle ? "#FFFFFF" : "#1D2129"
                text: skin.host.inputText
                property bool echo: false
                onTextChanged: {
                    if (echo || text === skin.host.inputText)
                        return
                    echo = true
                    const at = cursorPosition
                    const kept = skin.host.userEdited(text)
                    if (kept !== text) {
                        text = kept
                        cursorPosition = Math.min(at, text.length)
                    }
                    echo = false
                }
                onActiveFocusChanged: if (activeFocus) skin.host.keyboardShown()
                Text {
                    objectName: "hint"
                    visible: field.text === "" && !field.activeFocus
                    anchors.verticalCenter: parent.verticalCenter
                    x: Ui.sp(8)
                    text: skin.host.online ? skin.host.str("chat_input_hint")
                                           : skin.host.str("chat_offline_warning")
                    color: "#8A8F99"
                    font: field.font
                }
            }
            Connections {
                target: skin.host
                function onFocusRequested(position) {
                    field.forceActiveFocus()
                    field.cursorPosition = Math.min(position, field.text.length)
                }
                function onCaretRequested(position) {
                    field.cursorPosition = Math.min(position, field.text.length)
                }
            }
        }
        Text {
            id: smile
            objectName: "smileChose"
            visible: !skin.host.fullScreen
            anchors.verticalCenter: parent.verticalCenter
            text: "\u263A"
            font.pixelSize: Ui.sp(22)
            color: skin.host.transparentStyle ? "#FFFFFF" : (smileArea.containsMouse ? "#999999" : "#B3B5B9")
            MouseArea {
                id: smileArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: skin.host.openStickers()
            }
        }
        Text {
            id: energy
            objectName: "energyGroup"
            visible: !skin.host.fullScreen && skin.host.messageCost > 0
            anchors.verticalCenter: parent.verticalCenter
            text: "\u26A1" + skin.host.messageCost
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(12)
            color: skin.host.transparentStyle ? "#FFFFFF" : "#8A8F99"
        }
        SayButton {
            id: say
            objectName: "sayButton"
            anchors.verticalCenter: parent.verticalCenter
            label: skin.host.str("chat_send")
            opacity: skin.host.online ? 1 : 0.5
            onPressed: skin.host.sendMsg()
        }
    }
}
