import QtQuick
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
    IndeterminateIndicator {
        objectName: "placeholder"
        anchors.horizontalCenter: parent.horizontalCenter
        width: 40
        height: 40
        visible: look.host.currentState === "loading"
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
            // Kept on the picture however narrow the sheet.
        x: Math.max(0, Math.min(look.host.timerX, parent.width - width))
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
    Item {
        objectName: "topList"
        width: parent.width
        height: childrenRect.height
        visible: look.host.currentState === "normal"
        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i)
                children[i].width = width
        }
    }
}
