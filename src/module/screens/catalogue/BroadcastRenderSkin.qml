import QtQuick
import Lumo.Ui
import Lumo.Screens

// A tile: the picture over a grey ground, a shade along the bottom, the flag and the status
// glyphs at the top, the viewer count at the bottom.
Item {
    id: skin
    required property BroadcastRender hostComponent
    readonly property BroadcastRender host: hostComponent

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        color: "#e0e0e0"
        radius: Ui.sp(2)
    }
    PosterPicture {
        objectName: "loader"
        anchors.fill: parent
    }
    Rectangle {
        objectName: "shadowRect"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.min(parent.height, Ui.sp(36))
        gradient: Gradient {
            GradientStop { position: 0; color: "#00000000" }
            GradientStop { position: 1; color: "#99000000" }
        }
    }
    BitmapImageWithLoader {
        objectName: "flag"
        x: Ui.sp(6)
        y: Ui.sp(6)
        width: Ui.sp(20)
        height: Ui.sp(14)
        url: skin.host.flagUrl
    }
    Text {
        objectName: "cam"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: Ui.sp(6)
        text: skin.host.ledText
        color: "#ffffff"
        style: Text.Raised
        styleColor: "#66000000"
        font.family: Ui.iconFont
        font.pixelSize: Ui.sp(13)
    }
    Text {
        objectName: "viewersLabel"
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: Ui.sp(6)
        text: "\ue802 " + skin.host.viewers
        color: "#ffffff"
        font.family: Ui.iconFont
        font.pixelSize: Ui.sp(12)
    }
}
