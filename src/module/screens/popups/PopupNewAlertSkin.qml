import QtQuick
import QtQuick.Layouts
import Lumo.Ui
import Lumo.Screens

// The alert card: title bar, picture, text and the main button, per state. The body stands in
// the middle of the card, also when the card fills the screen.
Item {
    id: skin
    required property PopupNewAlert hostComponent
    readonly property PopupNewAlert host: hostComponent
    readonly property string state_: host.currentState
    readonly property bool closable: !host.headCantClose && !host.cantBeClosed

    // bigDis: a tap released on the area around the card closes the alert.
    MouseArea {
        objectName: "bigDis"
        anchors.fill: parent
        onReleased: skin.host.bigDisReleased()
    }
    Rectangle {
        id: card
        objectName: "card"
        anchors.fill: parent
        radius: skin.host.fullscreen || skin.host.mobile ? 0 : Ui.sp(6)
        color: "#FFFFFF"
        clip: true
        MouseArea { anchors.fill: parent } // taps on the card stay on the card

        HeadGroup {
            id: headGroup
            objectName: "headGroup"
            width: parent.width
            text: skin.host.title
            // no close controls that the stack would refuse anyway
            cantClose: !skin.closable
            mobile: skin.host.mobile
            radius: card.radius
            visible: skin.host.headShown
            close: function() { skin.host.hide() }
        }
        Flickable {
            id: scroller
            objectName: "scroller"
            anchors.top: headGroup.visible ? headGroup.bottom : parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            contentWidth: width
            contentHeight: inScrollGp.height
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ColumnLayout {
                id: inScrollGp
                objectName: "inScrollGp"
                width: scroller.width
                height: Math.max(implicitHeight, scroller.height)
                // the 440 x 330 cards hold picture, two lines and the button without scrolling
                spacing: Ui.sp(8)

                // the two rectangles share the room the body leaves
                Item {
                    objectName: "topRect"
                    Layout.fillHeight: true
                    Layout.minimumHeight: Ui.sp(8)
                    Layout.preferredHeight: Ui.sp(8) // as the lower one: spare room is shared evenly
                }
                Image {
                    objectName: "bitmapImageWithLoader"
                    Layout.alignment: Qt.AlignHCenter
                    visible: skin.host.pictureUrl.length > 0
                    source: skin.host.pictureUrl
                    // the size the card asks for, known before the layout runs, so the load
                    // starts once and is not cancelled by the first layout pass
                    sourceSize.width: Ui.sp(skin.host.pictureWidth)
                    sourceSize.height: Ui.sp(skin.host.pictureHeight)
                    Layout.preferredWidth: Ui.sp(skin.host.pictureWidth)
                    Layout.preferredHeight: Ui.sp(skin.host.pictureHeight)
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                }
                Text {
                    id: mainText
                    objectName: "mainText"
                    Layout.fillWidth: true
                    Layout.leftMargin: Ui.sp(24)
                    Layout.rightMargin: Ui.sp(24)
                    visible: skin.state_ !== "bunSU" && skin.host.bodyShown
                    textFormat: skin.host.mainIsRich ? Text.RichText : Text.PlainText
                    text: skin.host.mainIsRich ? skin.host.markupWithHover(hoveredLink) : skin.host.mainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.family: Ui.textFont
                    font.pixelSize: Ui.sp(16)
                    color: "#424242"
                    onLinkActivated: (link) => skin.host.linkActivated(link)
                    HoverHandler { cursorShape: mainText.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor }
                }
                LabelButton {
                    id: button
                    objectName: "button"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.minimumWidth: Ui.sp(160)
                    Layout.maximumWidth: inScrollGp.width - Ui.sp(48)
                    Layout.preferredWidth: Math.max(Ui.sp(160), implicitWidth)
                    showed: skin.host.buttonShown
                    setLbl: skin.host.buttonLabel
                    money: skin.host.buttonMoney
                    imgType: skin.host.buttonMoney > 0 ? "coin" : "none"
                    color: skin.state_ === "settings" ? "red" : "orange"
                    onClicked: skin.host.buttonClicked()
                }
                GridLayout {
                    // the sign-in buttons exist only in "needLogin"; two columns where they fit
                    id: socialButtons
                    objectName: "socialButtons"
                    visible: socialRepeater.count > 0
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillWidth: false
                    Layout.preferredWidth: Math.min(inScrollGp.width - Ui.sp(48), Ui.sp(2 * 170 + 8))
                    columns: Layout.preferredWidth >= Ui.sp(2 * 120 + 8) ? 2 : 1
                    columnSpacing: Ui.sp(8)
                    rowSpacing: Ui.sp(8)
                    Repeater {
                        id: socialRepeater
                        model: skin.host.socialNetworks
                        LabelButton {
                            required property var modelData
                            objectName: "social_" + modelData.code
                            Layout.fillWidth: true
                            Layout.preferredWidth: Ui.sp(170)
                            showed: true
                            allowInvisLbl: false
                            color: modelData.color
                            setLbl: modelData.label
                            onClicked: skin.host.socialClicked(modelData.code)
                        }
                    }
                }
                // The ban group of "bunSU": the tier buttons (their prices are hints, the server
                // charges its own), the moderator tools and the card link.
                ColumnLayout {
                    id: banGroup
                    objectName: "banGroup"
                    visible: skin.state_ === "bunSU"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillWidth: false
                    Layout.preferredWidth: Math.min(inScrollGp.width - Ui.sp(32), Ui.sp(360))
                    spacing: Ui.sp(8)
                    Repeater {
                        id: tierRepeater
                        model: banGroup.visible ? skin.host.banTiers : []
                        LabelButton {
                            required property var modelData
                            objectName: modelData.tier === "a" ? "buyBunBtn" : "bunBtn_" + modelData.tier
                            Layout.fillWidth: true
                            showed: modelData.available
                            allowInvisLbl: false
                            color: "red"
                            setLbl: modelData.label
                            money: modelData.price
                            imgType: "coin"
                            whantDiscount: modelData.discount
                            onClicked: skin.host.bunSuCl(modelData.tier)
                        }
                    }
                    RowLayout {
                        objectName: "moderatorTools"
                        visible: skin.host.moderatorTools
                        Layout.fillWidth: true
                        spacing: Ui.sp(8)
                        LabelButton {
                            objectName: "inPult"
                            Layout.fillWidth: true
                            showed: skin.host.moderatorTools
                            color: "blue"
                            setLbl: skin.host.str("ban_fine_form")
                            onClicked: skin.host.inPult()
                        }
                        LabelButton {
                            objectName: "noPult"
                            Layout.fillWidth: true
                            showed: skin.host.moderatorTools
                            color: "purple"
                            setLbl: skin.host.str("ban_local")
                            onClicked: skin.host.noPult()
                        }
                    }
                    Text {
                        id: confuseLabel
                        objectName: "confuseLabel"
                        Layout.fillWidth: true
                        text: skin.host.str("ban_confuse_instead")
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        font.family: Ui.textFont
                        font.pixelSize: Ui.sp(14)
                        font.underline: true
                        color: "#018598"
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: skin.host.confuseClicked()
                        }
                    }
                }
                Item {
                    objectName: "bottomRect"
                    Layout.fillHeight: true
                    Layout.minimumHeight: Ui.sp(8)
                    Layout.preferredHeight: Ui.sp(8)
                }
            }
        }
        // Without a title bar a closable alert keeps a bare cross in its corner.
        FontelloButton {
            objectName: "crossLabel"
            anchors.top: parent.top
            anchors.right: parent.right
            showed: !headGroup.visible && skin.closable
            text: "\ue826"
            fontSize: 18
            onPressed: skin.host.hide()
        }
    }
}
