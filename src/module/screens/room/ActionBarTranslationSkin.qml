import QtQuick
import Lumo.Ui
import Lumo.Screens

// The header over a full-size video: the badge with the viewer count, the close button and,
// in a call, the owner's bottom line.
Item {
    id: skin
    required property ActionBarTranslation hostComponent
    readonly property ActionBarTranslation host: hostComponent
    implicitHeight: 56

    Rectangle {
        objectName: "shadowRect"
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#99000000" }
            GradientStop { position: 1.0; color: "#00000000" }
        }
    }
    Row {
        objectName: "headGroup"
        visible: skin.host.currentState !== "takeAvatar"
        anchors.left: parent.left
        anchors.leftMargin: skin.host.currentState === "takeAvatar" ? 50 : 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Text {
            objectName: "btn"
            text: skin.host.headName
            color: "#ffffff"
            font.family: Ui.textFont
            font.pixelSize: 15
            font.bold: true
            MouseArea {
                anchors.fill: parent
                onClicked: skin.host.headClicked()
            }
        }
        Text {
            objectName: "specialLabel"
            text: "\ue817 " + skin.host.numInRoom
            color: "#ffffff"
            font.family: "fontello"
            font.pixelSize: 13
        }
    }
    FontelloButton {
        objectName: "closeButton"
        anchors.right: parent.right
        width: 48
        height: parent.height
        text: skin.host.closeGlyph
        color: "#ffffff"
        onPressed: skin.host.closePressed()
    }
    Text {
        objectName: "bottomText"
        visible: skin.host.currentState === "callScreen" && text !== ""
        anchors.top: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        text: skin.host.bottomTextCall
        color: "#ffffff"
        font.family: Ui.textFont
        font.pixelSize: 13
    }
}
