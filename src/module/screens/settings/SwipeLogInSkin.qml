import QtQuick
import Lumo.Ui
import Lumo.Screens
import "qrc:/Lumo/Ui/skins"

// The sign-in sheet: a title, the five providers and the agreement under them.
SwipeSkinContainerSkin {
    id: frame
    readonly property SwipeLogIn sheet: hostComponent as SwipeLogIn

    Column {
        objectName: "buttons"
        width: parent ? parent.width : 0
        topPadding: Ui.sp(16)
        bottomPadding: Ui.sp(24)
        spacing: Ui.sp(12)
        Text {
            objectName: "title"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: frame.sheet.label("need_login_head")
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(20)
            font.weight: Font.Medium
            color: "#212121"
        }
        Repeater {
            model: frame.sheet.providers
            ButtonWithIcon {
                required property var modelData
                objectName: "provider_" + modelData.social
                anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
                label: modelData.label
                icon: modelData.icon
                onClicked: frame.sheet.providerClicked(modelData.social)
            }
        }
        Text {
            id: agreement
            objectName: "text"
            width: parent.width
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.RichText
            // under the pointer a link is underlined in its colour
            text: hoveredLink === "" ? frame.sheet.agreement
                                     : frame.sheet.agreement.replace("text-decoration: none", "text-decoration: underline")
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(12)
            color: "#8A8A8A"
            linkColor: "#3689DE"
            onLinkActivated: (link) => frame.sheet.linkActivated(link)
        }
    }
}
