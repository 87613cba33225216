import QtQuick
import Lumo.Ui
import Lumo.Screens

// An explainer: the card that stands for the rule, its title, the explanation with card links
// and the button to the user's own cards.
Item {
    id: look
    required property CardExplainer hostComponent
    readonly property CardExplainer host: hostComponent

    Column {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 8
        BitmapImageWithLoader {
            objectName: "image"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Ui.sp(60)
            height: width * 4 / 3
            url: look.host.pictureUrl
        }
        Text {
            objectName: "title"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: look.host.titleText
            color: "#212121"
            font.pixelSize: 17
            font.bold: true
        }
        CardDescriptionText {
            id: descr
            objectName: "description"
            width: parent.width
            height: flow.implicitHeight
            text: look.host.richText
            Text {
                id: flow
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.RichText
                text: descr.markup
                color: "#616161"
                font.pixelSize: 14
                onLinkActivated: (link) => descr.linkActivated(link)
                onLinkHovered: (link) => descr.hoveredLink = link
            }
        }
    }
    LabelButton {
        objectName: "myCards"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 12
        width: Math.min(parent.width - 24, Ui.sp(200))
        showed: look.host.hasButton
        setLbl: look.host.str("my_cards")
        onClicked: look.host.myCardsClicked()
    }
}
