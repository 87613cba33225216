import QtQuick
import Lumo.Ui
import Lumo.Economy

// The set's price beside what its gifts cost one by one.
Row {
    id: look
    required property SetPrices hostComponent
    readonly property SetPrices host: hostComponent
    spacing: 8
    Text {
        objectName: "singlesLabel"
        text: look.host.sumPriceText
        textFormat: Text.PlainText
        color: look.host.textColor
        font.family: Ui.textFont
        font.pixelSize: 16
        font.strikeout: true
    }
    Text {
        objectName: "arrowLabel"
        text: "→"
        color: look.host.textColor
        font.pixelSize: 16
    }
    Text {
        objectName: "fullLabel"
        text: look.host.fullPriceText
        textFormat: Text.PlainText
        color: look.host.textColor
        font.family: Ui.textFont
        font.pixelSize: 18
        font.bold: true
    }
}
