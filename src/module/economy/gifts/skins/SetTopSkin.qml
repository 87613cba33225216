import QtQuick
import Lumo.Ui
import Lumo.Economy

// Places 1 to 5, a rule, and the signed-in user's own row.
Column {
    id: look
    required property SetTop hostComponent
    readonly property SetTop host: hostComponent
    leftPadding: 22
    rightPadding: 22
    spacing: 18
    // The host takes the list's height, so the sheet makes room for it.
    onImplicitHeightChanged: look.host.height = implicitHeight
    Component.onCompleted: look.host.height = implicitHeight
    Column {
        objectName: "rowsGroup"
        width: look.width - 44
        spacing: 18
        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i) {
                children[i].width = width
                children[i].height = 44
            }
        }
    }
    Rectangle {
        width: look.width - 44
        height: 1
        color: "#1F000000"
        visible: look.host.ownRowShown
    }
    Item {
        objectName: "ownGroup"
        width: look.width - 44
        height: 44
        visible: look.host.ownRowShown
        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i) {
                children[i].width = width
                children[i].height = 44
            }
        }
    }
}
