import QtQuick
import Lumo.Ui
import Lumo.Screens

// A settings row: the label after an optional picture, the trailing element at the far edge
// and a thin separator under the row.
Item {
    id: skin
    required property SettingButton hostComponent
    readonly property SettingButton host: hostComponent
    implicitWidth: Ui.sp(280)
    implicitHeight: Math.max(Ui.sp(57), lbl.implicitHeight + Ui.sp(16))

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        color: host.currentState === "over" ? "#F2F2F2" : (host.darkMode ? "#2B2B2B" : "transparent")
    }
    Rectangle {
        objectName: "separator"
        visible: !host.isFirst
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: Math.max(1, Math.round(Ui.scale))
        color: host.darkMode ? "#3C3C3C" : "#E6E6E6"
    }
    Item {
        id: prevHolder
        objectName: "prevHolder"
        anchors.left: parent.left
        anchors.leftMargin: Ui.sp(12)
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
    Text {
        id: lbl
        objectName: "label"
        anchors.left: parent.left
        anchors.leftMargin: Ui.sp(host.labelLeft)
        anchors.right: trailing.left
        anchors.rightMargin: Ui.sp(8)
        anchors.verticalCenter: parent.verticalCenter
        text: host.text
        color: host.labelColor
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
        font.family: Ui.textFont
        font.pixelSize: Ui.sp(16)
    }
    Item {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: Ui.sp(12)
        anchors.verticalCenter: parent.verticalCenter
        width: host.arrowShown ? arrow.width : elementHolder.width
        height: parent.height
    }
    Text {
        id: arrow
        objectName: "arrow"
        visible: host.arrowShown
        anchors.right: parent.right
        anchors.rightMargin: Ui.sp(12)
        anchors.verticalCenter: parent.verticalCenter
        // the back chevron turned to point onwards, in either reading direction
        text: "\ue825"
        rotation: LayoutMirroring.enabled ? 0 : 180
        color: "#9E9E9E"
        font.family: Ui.iconFont
        font.pixelSize: Ui.sp(14)
    }
    Item {
        id: elementHolder
        objectName: "elementHolder"
        anchors.right: parent.right
        anchors.rightMargin: Ui.sp(12)
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
