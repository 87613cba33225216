import QtQuick
import Lumo.Ui
import Lumo.Screens

// The tile's backdrop and its picture for the photo states; the video view and the effects
// lie above it.
Item {
    id: skin
    required property RoomBroadcast hostComponent
    readonly property RoomBroadcast host: hostComponent

    Rectangle {
        anchors.fill: parent
        color: "#000000"
    }
    BitmapImageWithLoader {
        objectName: "blurBackground"
        anchors.fill: parent
        visible: skin.host.viewState === "roundPhoto" && skin.host.userPhoto !== ""
        url: visible ? skin.host.userPhoto : ""
        blur: true
        opacity: 0.5
    }
    BitmapImageWithLoader {
        objectName: "bigPhoto"
        anchors.fill: parent
        visible: skin.host.viewState === "fullScreenPhoto"
        url: visible ? skin.host.userPhoto : ""
    }
    SmartAvatar {
        objectName: "roundPhotoImage"
        // Also the picture of a small tile whose broadcaster has no photo.
        readonly property bool noPhoto: skin.host.viewState === "fullScreenPhoto"
                                        && skin.host.userPhoto === ""
        readonly property real side: Math.min(skin.width, skin.height) * (noPhoto ? 0.7 : 0.4)
        width: side
        height: side
        anchors.centerIn: parent
        visible: (skin.host.viewState === "roundPhoto" || noPhoto) && skin.host.user !== null
                 && skin.host.user.iid !== "n"
        user: skin.host.user
        radius: side / 2
    }
    // A small tile's edge, so it stands apart from the main one.
    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.color: "#ffffff"
        border.width: 1
        visible: !skin.host.main
    }
}
