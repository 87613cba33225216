import QtQuick
import Lumo.Ui
import Lumo.Screens

// The drawing's preview, a line about it and the buy button with the price, in one column.
Item {
    id: skin
    required property PopUpBuyMagicDraw hostComponent
    readonly property PopUpBuyMagicDraw host: hostComponent
    implicitHeight: column.implicitHeight + Ui.sp(24)

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: Ui.sp(12)
        spacing: Ui.sp(12)
        MagicDrawPreview {
            objectName: "preview"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Ui.sp(240)
            height: Ui.sp(180)
            picture: skin.host.preview
        }
        Text {
            objectName: "label"
            width: Ui.sp(240)
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: skin.host.labelText
            color: "#333333"
            font.pixelSize: Ui.sp(15)
        }
        LabelButton {
            objectName: "buyButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Ui.sp(240)
            color: "orange"
            setLbl: skin.host.buttonText
            money: skin.host.price
            imgType: "coins"
            onClicked: skin.host.buy()
        }
    }
}
