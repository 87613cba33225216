import QtQuick
import Lumo.Ui
import Lumo.Screens
import Lumo.Chat

// The application object's frame: the white backdrop, the main group with the explore, room
// and chat screens laid out by the layout state, the dim overlay and the drawer above them, then
// the sheet and dialog layers and the banner's. Right-to-left languages mirror everything below.
// The application object sets the layout values and moves the drawer and the overlay's opacity.
Item {
    id: look
    property bool rightToLeft: false
    property string layoutState: "mobilePosters"
    property string chatState: "chatOnly"
    // Layout units.
    property int chatHalfW: 256
    property int drawerW: 256
    // Pixels per layout unit.
    property real unit: 1
    property bool slided: false
    signal dimPressed()

    readonly property bool roomShown: layoutState === "tabHRoom" || layoutState === "mobileRoom"
                                      || layoutState === "roomFullScreen"
    readonly property bool compact: layoutState !== "roomFullScreen"

    anchors.fill: parent
    LayoutMirroring.enabled: rightToLeft
    LayoutMirroring.childrenInherit: true

    // A screen that is not built yet: its name, small, and nothing else.
    component ScreenPlaceholder: Rectangle {
        id: placeholder
        property string screenName
        property int broadcastPaddingBottom: 50
        property bool captionBelow: false
        clip: true
        color: "#ffffff"
        Text {
            objectName: "caption"
            anchors.horizontalCenter: parent.horizontalCenter
            y: placeholder.captionBelow ? parent.height * 0.75 : (parent.height - height) / 2
            text: placeholder.screenName
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(11)
            color: "#9e9e9e"
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "#ffffff"
    }
    Item {
        objectName: "screens"
        anchors.fill: parent

        Item {
            id: mainGP
            objectName: "mainGP"
            anchors.fill: parent

            PostersScreen {
                id: postersScreen
                objectName: "postersScreen"
                // Built once; kept aside while another state holds the main group.
                parent: look.layoutState === "mobilePosters" ? mainGP : offStage
                width: mainGP.width
                height: mainGP.height
                topInset: postersBar.height
                ActionBar {
                    id: postersBar
                    objectName: "postersBar"
                    currentState: "posters"
                    anchors.top: parent.top
                    anchors.left: parent.left
                    anchors.right: parent.right
                }
            }
            RoomScreen {
                id: battleSc
                objectName: "battleSc"
                visible: look.roomShown
                z: look.layoutState === "roomFullScreen" ? 3 : 0
                broadcastPaddingBottom: look.layoutState === "tabHRoom" ? 10 : 50
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                width: look.layoutState === "tabHRoom" ? mainGP.width - chatScreen.width
                                                       : mainGP.width
                // The backdrop behind the tiles.
                Rectangle {
                    objectName: "darkGrayBgr"
                    anchors.fill: parent
                    z: -1
                    color: "#263238"
                }
            }
            ChatScreen {
                id: chatScreen
                objectName: "chatScreen"
                state: look.chatState
                clip: true
                // Over the room it has no background: the video shows through.
                Rectangle {
                    objectName: "chatBackground"
                    anchors.fill: parent
                    color: "#ffffff"
                    visible: chatScreen.state !== "roomPopUp"
                }
                visible: look.layoutState === "tabHRoom" || look.layoutState === "mobileRoom"
                         || look.layoutState === "mobileChat"
                z: 1
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                anchors.right: parent.right
                width: look.layoutState === "tabHRoom" ? Math.min(mainGP.width, look.chatHalfW * look.unit)
                                                       : mainGP.width
                ActionBar {
                    id: chatBar
                    objectName: "chatBar"
                    visible: look.chatState === "chatOnly"
                    currentState: "chatMain"
                    anchors.top: parent.top
                    anchors.left: parent.left
                    anchors.right: parent.right
                }
                ChatScrollerBased {
                    objectName: "chatList"
                    currentState: chatScreen.state === "roomPopUp" ? "popup" : "normal"
                    anchors.top: chatBar.visible ? chatBar.bottom : parent.top
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: chatInput.top
                }
                ChatInput {
                    id: chatInput
                    objectName: "chatInput"
                    chType: chatScreen.room ? "room" : "main"
                    transparentStyle: chatScreen.state === "roomPopUp"
                    height: implicitHeight
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                }
            }
        }
        // The dim overlay over the main group while the drawer is out; a press closes it.
        Rectangle {
            id: slideSwitcher
            objectName: "slideSwitcher"
            anchors.fill: mainGP
            color: "#000000"
            opacity: 0
            visible: look.compact && opacity > 0
            MouseArea {
                anchors.fill: parent
                enabled: look.slided
                onPressed: look.dimPressed()
            }
        }
        NavigationDrawer {
            objectName: "navigationDrawer"
            // Moved by the application object; behind everything in full screen.
            z: look.compact ? 1 : -1
            width: look.drawerW * look.unit
            height: parent.height
        }
    }
    Item {
        id: offStage
        visible: false
    }
    PopUper {
        objectName: "popupManager"
        anchors.fill: parent
    }
    SwipeMenuContainer {
        objectName: "menu"
        anchors.fill: parent
    }
    // The top banner's layer, above everything else.
    Item {
        objectName: "bannerLayer"
        anchors.fill: parent
        z: 1000
    }
}
