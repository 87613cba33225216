import QtQuick
import Lumo.Ui
import Lumo.Profiles

// A chat line's complaint: a heading and five text reasons.
Column {
    id: skin
    required property PopupComplaintText hostComponent
    spacing: Ui.sp(12)
    Text {
        objectName: "heading"
        width: parent.width
        text: skin.hostComponent.str("claims_complaint_text_title")
        font.family: Ui.textFont
        font.pixelSize: Ui.sp(16)
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    FineButtonsColumn {
        objectName: "buttons"
        width: parent.width
        codes: ["spam", "strong", "threat", "extremism", "porno"]
        text: true
        label: function(code) { return skin.hostComponent.str("claims_reason_" + code) }
    }
}
