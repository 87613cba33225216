import QtQuick
import Lumo.Ui
import Lumo.Economy

// The big picture that breaks, four option slots with their chance words, and the main button.
Column {
    id: look
    required property SwipeDismantleGift hostComponent
    readonly property SwipeDismantleGift host: hostComponent
    readonly property bool finished: look.host.currentState === "finish"
    width: parent ? parent.width : 320
    spacing: 12

    Text {
        objectName: "headLabel"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: look.host.str("dismantle_title")
        textFormat: Text.PlainText
        color: "#212121"
        font.family: Ui.textFont
        font.pixelSize: 20
        font.bold: true
    }
    Item {
        width: parent.width
        height: 120
        BitmapImageWithLoader {
            objectName: "pic"
            anchors.centerIn: parent
            width: 110
            height: 110
            url: look.host.pic
            visible: look.host.pic !== ""
            opacity: look.host.showingResult || look.host.pic !== "" ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 400 } }
        }
        Rectangle {
            objectName: "dismAnim"
            anchors.centerIn: parent
            width: 96
            height: 96
            radius: 48
            visible: look.host.pic === ""
            color: "#FFB300"
            scale: look.host.breaking ? 1.3 : (look.finished ? 0.2 : 1)
            opacity: look.host.fading || look.finished ? 0 : 1
            Behavior on scale { NumberAnimation { duration: 600; easing.type: Easing.OutBack } }
            Behavior on opacity { NumberAnimation { duration: 400 } }
            BitmapImageWithLoader {
                objectName: "giftPic"
                anchors.centerIn: parent
                width: 80
                height: 80
                url: look.host.giftPicture
            }
        }
    }
    Text {
        objectName: "dismDescr"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: look.host.str(look.finished ? "dismantle_done" : "dismantle_offer")
        textFormat: Text.PlainText
        color: "#616161"
        font.family: Ui.textFont
        font.pixelSize: 14
        visible: look.host.currentState !== "loading"
    }
    Grid {
        objectName: "dismSlots"
        width: parent.width
        columns: 4
        visible: look.host.currentState !== "loading"
        Repeater {
            model: look.host.slotList
            delegate: Item {
                id: slot
                required property var modelData
                required property int index
                objectName: "dism" + index
                width: Math.floor(look.width / 4)
                height: 152
                opacity: slot.modelData.dimmed ? 0.5 : 1
                property bool hovered: false
                BitmapImageWithLoader {
                    objectName: "dismPic" + slot.index
                    x: (parent.width - width) / 2
                    y: slot.hovered ? 26 : 28
                    width: 56
                    height: 56
                    url: slot.modelData.pic || ""
                    // A pale veil stands for the grey of options not won.
                    Rectangle {
                        objectName: "grayFilter" + slot.index
                        anchors.fill: parent
                        visible: slot.modelData.grey === true
                        color: "#B4E0E0E0"
                    }
                }
                Text {
                    objectName: "dismDescr" + slot.index
                    y: 88
                    width: parent.width - 4
                    x: 2
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    text: slot.modelData.descr || ""
                    textFormat: Text.PlainText
                    color: "#212121"
                    font.family: Ui.textFont
                    font.pixelSize: 13
                }
                Text {
                    objectName: "dismProb" + slot.index
                    y: 122
                    width: parent.width - 4
                    x: 2
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    text: slot.modelData.prob || ""
                    textFormat: Text.PlainText
                    color: "#757575"
                    font.family: Ui.textFont
                    font.pixelSize: 10
                }
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: slot.modelData.card ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onEntered: slot.hovered = true
                    onExited: slot.hovered = false
                    onClicked: look.host.slotClicked(slot.index)
                }
            }
        }
    }
    IndeterminateIndicator {
        objectName: "spinner"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 40
        height: 40
        visible: look.host.currentState === "loading"
    }
    Rectangle {
        objectName: "dismBtn"
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 260)
        height: 44
        radius: 22
        visible: look.host.currentState !== "loading"
        color: look.finished ? "#9E9E9E" : "#0D8DF3"
        Text {
            anchors.centerIn: parent
            text: look.host.str(look.finished ? "dismantle_close" : "dismantle_btn")
            textFormat: Text.PlainText
            color: "white"
            font.family: Ui.textFont
            font.pixelSize: 16
            font.bold: true
        }
        MouseArea {
            anchors.fill: parent
            onClicked: look.host.mainClicked()
        }
    }
}
