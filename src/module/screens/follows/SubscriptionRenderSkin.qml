import QtQuick
import Lumo.Ui
import Lumo.Screens

// A person in a follow list: the round avatar (a letter until the picture loads), the name
// (underlined under the pointer), the level and the star.
Item {
    id: skin
    required property SubscriptionRender hostComponent
    readonly property SubscriptionRender host: hostComponent
    implicitHeight: Ui.sp(64)

    function tint(name) {
        const colours = ["#E57373", "#64B5F6", "#81C784", "#FFB74D", "#BA68C8", "#4DB6AC"]
        let h = 0
        for (let i = 0; i < name.length; ++i)
            h = (h * 31 + name.charCodeAt(i)) % 9973
        return colours[h % colours.length]
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: skin.host.tap()
    }
    Rectangle {
        id: avatar
        objectName: "avatar"
        width: Ui.sp(44)
        height: width
        radius: width / 2
        anchors.left: parent.left
        anchors.leftMargin: Ui.sp(16)
        anchors.verticalCenter: parent.verticalCenter
        color: skin.tint(skin.host.userName)
        clip: true
        Text {
            anchors.centerIn: parent
            visible: picture.status !== Image.Ready
            text: skin.host.userName.length > 0 ? skin.host.userName.charAt(0).toUpperCase() : ""
            color: "#FFFFFF"
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(18)
            font.bold: true
        }
        Image {
            id: picture
            anchors.fill: parent
            visible: status === Image.Ready
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
            source: skin.host.avatar.indexOf("://") > 0 ? skin.host.avatar : ""
        }
    }
    Column {
        anchors.left: avatar.right
        anchors.leftMargin: Ui.sp(12)
        anchors.right: star.left
        anchors.rightMargin: Ui.sp(8)
        anchors.verticalCenter: parent.verticalCenter
        spacing: Ui.sp(3)
        Text {
            objectName: "userName"
            width: parent.width
            text: skin.host.userName
            color: "#212121"
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(15)
            font.underline: skin.host.isOver
        }
        Text {
            objectName: "detail"
            width: parent.width
            text: skin.host.detail
            color: "#8A8A8F"
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(12)
        }
    }
    FontelloButton {
        id: star
        objectName: "friendsStar"
        anchors.right: parent.right
        anchors.rightMargin: Ui.sp(12)
        anchors.verticalCenter: parent.verticalCenter
        text: skin.host.starGlyph
        color: skin.host.starColor
        fontSize: 22
        // Taken here, so the row's own tap does not run.
        MouseArea {
            anchors.fill: parent
            anchors.margins: -Ui.sp(8)
            cursorShape: Qt.PointingHandCursor
            onClicked: skin.host.starTap()
        }
    }
    Rectangle {
        anchors.left: avatar.right
        anchors.leftMargin: Ui.sp(12)
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: "#E6E6EA"
    }
}
