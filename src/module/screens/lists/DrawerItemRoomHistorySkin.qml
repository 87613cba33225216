import QtQuick
import Lumo.Ui
import Lumo.Screens

// A recent room: the owner's avatar with the companion's over its corner, the names, the
// viewer count and the camera mark.
Item {
    id: skin
    required property DrawerItemRoomHistory hostComponent
    readonly property DrawerItemRoomHistory host: hostComponent
    implicitHeight: Ui.sp(host.inPopup ? 56 : 48)

    function tint(name) {
        const colours = ["#E57373", "#64B5F6", "#81C784", "#FFB74D", "#BA68C8", "#4DB6AC"]
        let h = 0
        for (let i = 0; i < name.length; ++i)
            h = (h * 31 + name.charCodeAt(i)) % 9973
        return colours[h % colours.length]
    }

    Item {
        id: pictures
        objectName: "aGroup"
        width: Ui.sp(skin.host.hasCompanion ? 44 : 32)
        height: Ui.sp(32)
        anchors.left: parent.left
        anchors.leftMargin: Ui.sp(16)
        anchors.verticalCenter: parent.verticalCenter
        Repeater {
            model: skin.host.hasCompanion ? 2 : 1
            Rectangle {
                objectName: index === 0 ? "ownerPicture" : "companionPicture"
                readonly property string name: index === 0 ? skin.host.ownerName
                                                           : skin.host.companionName
                x: index === 0 ? 0 : pictures.width - width
                z: index === 0 ? 0 : 1
                width: Ui.sp(32)
                height: width
                radius: width / 2
                border.width: index === 0 ? 0 : Ui.sp(2)
                border.color: skin.host.inPopup ? "#FFFFFF" : "#1E1F23"
                color: name.length > 0 ? skin.tint(name) : "#3A3B40"
                Text {
                    anchors.centerIn: parent
                    text: parent.name.length > 0 ? parent.name.charAt(0).toUpperCase() : ""
                    color: "#FFFFFF"
                    font.family: Ui.textFont
                    font.pixelSize: Ui.sp(14)
                    font.bold: true
                }
            }
        }
    }
    Text {
        objectName: "textLabel"
        anchors.left: pictures.right
        anchors.leftMargin: Ui.sp(10)
        anchors.right: tail.left
        anchors.rightMargin: Ui.sp(6)
        anchors.verticalCenter: parent.verticalCenter
        text: skin.host.hasCompanion ? skin.host.ownerName + " \u00b7 " + skin.host.companionName
                                     : skin.host.ownerName
        color: skin.host.inPopup ? "#222326" : "#FFFFFF"
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
        font.family: Ui.textFont
        font.pixelSize: Ui.sp(14)
    }
    Row {
        id: tail
        anchors.right: parent.right
        anchors.rightMargin: Ui.sp(16)
        anchors.verticalCenter: parent.verticalCenter
        spacing: Ui.sp(6)
        Text {
            objectName: "viewersLabel"
            visible: !skin.host.inPopup && skin.host.viewersText !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: skin.host.viewersText
            color: "#9A9CA5"
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(12)
        }
        FontelloButton {
            objectName: "icon"
            visible: skin.host.camShown
            anchors.verticalCenter: parent.verticalCenter
            text: "\ue817"
            color: "#FF5A5F"
            fontSize: 16
        }
    }
}
