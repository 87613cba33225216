import QtQuick
import Lumo.Ui
import Lumo.Screens

// The look of a dialog that is not built yet: a white card with its screen name, small, and a
// close cross.
Item {
    id: skin
    required property QtObject hostComponent
    implicitWidth: Ui.sp(320)
    implicitHeight: Ui.sp(200)

    Rectangle {
        objectName: "card"
        anchors.fill: parent
        radius: Ui.sp(6)
        color: "#FFFFFF"
        MouseArea { anchors.fill: parent } // taps on the card stay on the card
    }
    InterimPlaceholder {
        anchors.fill: parent
        // The host goes first when the dialog is destroyed.
        name: skin.hostComponent ? skin.hostComponent.placeholderName : ""
        onCloseClicked: if (skin.hostComponent) skin.hostComponent.closeClicked()
    }
}
