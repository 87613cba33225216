import QtQuick
import Lumo.Ui
import Lumo.Profiles

// The log: busy, empty, or the lines with a more button; a moderator's header above them.
Item {
    id: skin
    required property PopUpLogs hostComponent
    readonly property PopUpLogs host: hostComponent
    readonly property string state_: host ? host.currentState : "loading"

    Text {
        objectName: "busy"
        visible: skin.state_ === "loading"
        anchors.centerIn: parent
        text: "…"
        font.pixelSize: Ui.sp(28)
        color: "#8A8F99"
    }
    Text {
        objectName: "empty"
        visible: skin.state_ === "no_logs"
        anchors.centerIn: parent
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: skin.host ? skin.host.str("logs_empty") : ""
        font.family: Ui.textFont
        font.pixelSize: Ui.sp(15)
        color: "#555555"
    }
    Column {
        objectName: "header"
        visible: skin.state_ === "admin"
        width: parent.width
        height: Ui.sp(64)
        Text {
            width: parent.width
            text: skin.host ? skin.host.userName : ""
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(16)
            font.bold: true
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            text: skin.host ? skin.host.email : ""
            textFormat: Text.PlainText
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(13)
            color: "#555555"
            elide: Text.ElideRight
        }
        Text {
            width: parent.width
            text: skin.host ? skin.host.fio : ""
            textFormat: Text.PlainText
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(13)
            color: "#555555"
            elide: Text.ElideRight
        }
    }
    ListView {
        id: list
        objectName: "logList"
        visible: skin.state_ === "normal" || skin.state_ === "admin"
        anchors.fill: parent
        anchors.topMargin: skin.state_ === "admin" ? Ui.sp(64) : 0
        clip: true
        model: skin.host ? skin.host.lines : []
        delegate: Text {
            required property string modelData
            width: list.width
            height: Math.max(Ui.sp(48), implicitHeight)
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            text: modelData
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(13)
            onLinkActivated: (link) => skin.host.linkActivated(link)
        }
        footer: Item {
            width: list.width
            height: skin.host && skin.host.moreShown ? Ui.sp(48) : 0
            Rectangle {
                objectName: "more"
                visible: skin.host && skin.host.moreShown
                anchors.centerIn: parent
                width: Ui.sp(160)
                height: Ui.sp(34)
                radius: Ui.sp(17)
                color: "#F8A30A"
                Text {
                    anchors.centerIn: parent
                    text: skin.host ? skin.host.str("logs_more") : ""
                    color: "#FFFFFF"
                    font.family: Ui.textFont
                    font.pixelSize: Ui.sp(14)
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: skin.host.moreClicked()
                }
            }
        }
    }
}
