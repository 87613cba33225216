import QtQuick
import Lumo.Ui
import Lumo.Economy

// A gift's picture filling its cell, lighter under the pointer.
Item {
    id: look
    required property RenderPresentView hostComponent
    readonly property RenderPresentView host: hostComponent
    BitmapImageWithLoader {
        objectName: "pic"
        anchors.fill: parent
        anchors.margins: 4
        url: look.host ? look.host.pictureUrl : ""
        opacity: look.host && look.host.hovered ? 0.8 : 1
    }
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onEntered: look.host.hovered = true
        onExited: look.host.hovered = false
        onClicked: look.host.clicked()
    }
}
