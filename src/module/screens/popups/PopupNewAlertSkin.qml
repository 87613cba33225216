import QtQuick
import QtQuick.Layouts
import Lumo.Ui
import Lumo.Screens

// The alert card: title bar, picture, text and the main button, per state. The body stands in
// the middle of the card, also when the card fills the screen.
Item {
    id: alertLook
    required property PopupNewAlert hostComponent
    readonly property PopupNewAlert host: hostComponent
    readonly property string state_: host.currentState
    readonly property bool closable: !host.headCantClose && !host.cantBeClosed

    // bigDis: a tap released on the area around the card closes the alert.
    MouseArea {
        objectName: "bigDis"
        anchors.fill: parent
        onReleased: alertLook.host.bigDisReleased()
    }
    Rectangle {
        id: card
        objectName: "card"
        anchors.fill: parent
        radius: alertLook.host.fullscreen || alertLook.host.mobile ? 0 : Ui.sp(6)
        color: "#FFFFFF"
        clip: true
        MouseArea { anchors.fill: parent } // taps on the card stay on the card

        HeadGroup {
            id: headGroup
            objectName: "headGroup"
            width: parent.width
            text: alertLook.host.title
            // no close controls that the stack would refuse anyway
            cantClose: !alertLook.closable
            mobile: alertLook.host.mobile
            radius: card.radius
            visible: alertLook.host.headShown
            close: function() { alertLook.host.hide() }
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
                    visible: alertLook.host.pictureUrl.length > 0
                    source: alertLook.host.pictureUrl
                    // the size the card asks for, known before the layout runs, so the load
                    // starts once and is not cancelled by the first layout pass
                    sourceSize.width: Ui.sp(alertLook.host.pictureWidth)
                    sourceSize.height: Ui.sp(alertLook.host.pictureHeight)
                    Layout.preferredWidth: Ui.sp(alertLook.host.pictureWidth)
                    Layout.preferredHeight: Ui.sp(alertLook.host.pictureHeight)
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                }
                Text {
                    id: mainText
                    objectName: "mainText"
                    Layout.fillWidth: true
                    Layout.leftMargin: Ui.sp(24)
                    Layout.rightMargin: Ui.sp(24)
                    visible: alertLook.state_ !== "bunSU" && alertLook.host.bodyShown
                    textFormat: alertLook.host.mainIsRich ? Text.RichText : Text.PlainText
                    text: alertLook.host.mainIsRich ? alertLook.host.markupWithHover(hoveredLink) : alertLook.host.mainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.family: Ui.textFont
                    font.pixelSize: Ui.sp(16)
                    color: "#424242"
                    onLinkActivated: (link) => alertLook.host.linkActivated(link)
                    HoverHandler { cursorShape: mainText.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor }
                }
                LabelButton {
                    id: button
                    objectName: "button"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.minimumWidth: Ui.sp(160)
                    Layout.maximumWidth: inScrollGp.width - Ui.sp(48)
                    Layout.preferredWidth: Math.max(Ui.sp(160), implicitWidth)
                    showed: alertLook.host.buttonShown
                    setLbl: alertLook.host.buttonLabel
                    money: alertLook.host.buttonMoney
                    imgType: alertLook.host.buttonMoney > 0 ? "coin" : "none"
                    color: alertLook.state_ === "settings" ? "red" : "orange"
                    onClicked: alertLook.host.buttonClicked()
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
                        model: alertLook.host.socialNetworks
                        LabelButton {
                            required property var modelData
                            objectName: "social_" + modelData.code
                            Layout.fillWidth: true
                            Layout.preferredWidth: Ui.sp(170)
                            showed: true
                            allowInvisLbl: false
                            color: modelData.color
                            setLbl: modelData.label
                            onClicked: alertLook.host.socialClicked(modelData.code)
                        }
                    }
                }
                // The ban group of "bunSU": the tier buttons (their prices are hints, the server
                // charges its own), the moderator tools and the card link.
                ColumnLayout {
                    id: banGroup
                    objectName: "banGroup"
                    visible: alertLook.state_ === "bunSU"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillWidth: false
                    Layout.preferredWidth: Math.min(inScrollGp.width - Ui.sp(32), Ui.sp(360))
                    spacing: Ui.sp(8)
                    Repeater {
                        id: tierRepeater
                        model: banGroup.visible ? alertLook.host.banTiers : []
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
                            onClicked: alertLook.host.bunSuCl(modelData.tier)
                        }
                    }
                    RowLayout {
                        objectName: "moderatorTools"
                        visible: alertLook.host.moderatorTools
                        Layout.fillWidth: true
                        spacing: Ui.sp(8)
                        LabelButton {
                            objectName: "inPult"
                            Layout.fillWidth: true
                            showed: alertLook.host.moderatorTools
                            color: "blue"
                            setLbl: alertLook.host.str("ban_fine_form")
                            onClicked: alertLook.host.inPult()
                        }
                        LabelButton {
                            objectName: "noPult"
                            Layout.fillWidth: true
                            showed: alertLook.host.moderatorTools
                            color: "purple"
                            setLbl: alertLook.host.str("ban_local")
                            onClicked: alertLook.host.noPult()
                        }
                    }
                    Text {
                        id: confuseLabel
                        objectName: "confuseLabel"
                        Layout.fillWidth: true
                        text: alertLook.host.str("ban_confuse_instead")
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        font.family: Ui.textFont
                        font.pixelSize: Ui.sp(14)
                        font.underline: true
                        color: "#018598"
                        MouseArea {
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            onClicked: alertLook.host.confuseClicked()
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
            showed: !headGroup.visible && alertLook.closable
            text: "\ue826"
            fontSize: 18
            onPressed: alertLook.host.hide()
        }
    }
}
