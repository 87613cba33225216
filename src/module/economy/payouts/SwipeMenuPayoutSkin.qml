import QtQuick
import Lumo.Ui
import Lumo.Screens
import Lumo.Economy
import "qrc:/Lumo/Ui/skins"

// The payout menu: how payouts work, the balance, the note of a short balance and the rows.
SwipeSkinContainerSkin {
    id: frame
    readonly property SwipeMenuPayout sheet: hostComponent as SwipeMenuPayout

    Column {
        width: parent ? parent.width : 0
        bottomPadding: Ui.sp(16)
        Text {
            objectName: "mainText"
            width: parent.width
            padding: Ui.sp(16)
            wrapMode: Text.WordWrap
            textFormat: Text.StyledText
            linkColor: "#3689DE"
            text: frame.sheet.label("get_money_descr").replace("{0}",
                                                               frame.sheet.label("get_money_url"))
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(14)
            color: "#232323"
            onLinkActivated: (link) => Qt.openUrlExternally(link)
        }
        Text {
            objectName: "balance"
            width: parent.width
            leftPadding: Ui.sp(16)
            rightPadding: Ui.sp(16)
            text: frame.sheet.label("payout_balance") + " " + frame.sheet.balanceText
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(18)
            font.bold: true
            color: "#232323"
        }
        Text {
            objectName: "noMoneyNote"
            visible: frame.sheet.currentState === "noMoney"
            width: parent.width
            padding: Ui.sp(16)
            wrapMode: Text.WordWrap
            text: frame.sheet.label("payout_no_money")
            font.family: Ui.textFont
            font.pixelSize: Ui.sp(13)
            color: "#D32F2F"
        }
        SettingButton {
            objectName: "paypalRow"
            width: parent.width
            isFirst: true
            text: "PayPal"
            onClicked: frame.sheet.rowClicked("paypal")
        }
        SettingButton {
            objectName: "yandexRow"
            width: parent.width
            text: frame.sheet.label("payout_yandex")
            onClicked: frame.sheet.rowClicked("yandex")
        }
    }
}
