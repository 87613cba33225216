import QtQuick
import Lumo.Ui
import Lumo.Chat

// The line's actions, one button each; delete only for moderators, the addressed ones only
// towards another user.
Column {
    id: skin
    required property PopUpMessageActions hostComponent
    readonly property PopUpMessageActions host: hostComponent
    spacing: Ui.sp(8)
    Button {
        objectName: "translate"
        width: parent.width
        visible: !!skin.host && skin.host.canTranslate
        styleName: "buttonFlatGray"
        label: skin.host ? skin.host.str("message_actions_translate") : ""
        onClicked: skin.host.translate()
    }
    Button {
        objectName: "copy"
        width: parent.width
        styleName: "buttonFlatGray"
        label: skin.host ? skin.host.str("message_actions_copy") : ""
        onClicked: skin.host.copy()
    }
    Button {
        objectName: "reply"
        width: parent.width
        visible: !!skin.host && skin.host.canAddress
        styleName: "buttonFlatGray"
        label: skin.host ? skin.host.str("message_actions_reply") : ""
        onClicked: skin.host.reply()
    }
    Button {
        objectName: "private"
        width: parent.width
        visible: !!skin.host && skin.host.canAddress
        styleName: "buttonFlatGray"
        label: skin.host ? skin.host.str("message_actions_private") : ""
        onClicked: skin.host.privateDialog()
    }
    Delimetr {
        width: parent.width
        color: "#E6E6E6"
    }
    Button {
        objectName: "delete"
        width: parent.width
        visible: !!skin.host && skin.host.canDelete
        styleName: "buttonFlatGray"
        label: skin.host ? skin.host.str("message_actions_delete") : ""
        onClicked: skin.host.deletePost()
    }
    Button {
        objectName: "complain"
        width: parent.width
        styleName: "buttonFlatGray"
        label: skin.host ? skin.host.str("message_actions_complain") : ""
        onClicked: skin.host.complain()
    }
}
