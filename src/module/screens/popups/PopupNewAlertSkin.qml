import QtQuick
import QtQuick.Layouts
import Lumo.Ui

// The alert card: title bar, picture, text and the main button, per state.
Item {
    id: skin
    property var hostComponent
    readonly property var host: hostComponent
    readonly property real s: Ui.scale
    readonly property string state_: host.currentState

    // bigDis: a tap released on the area around the card closes the alert.
    MouseArea {
        objectName: "bigDis"
        anchors.fill: parent
        onReleased: host.bigDisReleased()
    }
    Rectangle {
        id: card
        anchors.fill: parent
        radius: host.fullscreen || host.mobile ? 0 : Ui.sp(6)
        color: "#FFFFFF"
        clip: true
        MouseArea { anchors.fill: parent } // taps on the card stay on the card

        HeadGroup {
            id: headGroup
            objectName: "headGroup"
            width: parent.width
            text: host.title
            // no close controls that the stack would refuse anyway
            cantClose: host.headCantClose || host.cantBeClosed
            mobile: host.mobile
            radius: card.radius
            visible: host.title.length > 0 || !cantClose
            close: function() { host.hide() }
        }
        Flickable {
            id: scroller
            objectName: "scroller"
            anchors.top: headGroup.visible ? headGroup.bottom : parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            contentWidth: width
            contentHeight: inScrollGp.implicitHeight
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            ColumnLayout {
                id: inScrollGp
                objectName: "inScrollGp"
                width: scroller.width
                spacing: Ui.sp(12)

                Item { Layout.preferredHeight: Ui.sp(12) }
                Image {
                    objectName: "bitmapImageWithLoader"
                    Layout.alignment: Qt.AlignHCenter
                    visible: host.pictureUrl.length > 0
                    source: host.pictureUrl
                    sourceSize.width: width
                    Layout.preferredWidth: Ui.sp(host.pictureWidth)
                    Layout.preferredHeight: Ui.sp(host.pictureHeight)
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                }
                Text {
                    id: mainText
                    objectName: "mainText"
                    Layout.fillWidth: true
                    Layout.leftMargin: Ui.sp(24)
                    Layout.rightMargin: Ui.sp(24)
                    visible: skin.state_ !== "bunSU" && text.length > 0
                    textFormat: host.mainIsRich ? Text.RichText : Text.PlainText
                    text: host.mainIsRich ? host.markupWithHover(hoveredLink) : host.mainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font.family: Ui.textFont
                    font.pixelSize: Ui.sp(16)
                    color: "#424242"
                    onLinkActivated: (link) => host.linkActivated(link)
                    HoverHandler { cursorShape: mainText.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor }
                }
                LabelButton {
                    id: button
                    objectName: "button"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.minimumWidth: Ui.sp(160)
                    Layout.preferredWidth: Math.max(Ui.sp(160), implicitWidth)
                    showed: host.buttonShown
                    setLbl: host.buttonLabel
                    money: host.buttonMoney
                    imgType: host.buttonMoney > 0 ? "coin" : "none"
                    color: skin.state_ === "settings" ? "red" : "orange"
                    onClicked: host.buttonClicked()
                }
                Loader {
                    // the sign-in buttons exist only in "needLogin"
                    objectName: "socialButtons"
                    active: skin.state_ === "needLogin"
                    visible: active
                    Layout.alignment: Qt.AlignHCenter
                    sourceComponent: GridLayout {
                        columns: 2
                        columnSpacing: Ui.sp(8)
                        rowSpacing: Ui.sp(8)
                        Repeater {
                            model: [
                                { code: "fb", label: "Facebook", color: "blue" },
                                { code: "vk", label: "VK", color: "blue" },
                                { code: "gg", label: "Google", color: "red" },
                                { code: "phone", label: host.str("phone"), color: "green" },
                                { code: "email", label: host.str("email"), color: "purple" },
                                { code: "all", label: host.str("other"), color: "gray" }
                            ]
                            LabelButton {
                                objectName: "social_" + modelData.code
                                Layout.preferredWidth: Ui.sp(170)
                                showed: true
                                color: modelData.color
                                setLbl: modelData.label
                                onClicked: host.socialClicked(modelData.code)
                            }
                        }
                    }
                }
                Item { Layout.preferredHeight: Ui.sp(16) }
            }
        }
    }
}
