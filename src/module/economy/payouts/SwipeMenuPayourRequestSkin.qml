import QtQuick
import Lumo.Ui
import Lumo.Economy
import "qrc:/Lumo/Ui/skins"

// The request form: the account's input, the error line of the error states and the button.
SwipeSkinContainerSkin {
    id: frame
    readonly property SwipeMenuPayourRequest sheet: hostComponent as SwipeMenuPayourRequest

    Column {
        width: parent ? parent.width : 0
        padding: Ui.sp(16)
        spacing: Ui.sp(12)
        Rectangle {
            width: parent.width - 2 * parent.padding
            height: Ui.sp(40)
            radius: Ui.sp(4)
            border.color: frame.sheet.errorShown ? "#D32F2F" : "#BDBDBD"
            TextInput {
                id: input
                objectName: "input"
                anchors.fill: parent
                anchors.margins: Ui.sp(10)
                verticalAlignment: TextInput.AlignVCenter
                clip: true
                maximumLength: frame.sheet.maxChars
                inputMethodHints: frame.sheet.yandex ? Qt.ImhDigitsOnly : Qt.ImhEmailCharactersOnly
                text: frame.sheet.inputText
                onTextEdited: {
                    frame.sheet.inputText = text
                    if (text !== frame.sheet.inputText)
                        text = frame.sheet.inputText
                }
                font.family: Ui.textFont
                font.pixelSize: Ui.sp(15)
                color: "#232323"
            }
            Text {
                objectName: "prompt"
                visible: input.text.length === 0
                anchors.fill: input
                verticalAlignment: Text.AlignVCenter
                text: frame.sheet.label(frame.sheet.yandex ? "payout_yandex_prompt"
                                                           : "payout_paypal_prompt")
                font: input.font
                color: "#9E9E9E"
            }
        }
        Text {
            objectName: "errorLabel"
            visible: frame.sheet.errorShown
            width: parent.width - 2 * parent.padding
            wrapMode: Text.WordWrap
            text: frame.sheet.label(frame.sheet.yandex ? "payout_yandex_error"
                                                       : "payout_paypal_error")
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(13)
            color: "#D32F2F"
        }
        LabelButton {
            objectName: "moderationLink"
            width: parent.width - 2 * parent.padding
            showed: true
            setLbl: frame.sheet.label("payout_send")
            onClicked: frame.sheet.sendClicked()
        }
    }
}
