import QtQuick
import Lumo.Ui
import Lumo.Screens

// The bar: back button, the badge of the main tile's user, the row of action buttons and, in
// the own room, the broadcast button; a shade under it all.
Item {
    id: skin
    required property RoomBar hostComponent
    readonly property RoomBar host: hostComponent

    Rectangle {
        objectName: "shadowRect"
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#99000000" }
            GradientStop { position: 1.0; color: "#00000000" }
        }
    }
    FontelloButton {
        id: back
        objectName: "backButton"
        anchors.left: parent.left
        width: 48
        height: parent.height
        text: "\ue825"
        color: "#ffffff"
        onClicked: skin.host.backClicked()
    }
    Text {
        id: badge
        objectName: "bageGroup"
        anchors.left: back.right
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, skin.width - back.width - skin.host.buttonsGroup.width
                           - (broadcast.visible ? broadcast.width + 8 : 0) - 16)
        elide: Text.ElideRight
        text: skin.host.userName
        color: "#ffffff"
        font.family: Ui.textFont
        font.pixelSize: 15
        font.bold: true
        MouseArea {
            anchors.fill: parent
            onClicked: skin.host.badgeClicked()
        }
    }
    // The row is a C++ item: placed by hand, on the far side from the back button.
    Binding {
        target: skin.host.buttonsGroup
        property: "x"
        value: {
            const beside = broadcast.visible ? broadcast.width + 16 : 0;
            return skin.LayoutMirroring.enabled ? beside
                                                : skin.width - skin.host.buttonsGroup.width - beside;
        }
    }
    Binding {
        target: skin.host.buttonsGroup
        property: "height"
        value: skin.height
    }
    Rectangle {
        id: broadcast
        objectName: "broadcastButton"
        visible: skin.host.my
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: label.implicitWidth + 24
        height: 32
        radius: 16
        color: skin.host.broadcasting ? "#e53935" : "#ff9800"
        Text {
            id: label
            anchors.centerIn: parent
            text: skin.host.broadcastLabel
            color: "#ffffff"
            font.family: Ui.textFont
            font.pixelSize: 13
            font.bold: true
        }
        MouseArea {
            anchors.fill: parent
            onClicked: skin.host.broadcastClicked()
        }
    }
}
