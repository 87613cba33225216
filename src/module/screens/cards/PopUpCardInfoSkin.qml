import QtQuick
import Lumo.Ui
import Lumo.Screens

// A card's details stacked: picture and name, who put it on the user, the property lines that
// lead to their explainers, the description, and the buy and coins buttons.
Item {
    id: look
    required property PopUpCardInfo hostComponent
    readonly property PopUpCardInfo host: hostComponent
    readonly property color linkColor: "#2196F3"

    component InfoLine: Text {
        signal tapped()
        width: parent ? parent.width : 0
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        font.pixelSize: 14
        color: look.linkColor
        visible: text.length > 0
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: parent.tapped()
        }
    }

    Flickable {
        anchors.fill: parent
        anchors.bottomMargin: buttons.height + 16
        contentWidth: width
        contentHeight: column.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            width: parent.width
            spacing: 6
            BitmapImageWithLoader {
                objectName: "image"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Ui.sp(72)
                height: width * 4 / 3
                url: look.host.pictureUrl
            }
            Text {
                objectName: "name"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: look.host.cardName
                font.pixelSize: 18
                font.bold: true
                color: "#212121"
            }
            Text {
                objectName: "ownerGroup"
                width: parent.width
                visible: look.host.ownerShown
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                textFormat: Text.RichText
                text: look.host.ownerLine
                font.pixelSize: 13
                color: "#616161"
            }
            InfoLine {
                objectName: "labelLevel"
                text: look.host.str("card_level").replace("{0}", look.host.level)
                onTapped: look.host.levelClicked()
            }
            InfoLine {
                objectName: "confuseLabel"
                visible: look.host.confuseChance > 0
                text: look.host.str("card_confuse").replace("{0}", look.host.confuseChance)
                onTapped: look.host.confuseClicked()
            }
            InfoLine {
                objectName: "profits"
                text: look.host.profits
                color: look.host.profitColor
                onTapped: look.host.profitsClicked()
            }
            InfoLine {
                objectName: "energyCost"
                visible: look.host.hasEnergyCost
                text: look.host.str("card_energy_cost").replace("{0}", look.host.energyCost)
                onTapped: look.host.energyCostClicked()
            }
            Text {
                objectName: "duration"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                visible: text.length > 0
                text: look.host.durationLine
                font.pixelSize: 14
                color: "#424242"
            }
            InfoLine {
                objectName: "indelible"
                visible: look.host.indelible
                text: look.host.str("card_indelible")
                onTapped: look.host.indelibleClicked()
            }
            InfoLine {
                objectName: "massCard"
                text: look.host.str("card_mass")
                onTapped: look.host.massCardClicked()
            }
            CardDescriptionText {
                id: descr
                objectName: "description"
                width: parent.width
                height: flow.implicitHeight
                text: look.host.description
                Text {
                    id: flow
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    textFormat: Text.RichText
                    text: descr.markup
                    font.pixelSize: 14
                    color: "#616161"
                    onLinkActivated: (link) => descr.linkActivated(link)
                    onLinkHovered: (link) => descr.hoveredLink = link
                }
            }
        }
    }
    Column {
        id: buttons
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, Ui.sp(240))
        spacing: 6
        LabelButton {
            objectName: "buyButton"
            width: parent.width
            showed: look.host.saleable
            setLbl: look.host.str("card_buy").replace("{0}", look.host.amountText)
                                             .replace("{1}", look.host.priceText)
            onClicked: look.host.buyClicked()
        }
        LabelButton {
            objectName: "coinsButton"
            width: parent.width
            showed: true
            setLbl: look.host.str("card_coins")
            onClicked: look.host.coinsClicked()
        }
    }
}
