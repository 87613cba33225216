import QtQuick
import Lumo.Ui
import Lumo.Screens
import Lumo.Video
import Lumo.Profiles
import "qrc:/Lumo/Ui/skins"

// The user sheet: who the user is, his buffs and gifts, then the actions in a grid.
SwipeSkinContainerSkin {
    id: frame
    readonly property SwipeMenuUser sheet: hostComponent as SwipeMenuUser
    readonly property bool mine: sheet ? sheet.me : true
    readonly property var rules: sheet ? sheet.shown : ({})

    Column {
        objectName: "scrollContent"
        width: parent ? parent.width : 0
        spacing: Ui.sp(10)
        bottomPadding: Ui.sp(20)

        Item {
            objectName: "userGroup"
            width: parent.width
            height: Ui.sp(64)
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: frame.sheet.userGroupClicked()
            }
            SmartAvatar {
                id: avatar
                objectName: "avatar"
                width: Ui.sp(56)
                height: Ui.sp(56)
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                radius: Ui.sp(28)
                user: frame.sheet ? frame.sheet.user : null
            }
            Text {
                objectName: "userLink"
                anchors.left: avatar.right
                anchors.leftMargin: Ui.sp(12)
                anchors.right: star.left
                anchors.rightMargin: Ui.sp(8)
                horizontalAlignment: Text.AlignLeft
                anchors.verticalCenter: parent.verticalCenter
                text: frame.sheet && frame.sheet.user ? frame.sheet.user.name
                                                       : (frame.sheet ? frame.sheet.userId : "")
                elide: Text.ElideRight
                font.family: Ui.textFont
                font.pixelSize: Ui.sp(18)
                font.weight: Font.Medium
                color: "#212121"
            }
            Text {
                id: star
                objectName: "friendsStar"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: frame.sheet ? frame.sheet.starGlyph : ""
                color: frame.sheet ? frame.sheet.starColour : "#212121"
                font.family: Ui.iconFont
                font.pixelSize: Ui.sp(26)
                // The star's tap stays here: the area below opens the profile.
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -Ui.sp(8)
                    onClicked: frame.sheet.starClicked()
                }
            }
        }
        BuffsGroup {
            objectName: "buffsGroup"
            width: parent.width
        }
        Loader {
            objectName: "presentsSlot"
            width: parent.width
            // The showcase block belongs to the gifts library; the app puts it here.
        }
        Grid {
            id: grid
            objectName: "grid"
            width: parent.width
            columns: 3
            rowSpacing: Ui.sp(14)
            readonly property real cell: width / columns
            Repeater {
                model: [
                    {name: "presentsBtn", icon: "\ue807", key: "user_menu_gifts"},
                    {name: "banBtn", icon: "\ue86b", key: "user_menu_ban"},
                    {name: "disableCam", icon: "\ue817", key: "user_menu_end_broadcast"},
                    {name: "call", icon: "\ue80c", key: "user_menu_call"},
                    {name: "callPrivate", icon: "\ue809", key: "user_menu_call_private"},
                    {name: "writeBtn", icon: "\ue808", key: "user_menu_write"},
                    {name: "dialogBtn", icon: "\ue802", key: "user_menu_dialog"},
                    {name: "cardBtn", icon: "\ue805", key: "user_menu_card"},
                    {name: "toRoom", icon: "\ue852", key: "user_menu_to_room"},
                    {name: "logBtn", icon: "\ue889", key: "user_menu_log"},
                    {name: "gameBtn", icon: "\ue859", key: "user_menu_game"},
                    {name: "reportBtn", icon: "\ue871", key: "user_menu_report"},
                    {name: "cardShopBtn", icon: "\ue806", key: "user_menu_card_shop"}
                ]
                delegate: Item {
                    id: tile
                    required property var modelData
                    readonly property bool userOnly: ["banBtn", "call", "callPrivate", "writeBtn",
                        "dialogBtn", "toRoom", "reportBtn"].indexOf(modelData.name) >= 0
                    objectName: modelData.name
                    visible: frame.sheet !== null
                             && (modelData.name === "cardShopBtn" ? frame.mine
                                 : !(userOnly && frame.mine))
                             && (frame.rules[modelData.name] === undefined
                                 || frame.rules[modelData.name])
                    width: visible ? grid.cell : 0
                    height: visible ? item.y + item.implicitHeight + Ui.sp(4) : 0
                    // The ban is the one action that costs the other user something: red.
                    Rectangle {
                        objectName: "pill"
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: Ui.sp(4)
                        width: Ui.sp(64)
                        height: Ui.sp(36)
                        radius: height / 2
                        color: tile.modelData.name === "banBtn" ? "#F44336" : "#EEEEEE"
                    }
                    TouchContextItem {
                        id: item
                        anchors.horizontalCenter: parent.horizontalCenter
                        y: Ui.sp(7)
                        icon: tile.modelData.icon
                        text: frame.sheet ? frame.sheet.str(tile.modelData.key) : ""
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: frame.sheet.itemClicked(tile.modelData.name)
                    }
                }
            }
        }
        Loader {
            objectName: "videoSlot"
            width: parent.width
            active: frame.sheet && frame.sheet.currentState === "user_broadcaster"
            height: active ? width * 3 / 4 : 0
            sourceComponent: VideoElement {
                objectName: "videoElement"
                anchors.fill: parent
                user: frame.sheet.user
                rotateAngle: frame.sheet.rotateAngle
                MouseArea {
                    anchors.fill: parent
                    onClicked: frame.sheet.videoClicked()
                }
            }
        }
    }
}
