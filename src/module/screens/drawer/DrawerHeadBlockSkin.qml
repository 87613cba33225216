import QtQuick
import QtQuick.Layouts
import Lumo.Ui
import Lumo.Screens

// The drawer's head: the settings button at the top end, then the sign-in invitation or the
// own card. While the profile is on its way the card is laid out but not drawn, so the head
// keeps the card's height.
Item {
    id: skin
    required property DrawerHeadBlock hostComponent
    readonly property DrawerHeadBlock host: hostComponent
    readonly property bool needLogin: host.currentState === "needLogin"
    readonly property bool profile: host.currentState === "profile"
    readonly property color accent: "#F8A30A"
    readonly property real pad: Ui.sp(16)
    implicitWidth: Ui.sp(256)
    implicitHeight: (needLogin ? loginGroup.implicitHeight : profileGroup.implicitHeight)
                    + 2 * pad

    Rectangle {
        anchors.fill: parent
        color: "#24252A"
    }

    ColumnLayout {
        id: loginGroup
        objectName: "loginGroup"
        visible: skin.needLogin
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: skin.pad
        anchors.rightMargin: skin.pad + Ui.sp(36)
        spacing: Ui.sp(12)
        Text {
            objectName: "loginLabel"
            Layout.fillWidth: true
            text: skin.host.loginText
            wrapMode: Text.WordWrap
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(14)
            color: "#C9CAD0"
        }
        Button {
            objectName: "loginButton"
            Layout.preferredWidth: Ui.sp(150)
            label: skin.host.loginButtonText
            backgroundColor: 0xF8A30A
            cornerRadius: Ui.sp(18)
            color: "#FFFFFF"
            onClicked: skin.host.loginClick()
        }
    }

    ColumnLayout {
        id: profileGroup
        objectName: "profileGroup"
        visible: !skin.needLogin
        opacity: skin.profile ? 1 : 0
        enabled: skin.profile
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: skin.pad
        spacing: Ui.sp(12)

        // The own-profile group: picture, name and level; opens the own user menu.
        RowLayout {
            objectName: "ownProfile"
            Layout.fillWidth: true
            Layout.rightMargin: Ui.sp(36)
            spacing: Ui.sp(12)
            Rectangle {
                objectName: "avaVrp"
                implicitWidth: Ui.sp(56)
                implicitHeight: implicitWidth
                radius: width / 2
                color: "#3F51B5"
                // Pictures are never mirrored; the letter stands in until avatars exist.
                LayoutMirroring.enabled: false
                Text {
                    anchors.centerIn: parent
                    text: skin.host.initial
                    font.family: Ui.textFont
                    font.pixelSize: Ui.sp(24)
                    font.bold: true
                    color: "#FFFFFF"
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Ui.sp(4)
                Text {
                    objectName: "nameLabel"
                    Layout.fillWidth: true
                    text: skin.host.userName
                    elide: Text.ElideRight
                    font.family: Ui.textFont
                    font.pixelSize: Ui.sp(16)
                    font.bold: true
                    color: "#FFFFFF"
                }
                RowLayout {
                    spacing: Ui.sp(6)
                    Text {
                        objectName: "heartPic"
                        text: "\ue801"
                        font.family: Ui.iconFont
                        font.pixelSize: Ui.sp(13)
                        color: "#E53935"
                    }
                    Text {
                        objectName: "lvlDisp"
                        text: skin.host.levelText
                        font.family: Ui.textFont
                        font.pixelSize: Ui.sp(13)
                        color: "#C9CAD0"
                    }
                }
            }
            TapHandler { onTapped: skin.host.profileClick() }
        }

        RowLayout {
            objectName: "mg"
            Layout.fillWidth: true
            spacing: Ui.sp(18)
            RowLayout {
                objectName: "coinsGroup"
                spacing: Ui.sp(6)
                Text {
                    objectName: "coinsLabel"
                    text: "\ue806"
                    font.family: Ui.iconFont
                    font.pixelSize: Ui.sp(16)
                    color: skin.accent
                }
                Text {
                    objectName: "coinsDisp"
                    text: skin.host.coins
                    font.family: Ui.textFont
                    font.pixelSize: Ui.sp(15)
                    font.bold: true
                    color: "#FFFFFF"
                }
                TapHandler { onTapped: skin.host.coinsClick() }
            }
            RowLayout {
                objectName: "energyGroup"
                spacing: Ui.sp(6)
                Text {
                    objectName: "energyIcon"
                    text: "\ue859"
                    font.family: Ui.iconFont
                    font.pixelSize: Ui.sp(16)
                    color: "#4FC3F7"
                }
                Text {
                    objectName: "energyLink"
                    text: skin.host.energy
                    font.family: Ui.textFont
                    font.pixelSize: Ui.sp(15)
                    font.bold: true
                    color: "#FFFFFF"
                }
                TapHandler { onTapped: skin.host.energyClick() }
            }
            Item { Layout.fillWidth: true }
        }
        Text {
            objectName: "payoutLink"
            text: skin.host.payoutText
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(13)
            font.underline: true
            color: skin.accent
            TapHandler { onTapped: skin.host.payoutClick() }
        }
    }

    FontelloButton {
        objectName: "settingsButton"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: Ui.sp(6)
        text: "\ue803"
        fontSize: 20
        color: "#8E9097"
        onClicked: skin.host.settingsClick()
    }
}
