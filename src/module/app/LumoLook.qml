import QtQuick
import Lumo.Ui

// The application object's layers: the white backdrop, the screens, then the sheet and
// dialog layers. Right-to-left languages mirror everything below.
Item {
    id: look
    property bool rightToLeft: false
    anchors.fill: parent
    LayoutMirroring.enabled: rightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle {
        anchors.fill: parent
        color: "#ffffff"
    }
    Item {
        objectName: "screens"
        anchors.fill: parent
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
