import QtQuick
import QtQuick.Controls
import Lumo.Ui
import Lumo.Economy

// The set: its name, the banner canvas with the buttons the sheet places on it, the
// countdown and the bonus.
Column {
    id: look
    required property SwipeMenuGiftSet hostComponent
    readonly property SwipeMenuGiftSet host: hostComponent
    width: parent ? parent.width : 320
    spacing: 12

    Text {
        objectName: "headLabel"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: look.host.setName
        textFormat: Text.PlainText
        color: "#212121"
        font.family: Ui.textFont
        font.pixelSize: 20
        font.bold: true
    }
    BusyIndicator {
        objectName: "placeholder"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: look.host.currentState === "loading"
        running: visible
    }
    Item {
        objectName: "canvas"
        width: parent.width
        height: look.host.currentState === "normal" ? look.host.bannerHeight : 0
        visible: look.host.currentState === "normal"
        GiftPicture {
            objectName: "banner"
            anchors.fill: parent
            z: -1
        }
        Rectangle {
            objectName: "timerBox"
            visible: look.host.countdownShown
            x: look.host.timerX
            y: look.host.timerY
            z: 2
            width: timerLabel.implicitWidth + 16
            height: timerLabel.implicitHeight + 8
            radius: 4
            color: look.host.timerFill
            border.color: look.host.timerStroke
            Text {
                id: timerLabel
                anchors.centerIn: parent
                text: look.host.timeLeft
                textFormat: Text.PlainText
                color: look.host.timerTextColor
                font.family: Ui.textFont
                font.pixelSize: 13
                font.bold: true
            }
        }
    }
    Text {
        objectName: "bonusArea"
        width: parent.width
        visible: look.host.bonusActive
        horizontalAlignment: Text.AlignHCenter
        text: look.host.str("gift_set_bonus")
        textFormat: Text.PlainText
        color: "#0D8DF3"
        font.family: Ui.textFont
        font.pixelSize: 14
        MouseArea {
            anchors.fill: parent
            onClicked: look.host.bonusClicked()
        }
    }
}
