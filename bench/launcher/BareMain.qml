import QtQuick

// The same first screen the module stub shows, without launcher or module.
Rectangle {
    color: "#2f6f4f"
    Text {
        anchors.centerIn: parent
        color: "white"
        font.pixelSize: 28
        horizontalAlignment: Text.AlignHCenter
        text: "bare Qt Quick\nprogram"
    }
}
