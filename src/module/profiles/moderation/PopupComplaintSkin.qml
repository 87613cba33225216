import QtQuick
import Lumo.Ui
import Lumo.Profiles

// The call's complaint: a heading and five video reasons.
Column {
    id: skin
    required property PopupComplaint hostComponent
    readonly property PopupComplaint host: hostComponent
    spacing: Ui.sp(12)
    Text {
        objectName: "heading"
        width: parent.width
        text: skin.host ? skin.host.str("claims_complaint_title") : ""
        font.family: Ui.textFont
        font.pixelSize: Ui.sp(16)
        font.weight: Font.Medium
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }
    FineButtonsColumn {
        objectName: "buttons"
        width: parent.width
        codes: ["porno", "children", "drugs", "extremism", "suicide"]
        avatar: skin.host ? skin.host.isAvatar : false
        label: function(code) { return skin.host.str("claims_reason_" + code) }
    }
}
