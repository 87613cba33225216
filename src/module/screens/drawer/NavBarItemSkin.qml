import QtQuick
import QtQuick.Layouts
import Lumo.Ui
import Lumo.Screens

// One row of the drawer: glyph, label, then the camera mark, the second text, the badge and
// the unread mark at the row's end. Insets of 16 at both ends, no gaps, centred vertically.
Item {
    id: skin
    required property NavBarItem hostComponent
    readonly property NavBarItem host: hostComponent
    readonly property color accent: "#F8A30A"
    implicitWidth: Ui.sp(256)
    implicitHeight: Ui.sp(48)

    Rectangle {
        objectName: "activeFill"
        anchors.fill: parent
        color: "#28292D"
        visible: skin.host.active
    }
    Rectangle {
        anchors.left: parent.left
        width: Ui.sp(3)
        height: parent.height
        color: skin.accent
        visible: skin.host.active
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Ui.sp(16)
        anchors.rightMargin: Ui.sp(16)
        spacing: 0

        // The glyph stands at the leading edge of its column, in either direction.
        Item {
            Layout.preferredWidth: Ui.sp(36)
            Layout.fillHeight: true
            Text {
                objectName: "iconLabel"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                anchors.verticalCenterOffset: Ui.sp(skin.host.iconYCorrection)
                text: skin.host.iconText
                font.family: Ui.iconFont
                font.pixelSize: Ui.sp(18)
                color: skin.host.translation ? "#E53935"
                                             : (skin.host.active ? skin.accent : "#8E9097")
            }
        }
        Text {
            objectName: "textLabel"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: skin.host.text
            elide: Text.ElideRight
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(15)
            color: skin.host.active ? "#FFFFFF" : "#E3E4E8"
        }
        // The camera mark: drawn only, the row takes the tap; hidden, it takes no room.
        FontelloButton {
            objectName: "icon"
            Layout.alignment: Qt.AlignVCenter
            text: "\ue817"
            fontSize: 14
            color: "#E53935"
            enabled: false
            visible: skin.host.camMark
        }
        Text {
            objectName: "specialLabel"
            Layout.alignment: Qt.AlignVCenter
            visible: text !== ""
            text: skin.host.specialText
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(12)
            color: "#8E9097"
        }
        Rectangle {
            objectName: "numBack"
            Layout.alignment: Qt.AlignVCenter
            Layout.leftMargin: Ui.sp(6)
            visible: skin.host.num > 0
            implicitHeight: Ui.sp(20)
            implicitWidth: Math.max(implicitHeight, numText.implicitWidth + Ui.sp(10))
            radius: height / 2
            color: skin.host.numHighlight ? skin.accent : "#3A3B41"
            Text {
                id: numText
                anchors.centerIn: parent
                text: skin.host.num
                font.family: Ui.textFont
                font.pixelSize: Ui.sp(11)
                font.bold: true
                color: "#FFFFFF"
            }
        }
        Rectangle {
            objectName: "unreadBack"
            Layout.alignment: Qt.AlignVCenter
            Layout.leftMargin: Ui.sp(6)
            visible: skin.host.unvisibleNumb || skin.host.unreadMessageFlag
            implicitHeight: skin.host.unvisibleNumb ? Ui.sp(20) : Ui.sp(8)
            implicitWidth: skin.host.unvisibleNumb
                           ? Math.max(implicitHeight, unreadText.implicitWidth + Ui.sp(10))
                           : implicitHeight
            radius: height / 2
            color: "#E53935"
            Text {
                id: unreadText
                objectName: "unreadMessage"
                anchors.centerIn: parent
                visible: skin.host.unvisibleNumb
                text: skin.host.unreadMessages
                font.family: Ui.textFont
                font.pixelSize: Ui.sp(11)
                font.bold: true
                color: "#FFFFFF"
            }
        }
    }
}
