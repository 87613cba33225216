import QtQuick
import Lumo.Ui
import Lumo.Profiles

// The rules, scrolled, and under them the free-experience heading and list when there is one.
Item {
    id: skin
    required property RulesPopup hostComponent
    readonly property RulesPopup host: hostComponent

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height
        clip: true
        Column {
            id: column
            width: parent.width
            spacing: Ui.sp(14)
            Text {
                id: rules
                objectName: "text"
                width: parent.width
                textFormat: Text.RichText
                wrapMode: Text.Wrap
                color: "#333333"
                font.family: Ui.textFont
                font.pixelSize: Ui.sp(14)
                text: skin.host ? skin.host.styled(skin.host.text, hoveredLink) : ""
                onLinkActivated: (link) => skin.host.linkActivated(link)
                HoverHandler { cursorShape: rules.hoveredLink ? Qt.PointingHandCursor : Qt.ArrowCursor }
            }
            Text {
                objectName: "rulesLabel"
                visible: skin.host && skin.host.freeExpVisible
                width: parent.width
                text: skin.host ? skin.host.rulesLabel : ""
                color: "#222222"
                font.family: Ui.textFont
                font.pixelSize: Ui.sp(16)
                font.bold: true
            }
            Text {
                id: freeExp
                objectName: "freeExpMain"
                visible: skin.host && skin.host.freeExpVisible
                width: parent.width
                textFormat: Text.RichText
                wrapMode: Text.Wrap
                color: "#333333"
                font.family: Ui.textFont
                font.pixelSize: Ui.sp(14)
                text: skin.host ? skin.host.styled(skin.host.freeExpMain, hoveredLink) : ""
                onLinkActivated: (link) => skin.host.linkActivated(link)
                HoverHandler { cursorShape: freeExp.hoveredLink ? Qt.PointingHandCursor : Qt.ArrowCursor }
            }
        }
    }
}
