import QtQuick
import Lumo.Ui
import Lumo.Screens

// A person in the drawer: a round letter avatar (the picture over it once loaded), the name
// and, while the user is live, the viewer count and the camera button.
Item {
    id: skin
    required property DrawerItemSubscription hostComponent
    readonly property DrawerItemSubscription host: hostComponent
    readonly property bool hasUser: host.currentState !== "empty"
    readonly property bool live: host.currentState === "broadcaster"
    implicitHeight: Ui.sp(48)

    // The letter avatar's colour from the name, so a user keeps one colour.
    function tint(name) {
        const colours = ["#E57373", "#64B5F6", "#81C784", "#FFB74D", "#BA68C8", "#4DB6AC"]
        let h = 0
        for (let i = 0; i < name.length; ++i)
            h = (h * 31 + name.charCodeAt(i)) % 9973
        return colours[h % colours.length]
    }

    Rectangle {
        id: avatar
        objectName: "roundAvatar"
        width: Ui.sp(32)
        height: width
        radius: width / 2
        anchors.left: parent.left
        anchors.leftMargin: Ui.sp(16)
        anchors.verticalCenter: parent.verticalCenter
        color: skin.hasUser ? skin.tint(skin.host.userName) : "#3A3B40"
        clip: true
        Text {
            anchors.centerIn: parent
            visible: skin.hasUser && picture.status !== Image.Ready
            text: skin.host.userName.length > 0 ? skin.host.userName.charAt(0).toUpperCase() : ""
            color: "#FFFFFF"
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(15)
            font.bold: true
        }
        Image {
            id: picture
            anchors.fill: parent
            visible: status === Image.Ready
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            source: skin.hasUser && skin.host.avatar.indexOf("://") > 0 ? skin.host.avatar : ""
        }
    }
    Column {
        id: texts
        anchors.left: avatar.right
        anchors.leftMargin: Ui.sp(10)
        anchors.right: camera.visible ? camera.left : parent.right
        anchors.rightMargin: Ui.sp(camera.visible ? 4 : 16)
        anchors.verticalCenter: parent.verticalCenter
        spacing: Ui.sp(2)
        Text {
            objectName: "nameLabel"
            width: parent.width
            visible: skin.hasUser
            text: skin.host.userName
            color: "#FFFFFF"
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(14)
        }
        // The placeholder's name bar.
        Rectangle {
            visible: !skin.hasUser
            width: parent.width * 0.6
            height: Ui.sp(10)
            radius: height / 2
            color: "#3A3B40"
        }
        Row {
            objectName: "secondLine"
            anchors.left: parent.left
            visible: skin.live
            spacing: Ui.sp(4)
            Text {
                text: "\ue817"
                color: "#FF5A5F"
                font.family: Ui.iconFont
                font.pixelSize: Ui.sp(11)
            }
            Text {
                text: skin.host.viewersText
                color: "#9A9CA5"
                font.family: Ui.textFont
                font.pixelSize: Ui.sp(12)
            }
        }
    }
    FontelloButton {
        id: camera
        objectName: "cameraButton"
        visible: skin.live
        anchors.right: parent.right
        anchors.rightMargin: Ui.sp(8)
        anchors.verticalCenter: parent.verticalCenter
        text: "\ue817"
        color: "#FF5A5F"
        fontSize: 18
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: skin.host.cameraTap()
        }
    }
}
