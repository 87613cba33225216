import QtQuick
import QtQuick.Layouts
import Lumo.Ui

// The title bar: the title and a close glyph that closes on press.
Item {
    id: skin
    property var hostComponent
    readonly property var host: hostComponent
    implicitHeight: Ui.sp(host && host.mobile ? 48 : 56)

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        color: "#FFFFFF"
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#E4E6EE" }
    }
    RowLayout {
        id: hGroup
        objectName: "hGroup"
        anchors.fill: parent
        anchors.leftMargin: Ui.sp(16)
        anchors.rightMargin: Ui.sp(8)
        FontelloButton {
            objectName: "closeMobile"
            showed: host.mobile && !host.cantClose
            text: "\ue825"
            onPressed: host.closePressed()
        }
        Text {
            id: head
            objectName: "head"
            Layout.fillWidth: true
            text: host.text
            elide: Text.ElideRight
            horizontalAlignment: host.titleAlign === "start" ? Text.AlignLeft : Text.AlignHCenter
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(18)
            font.weight: Font.Medium
            color: "#212121"
        }
        FontelloButton {
            objectName: "close"
            showed: !host.mobile && !host.cantClose
            text: "\ue826"
            fontSize: 20
            onPressed: host.closePressed()
        }
        Item {
            // keeps the title centred when the close glyph is hidden
            visible: host.cantClose || host.mobile
            implicitWidth: Ui.sp(8)
        }
    }
}
